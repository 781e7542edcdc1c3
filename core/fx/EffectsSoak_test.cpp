// Minutes of audio through every effect (a minute each) and the rack (half a
// minute) with knobs and tempo thrown between extremes (out of range, huge,
// NaN, infinite) every block, swapping effect types on the way: nothing may
// go non-finite, blow up or touch memory outside its lines (the sanitizer
// build runs this too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/project/ProjectState.h"
#include "core/fx/FxRack.h"
#include "core/fx/FxRegistry.h"

namespace fent {
namespace {

const float kExtremeKnobs[] = {0.0f, 1.0f,      0.5f,    -1.0f,   2.0f,     1e9f,
                               -1e9f, 1e-40f,  NAN,     INFINITY, -INFINITY, 0.999f};
const float kExtremeTempi[] = {20.0f, 300.0f, 0.0f, 1.0f, 1e9f, -120.0f, NAN, INFINITY, -INFINITY};

struct Lcg {
  uint32_t s = 12345;
  uint32_t Next() { return s = s * 1664525u + 1013904223u; }
  float Bipolar() { return static_cast<float>(Next() >> 8) / 8388608.0f - 1.0f; }
  template <typename T, size_t N>
  T Pick(const T (&a)[N]) { return a[(Next() >> 16) % N]; }
};

// Fills the send with loud noise, a loud square, or silence, by turns.
void FillInput(Lcg& rng, int block, float* l, float* r) {
  const int kind = (block / 500) % 3;
  for (int n = 0; n < 192; ++n) {
    if (kind == 0) {
      l[n] = 4.0f * rng.Bipolar();
      r[n] = 4.0f * rng.Bipolar();
    } else if (kind == 1) {
      l[n] = r[n] = ((block * 192 + n) / 37) % 2 ? 4.0f : -4.0f;
    } else {
      l[n] = r[n] = 0.0f;
    }
  }
}

class EffectSoak : public ::testing::TestWithParam<int> {};

TEST_P(EffectSoak, ExtremeKnobsAndTempoForAMinute) {
  const int blocks = 15000;  // 60 s at 48 kHz
  const FxDescriptor& row = FxRegistry()[GetParam()];
  std::unique_ptr<Effect> fx(row.factory());
  fx->Init();
  Lcg rng;
  float params[kFxParamSlots];
  float in_l[192], in_r[192], out_l[192], out_r[192];
  bool ok = true;
  float peak = 0.0f;
  for (int b = 0; b < blocks && ok; ++b) {
    for (float& p : params) p = rng.Pick(kExtremeKnobs);
    FillInput(rng, b, in_l, in_r);
    fx->Process(params, in_l, in_r, out_l, out_r, 192, rng.Pick(kExtremeTempi));
    for (int n = 0; n < 192; ++n) {
      ok = ok && std::isfinite(out_l[n]) && std::isfinite(out_r[n]);
      peak = std::fmax(peak, std::fmax(std::fabs(out_l[n]), std::fabs(out_r[n])));
    }
  }
  EXPECT_TRUE(ok) << row.id;
  EXPECT_LT(peak, 64.0f) << row.id;
}

INSTANTIATE_TEST_SUITE_P(EveryType, EffectSoak, ::testing::Range(0, kFxTypeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(FxRegistry()[info.param].id);
                         });

TEST(EffectsSoak, RackSwapsTypesWhilePlaying) {
  FxRack rack;
  rack.Init();
  FxSlotState slots[3];
  for (int i = 0; i < 3; ++i) ResetFxSlot(slots[i], FindFx(DefaultFxId(i)));
  float returns[3] = {1.0f, 1.0f, 1.0f};
  Lcg rng;
  float in_l[3][192], in_r[3][192];
  const float* send_l[3] = {in_l[0], in_l[1], in_l[2]};
  const float* send_r[3] = {in_r[0], in_r[1], in_r[2]};
  float mix_l[192], mix_r[192];
  bool ok = true;
  for (int b = 0; b < 7500 && ok; ++b) {  // 30 s
    if (b % 250 == 0) {  // a new arrangement every second
      for (int i = 0; i < 3; ++i) ResetFxSlot(slots[i], static_cast<int>(rng.Next() >> 16) % 5);
      rack.SyncToProject(slots);
    }
    for (int i = 0; i < 3; ++i) {
      for (float& p : slots[i].params) p = rng.Pick(kExtremeKnobs);
      FillInput(rng, b, in_l[i], in_r[i]);
      returns[i] = rng.Pick(kExtremeKnobs);
    }
    for (int n = 0; n < 192; ++n) mix_l[n] = mix_r[n] = 0.0f;
    rack.Process(slots, returns, send_l, send_r, mix_l, mix_r, 192, rng.Pick(kExtremeTempi));
    for (int n = 0; n < 192; ++n) ok = ok && std::isfinite(mix_l[n]) && std::isfinite(mix_r[n]);
    for (int i = 0; i < 3; ++i) ok = ok && std::isfinite(rack.meter[i].load());
  }
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace fent

/*
 * Reads an 8 × 8 grid of waves per bank, with Z running over banks 0, 1, 2, 3, 3, 2, 1, 0, and
 * mixes the eight waves around the point trilinearly at the oscillator's phase. Each block, the
 * knobs pass through a one-pole smoother, may snap toward whole positions, ramp across the block
 * and are smoothed again per sample. The mixed wave's sample-to-sample difference goes through a
 * one-pole low-pass and is scaled by a gain near 1/(131072 f). Render reads wave_map_, which only
 * LoadUserData fills, so the order is Init, then LoadUserData, then Render.
 */
#include "modules/plaits/engines/WavetableEngine.h"

#include <algorithm>
#include <cmath>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsHermite.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsUnit.h"
#include "modules/plaits/dsp/tables/PlaitsWavetables.h"

namespace fent::plaits {
namespace {

// 55 Hz at the design rate.
constexpr float kStartFrequency = 0.0011488889f;


// Hermite over four samples from j on; j is at most 127, so the read reaches wave[130].
inline float ReadWave(const int16_t* wave, int j, float t) {
  return PlaitsHermite(wave[j], wave[j + 1], wave[j + 2], wave[j + 3], t);
}

// Banks 4..7 fold back onto 3..0.
inline int FoldBank(int z) { return z >= 4 ? 7 - z : z; }

}  // namespace

// With amount 1, position 2.3 snaps to 2.0, while 2.53 gives 2.98: a steep ramp around each half.
// Amount 0 leaves the position unchanged.
float WavetableEngine::SnapPosition(float position, float amount) {
  const float whole = std::floor(position);
  const float fraction = position - whole;
  const float stepped = std::clamp(16.0f * (fraction - 0.5f), -0.5f, 0.5f) + 0.5f;
  return whole + fraction + amount * (stepped - fraction);
}

// Entries at or past the wave count wrap back into it, stepping 101 waves per entry.
int WavetableEngine::MapEntry(int entry) {
  if (entry < kPlaitsWaveCount) return entry;
  return (19392 + 101 * (entry - kPlaitsWaveCount)) % kPlaitsWaveCount;
}

void WavetableEngine::Init(PlaitsBufferAllocator* allocator) {
  phase_ = 0.0f;
  x_pre_ = y_pre_ = z_pre_ = 0.0f;
  x_ = y_ = z_ = 0.0f;
  x_target_ = y_target_ = z_target_ = 0.0f;
  f0_ = kStartFrequency;
  differentiator_lp_ = 0.0f;
  differentiator_previous_ = 0.0f;
  primed_ = false;
  wave_map_ = allocator->Allocate<const int16_t*>(kWaveMapSize);
}

// Ignores its argument and fills every map slot.
void WavetableEngine::LoadUserData(const uint8_t*) {
  if (wave_map_ == nullptr) return;
  for (int i = 0; i < kWaveMapSize; ++i) wave_map_[i] = PlaitsWave(MapEntry(i));
}

void WavetableEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                             size_t size, bool*) {
  if (wave_map_ == nullptr) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const float f0 = PlaitsNoteToFrequency(parameters.note);

  // Timbre and morph move a fifth of the way each block, harmonics a twentieth, each toward
  // 0..6.9999.
  x_pre_ += 0.2f * (6.9999f * PlaitsUnit(parameters.timbre) - x_pre_);
  y_pre_ += 0.2f * (6.9999f * PlaitsUnit(parameters.morph) - y_pre_);
  z_pre_ += 0.05f * (6.9999f * PlaitsUnit(parameters.harmonics) - z_pre_);

  // Snapping starts once z passes 3 (HARMONICS about 0.43) and is full at 4 (about 0.57). It also
  // slows the per-sample smoothing: at f0 = 0.005 the coefficient is 0.04 unsnapped and 0.01 fully
  // snapped.
  const float snap = std::clamp(z_pre_ - 3.0f, 0.0f, 1.0f);
  const float smoothing = std::clamp(2.0f * f0 * (4.0f - 3.0f * snap), 0.01f, 0.1f);

  PlaitsParameterInterpolator x_ramp(&x_target_, SnapPosition(x_pre_, snap), size);
  PlaitsParameterInterpolator y_ramp(&y_target_, SnapPosition(y_pre_, snap), size);
  PlaitsParameterInterpolator z_ramp(&z_target_, SnapPosition(z_pre_, snap), size);
  PlaitsParameterInterpolator f0_ramp(&f0_, f0, size);

  const int16_t* const* map = wave_map_;
  float x = x_, y = y_, z = z_;
  float phase = phase_;
  float lp = differentiator_lp_;
  float previous = differentiator_previous_;
  for (size_t i = 0; i < size; ++i) {
    x += smoothing * (x_ramp.Next() - x);
    y += smoothing * (y_ramp.Next() - y);
    z += smoothing * (z_ramp.Next() - z);
    const float f = f0_ramp.Next();
    // For f = 0.01 the gain is 0.94 / 1310.72, about 7.2e-4. The low-pass coefficient stops at 1
    // from f = 1/128 up.
    const float gain = (0.95f - f) / (f * 131072.0f);
    const float cutoff = std::min(128.0f * f, 1.0f);

    phase += f;
    if (phase >= 1.0f) phase -= 1.0f;
    const float p = phase * 128.0f;
    const int j = std::min(static_cast<int>(p), 127);
    const float t = p - static_cast<float>(j);

    // The cell around (x, y, z); x, y and z stay below 7.
    const int x0 = std::clamp(static_cast<int>(x), 0, 6);
    const int y0 = std::clamp(static_cast<int>(y), 0, 6);
    const int z0 = std::clamp(static_cast<int>(z), 0, 6);
    const float xf = x - static_cast<float>(x0);
    const float yf = y - static_cast<float>(y0);
    const float zf = z - static_cast<float>(z0);
    float layer[2];
    for (int k = 0; k < 2; ++k) {
      const int base = 64 * FoldBank(z0 + k);
      const int16_t* const* row0 = map + base + 8 * y0 + x0;
      const int16_t* const* row1 = row0 + 8;
      const float a0 = ReadWave(row0[0], j, t);
      const float a1 = ReadWave(row0[1], j, t);
      const float b0 = ReadWave(row1[0], j, t);
      const float b1 = ReadWave(row1[1], j, t);
      const float a = a0 + (a1 - a0) * xf;
      const float b = b0 + (b1 - b0) * xf;
      layer[k] = a + (b - a) * yf;
    }
    const float mix = layer[0] + (layer[1] - layer[0]) * zf;
    // On the first sample after Init, previous is set to the mix, so the differentiator does not
    // start with a jump from 0.
    if (!primed_) {
      previous = mix;
      primed_ = true;
    }

    lp += cutoff * (mix - previous - lp);
    previous = mix;
    out[i] = lp * gain;
    // Aux is out cut to steps of 1/32, truncated toward zero.
    aux[i] = std::trunc(out[i] * 32.0f) / 32.0f;
  }
  x_ = x;
  y_ = y;
  z_ = z;
  phase_ = phase;
  differentiator_lp_ = lp;
  differentiator_previous_ = previous;
}

}  // namespace fent::plaits

/*
 * Holds the band table and runs the bank in two passes per block. Analyze decimates the input to a
 * third and a twelfth of the rate, then runs each band that fits the block through its two filter
 * sections on its group's block, scales it by the band gain and leaves it in the band's samples.
 * Synthesize feeds those samples through per-band delay lines into running sums, group by group.
 * After the last band of a group it upsamples that sum into the next faster block. third_ and
 * twelfth_ hold decimated input during Analyze and serve as accumulators during Synthesize.
 */
#include "modules/warps/dsp/WarpsFilterBank.h"

#include <algorithm>
#include <cstring>

namespace fent::warps {

// Rows run from the slowest group to the fastest, and decimation changes only at group boundaries:
// 12 for bands 0..12, 3 for 13..18 and 1 for band 19. GroupOf and the upsampling order in
// Synthesize both rely on this.
const WarpsBand kWarpsBandTable[kWarpsBands] = {
    {12, 110, 1.0f, -0.070277661f, 0.023742331f, -0.040362764f, 0.056418207f},
    {12, 306, 0.25f, -0.093391478f, 0.01518494f, -0.079310447f, 0.012906812f},
    {12, 243, 0.25f, -0.11752539f, 0.019091874f, -0.099826083f, 0.016236261f},
    {12, 192, 0.25f, -0.14784031f, 0.023990199f, -0.12561026f, 0.020417171f},
    {12, 153, 0.25f, -0.1858796f, 0.030122815f, -0.15798903f, 0.025663596f},
    {12, 121, 0.25f, -0.23354158f, 0.037786484f, -0.19860178f, 0.032241847f},
    {12, 96, 0.25f, -0.29313591f, 0.047339801f, -0.24945857f, 0.040482987f},
    {12, 76, 0.25f, -0.3674252f, 0.059209146f, -0.31299239f, 0.05079874f},
    {12, 60, 0.25f, -0.45962349f, 0.073889121f, -0.39208779f, 0.063702755f},
    {12, 48, 0.25f, -0.57329422f, 0.091930583f, -0.49004713f, 0.0798411f},
    {12, 38, 0.25f, -0.71203983f, 0.11390254f, -0.61041588f, 0.10004081f},
    {12, 30, 0.25f, -0.87878168f, 0.14029862f, -0.75651258f, 0.12539756f},
    {12, 24, 0.25f, -0.93036288f, 0.1574589f, -1.0742832f, 0.17131753f},
    {3, 76, 0.25f, -0.3674252f, 0.059209146f, -0.31299239f, 0.05079874f},
    {3, 60, 0.25f, -0.45962349f, 0.073889121f, -0.39208779f, 0.063702755f},
    {3, 48, 0.25f, -0.57329422f, 0.091930583f, -0.49004713f, 0.0798411f},
    {3, 38, 0.25f, -0.71203983f, 0.11390254f, -0.61041588f, 0.10004081f},
    {3, 30, 0.25f, -0.87878168f, 0.14029862f, -0.75651258f, 0.12539756f},
    {3, 24, 0.25f, -0.93036288f, 0.1574589f, -1.0742832f, 0.17131753f},
    {1, 6, 3.08f, -0.40881357f, 0.15143111f, -0.54147226f, 0.64134634f},
};

namespace {

int GroupOf(int band) {
  int group = 0;
  for (int b = 1; b <= band; ++b) {
    if (kWarpsBandTable[b].decimation != kWarpsBandTable[b - 1].decimation) ++group;
  }
  return group;
}

// The resampling filters' delays that each group's path adds, in full-rate
// samples, and the common delay every band is padded to.
constexpr int kGroupExtraDelay[3] = {144, 24, 0};
constexpr int kReferenceDelay = 256;

struct Resamplers {
  float third[36];
  float twelfth[48];
  float up4[48];  // 4 phases of 12
  float up3[36];  // 3 phases of 12

  // Each interpolator prototype has a gain equal to its factor because each polyphase row sums to
  // about gain / factor. This keeps the level through upsampling.
  Resamplers() {
    float prototype[48];
    WarpsDesignLowPass(third, 36, 0.13, 1.0);
    WarpsDesignLowPass(twelfth, 48, 0.1, 1.0);
    WarpsDesignLowPass(prototype, 48, 0.1, 4.0);
    WarpsSplitPhases(prototype, up4, 4, 12);
    WarpsDesignLowPass(prototype, 36, 0.13, 3.0);
    WarpsSplitPhases(prototype, up3, 3, 12);
  }
};

// Built on the first call and shared by every bank afterwards.
const Resamplers& Filters() {
  static const Resamplers filters;
  return filters;
}

}  // namespace

// Takes what remains of the common delay after the band's own delay, its group's resampling delay
// and half a decimation step, floors it at zero and converts it to band samples. For band 18
// (delay 24, decimation 3), d = 256 - 72 - 24 - 1 = 159, which gives 53. For band 19, d = 250.
// Every group 0 row comes out negative and gets 0.
int WarpsBandDelay(int band) {
  const WarpsBand& b = kWarpsBandTable[band];
  const int decimation = static_cast<int>(b.decimation);
  const int total = static_cast<int>(b.delay) * decimation;
  const int d = kReferenceDelay - total - kGroupExtraDelay[GroupOf(band)] - decimation / 2;
  return std::max(0, d) / decimation;
}

void WarpsFilterBank::Init(float /*sample_rate*/) {
  const Resamplers& filters = Filters();
  for (int b = 0; b < kWarpsBands; ++b) {
    const WarpsBand& row = kWarpsBandTable[b];
    Band& band = bands_[b];
    band = Band{};
    band.group = GroupOf(b);
    band.decimation = static_cast<int>(row.decimation);
    band.kind = b == 0 ? 0 : (b == kWarpsBands - 1 ? 2 : 1);
    band.gain = row.gain;
    band.section[0].c1 = row.c1a;
    band.section[0].c2 = row.c2a;
    band.section[1].c1 = row.c1b;
    band.section[1].c2 = row.c2b;
    // A line of length L returns the sample written L - 1 steps earlier, so the extra one makes
    // the delay equal WarpsBandDelay. Length 1 passes samples straight through.
    band.delay_length = WarpsBandDelay(b) + 1;
    band.delay_position = 0;
  }
  decimate_full_to_third_.Init(filters.third);
  decimate_third_to_twelfth_.Init(filters.twelfth);
  upsample_twelfth_to_third_.Init(filters.up4);
  upsample_third_to_full_.Init(filters.up3);
  std::memset(third_, 0, sizeof third_);
  std::memset(twelfth_, 0, sizeof twelfth_);
}

// Two-integrator sections; the three kinds differ in where they tap.
void WarpsFilterBank::Filter(int kind, Section& s, const float* in, float* out, int n) {
  // State is copied into locals and written back after the loop, so a section carries on across
  // blocks. out may equal in because each out[i] is written only after in[i] is read.
  const float c1 = s.c1, c2 = s.c2;
  float d = s.d, e = s.e, f = s.f, g = s.g, h = s.h, k = s.k;
  for (int i = 0; i < n; ++i) {
    const float x = in[i];
    if (kind == 0) {
      f = f + c1 * g;
      const float y = c1 * f;
      d = d + c1 * e;
      k = c1 * d;
      e = e + x - c2 * e - k;
      g = g - c2 * g - c1 * f + k;
      out[i] = y;
    } else if (kind == 1) {
      f = f + c1 * g;
      d = d + c1 * e;
      const float e_new = e + h + x - c2 * e - c1 * d;
      g = g + k - c2 * g - c1 * f + c2 * e_new;
      e = e_new;
      out[i] = c2 * g;
      h = x;
      k = c2 * e;
    } else {
      f = f + c1 * g;
      d = d + c1 * e;
      const float q = x - c1 * d;
      e = e + q - c2 * e;
      k = q - c2 * e;
      g = g - c2 * g - c1 * f + k;
      out[i] = k - c1 * f - c2 * g;
    }
  }
  s.d = d;
  s.e = e;
  s.f = f;
  s.g = g;
  s.h = h;
  s.k = k;
}

float* WarpsFilterBank::GroupBlock(int group, float* full_rate) {
  if (group == 0) return twelfth_;
  if (group == 1) return third_;
  return full_rate;
}

void WarpsFilterBank::Analyze(const float* in, int n) {
  if (n <= 0) return;
  if (n > kWarpsBankMaxFrames) n = kWarpsBankMaxFrames;
  // n should be a multiple of 12. The decimators ignore blocks that are not whole groups, and
  // otherwise yield n / 3 and n / 12 samples.
  decimate_full_to_third_.Process(in, third_, n);
  decimate_third_to_twelfth_.Process(third_, twelfth_, n / 3);
  for (Band& band : bands_) {
    // With n under 12, the group 0 bands get no new samples this block.
    if (band.decimation > n) continue;
    const int m = n / band.decimation;
    const float* source = band.group == 0 ? twelfth_ : (band.group == 1 ? third_ : in);
    Filter(band.kind, band.section[0], source, band.samples, m);
    Filter(band.kind, band.section[1], band.samples, band.samples, m);
    for (int i = 0; i < m; ++i) band.samples[i] *= band.gain;
  }
}

void WarpsFilterBank::Synthesize(float* out, int n) {
  if (n <= 0) return;
  if (n > kWarpsBankMaxFrames) n = kWarpsBankMaxFrames;
  // Only twelfth_ is cleared here. third_ and out are overwritten by the interpolators before
  // their groups add into them, which depends on groups ascending through bands_.
  std::memset(twelfth_, 0, sizeof(float) * (n / 12));
  for (int b = 0; b < kWarpsBands; ++b) {
    Band& band = bands_[b];
    if (band.decimation <= n) {
      const int m = n / band.decimation;
      float* target = GroupBlock(band.group, out);
      const int length = band.delay_length;
      int position = band.delay_position;
      for (int i = 0; i < m; ++i) {
        band.delay_line[position] = band.samples[i];
        position = position + 1 == length ? 0 : position + 1;
        target[i] += band.delay_line[position];
      }
      band.delay_position = position;
    }
    // 3 stands past the last band, so the final group triggers no upsampling.
    const int next_group = b + 1 < kWarpsBands ? bands_[b + 1].group : 3;
    if (next_group != band.group) {
      // Overwrites the next faster block with the finished slower sum, so the next group's bands
      // add onto it.
      if (band.group == 0) upsample_twelfth_to_third_.Process(twelfth_, third_, n / 12);
      if (band.group == 1) upsample_third_to_full_.Process(third_, out, n / 3);
    }
  }
}

}  // namespace fent::warps

// Lookup tables of the granular processor, computed once from their formulas
// (CloudsProcessor::Init touches them first, off the audio thread).
#pragma once

#include <cstdint>

namespace fent {

struct CloudsTables {
  static constexpr int kGrainSizeEntries = 257;
  static constexpr int kSineEntries = 1281;
  static constexpr int kRaisedCosineEntries = 4097;
  static constexpr int kArcsineEntries = 513;
  static constexpr int kWindowEntries = 4096;
  static constexpr int kXfadeEntries = 17;

  // floor(1024 * 2^(i / 64)) samples: 1024 at 0, 16384 at 256.
  float grain_size[kGrainSizeEntries];
  // sin(2 pi i / 1024): a cycle and a quarter plus one, cosine at i + 256.
  float sine[kSineEntries];
  // 0.5 - 0.5 cos(pi i / 4096).
  float raised_cosine[kRaisedCosineEntries];
  // floor(asin(i / 512) * 32768 / pi), in 16-bit turns; entry 512 is 16383.
  uint16_t arcsine[kArcsineEntries];
  // Analysis/synthesis window of the spectral mode: symmetric, 1 at the
  // centre, power-complementary at a hop of a quarter frame.
  float window[kWindowEntries];
  // Equal-power dry/wet crossfade, 1/sqrt(2) at the ends.
  float xfade_wet[kXfadeEntries];
  float xfade_dry[kXfadeEntries];
};

const CloudsTables& GetCloudsTables();

}  // namespace fent

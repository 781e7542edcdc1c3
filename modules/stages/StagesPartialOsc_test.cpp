// The side-by-side sine path must be a pure speed-up: the same samples, the
// same oscillator records and the same amplitudes as rendering each partial
// on its own and mixing it in partial order.
#include "modules/stages/StagesPartialOsc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace fent {
namespace {

struct SineLaneCase {
  int count;
  int frames;
};

TEST(StagesMixSineLanes, MatchesOnePartialAtATimeBitForBit) {
  const SineLaneCase cases[] = {{5, 24}, {6, 24}, {6, 1}, {5, 7}, {6, 13}};
  for (const SineLaneCase& c : cases) {
    StagesPartialOsc lanes[6], single[6];
    float lane_amp[6], single_amp[6];
    uint32_t noise = 777u + static_cast<uint32_t>(c.count * 31 + c.frames);
    auto next = [&noise] {
      noise = noise * 1664525u + 1013904223u;
      return static_cast<float>(noise >> 8) / 16777216.0f;  // [0, 1)
    };
    for (int l = 0; l < 6; ++l) {
      lanes[l].Init();
      lanes[l].phase = next();
      lanes[l].frequency = 0.3f * next();
      lanes[l].pulse_width = next();
      single[l] = lanes[l];
      lane_amp[l] = single_amp[l] = next();
    }
    float lane_sum[24], single_sum[24];
    for (int round = 0; round < 20; ++round) {
      float frequencies[6], targets[6];
      for (int l = 0; l < 6; ++l) {
        // Now and then beyond the oscillator's limits, to reach its clamps.
        frequencies[l] = round % 7 == 3 ? 0.5f * next() : 0.05f * next();
        targets[l] = round % 5 == 4 ? 3.0f * next() : next();
      }
      for (int j = 0; j < c.frames; ++j) lane_sum[j] = single_sum[j] = 0.1f * next() - 0.05f;
      StagesMixSineLanes(lanes, frequencies, lane_amp, targets, c.count, lane_sum, c.frames);
      for (int l = 0; l < c.count; ++l) {
        float wave[24];
        single[l].Render(StagesWave::kSine, frequencies[l], wave, c.frames);
        const float step = (targets[l] - single_amp[l]) / static_cast<float>(c.frames);
        for (int j = 0; j < c.frames; ++j) {
          single_amp[l] += step;
          single_sum[j] += std::clamp(wave[j], -1.5f, 1.5f) * single_amp[l];
        }
      }
      for (int j = 0; j < c.frames; ++j) {
        ASSERT_EQ(lane_sum[j], single_sum[j]) << c.count << " lanes, " << c.frames << " frames";
      }
      for (int l = 0; l < c.count; ++l) {
        ASSERT_EQ(lanes[l].phase, single[l].phase) << l;
        ASSERT_EQ(lanes[l].next_sample, single[l].next_sample) << l;
        ASSERT_EQ(lanes[l].frequency, single[l].frequency) << l;
        ASSERT_EQ(lanes[l].pulse_width, single[l].pulse_width) << l;
        ASSERT_EQ(lane_amp[l], single_amp[l]) << l;
      }
    }
  }
}

}  // namespace
}  // namespace fent

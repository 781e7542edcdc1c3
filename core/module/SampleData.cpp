/*
 * Computes the 512-bucket min/max overview of a sample, on the mono mix when it is stereo. Reads
 * are capped at the vectors' real lengths. Empty buckets and buckets beyond the data stay at 0.
 */
#include "core/module/SampleData.h"

#include <algorithm>
#include <cstdint>

namespace fent {

void BuildOverview(SampleData& sample) {
  const int64_t n = sample.frames;
  // Never read past the vectors, whatever frames claims.
  int64_t limit = std::min<int64_t>(n, static_cast<int64_t>(sample.left.size()));
  if (sample.stereo) limit = std::min<int64_t>(limit, static_cast<int64_t>(sample.right.size()));
  for (int i = 0; i < kSampleOverviewBuckets; ++i) {
    // The 64-bit product keeps n * i from overflowing for large frame counts.
    const int64_t start = n * i / kSampleOverviewBuckets;
    int64_t end = n * (i + 1) / kSampleOverviewBuckets;
    // Each bucket covers at least one frame but never goes past limit. With frames = 0, or a
    // bucket past the data, end ≤ start and the bucket stays at 0.
    end = std::min(std::max(end, start + 1), limit);
    // Starting both values at 0 keeps the minimum never above 0 and the maximum never below 0.
    float lo = 0.0f;
    float hi = 0.0f;
    for (int64_t j = start; j < end; ++j) {
      const float v = sample.stereo ? (sample.left[j] + sample.right[j]) * 0.5f : sample.left[j];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    sample.overview_min[i] = lo;
    sample.overview_max[i] = hi;
  }
}

}  // namespace fent

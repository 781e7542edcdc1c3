// One loaded or recorded sample: the decoded first two channels as floats,
// the file's rate and name, and a 512-bucket min/max overview for drawing.
// Made by LoadWav and never changed afterwards; a sampler voice and the
// interface share it through a shared pointer, so any thread may read it and
// the last holder frees it.
#pragma once

#include <string>
#include <vector>

namespace fent {

constexpr int kSampleOverviewBuckets = 512;

struct SampleData {
  std::string name;         // the file name, without folders
  float rate = 48000.0f;    // Hz, 1000..384000
  int frames = 0;           // at least 1 once loaded
  std::vector<float> left;  // frames samples
  std::vector<float> right; // frames samples; a copy of left for a mono file
  bool stereo = false;      // the file had two channels or more
  // The file ended inside its sample data (a copy or a take cut short):
  // frames holds the whole frames that were there.
  bool cut_short = false;
  float overview_min[kSampleOverviewBuckets] = {};  // per bucket, never above 0
  float overview_max[kSampleOverviewBuckets] = {};  // per bucket, never below 0
};

// Fills the overview from left, right and frames: bucket i covers frames
// frames*i/512 up to frames*(i+1)/512 (at least one frame), of the mono mix
// when stereo. With fewer than 512 frames buckets repeat frames and those past
// the end stay 0.
void BuildOverview(SampleData& sample);

}  // namespace fent

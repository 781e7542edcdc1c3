// What a sampler take keeps of the recorder's buffer, and the name it is
// saved under.
//
// Main thread (the sampler's recording screen), on a disarmed recorder.
#pragma once

#include <string>

namespace fent {

// Frames [start, end) of a take.
struct TakeBounds {
  int start;
  int end;
};

// The span from the first to one past the last frame whose left or right
// sample reaches 0.0015 in magnitude; {0, 0} for a silent take.
// interleaved holds frames stereo frames.
TakeBounds TrimSilence(const float* interleaved, int frames);

// The first of REC_001.wav .. REC_999.wav with no directory entry in folder
// (a dangling link takes the name too), or "" when all are taken.
std::string FreeTakeName(const std::string& folder);

}  // namespace fent

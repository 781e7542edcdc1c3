// The common amplitude envelope of a voice and the voice's drive stage, both
// advanced once per 24-frame control step (0.0005 s) by the voice renderer.
//
// Threads: pure functions on the calling voice job's own state.
#pragma once

#include <cmath>

namespace fent {

enum EnvelopeStage { kEnvIdle = 0, kEnvAttack = 1, kEnvDecay = 2, kEnvRelease = 3 };

constexpr float kControlStepSeconds = 0.0005f;

// One control step of the stage machine. Times in seconds; sustain 0..1.
// Attack rises linearly, decay and release fall exponentially (time constant
// 0.3 x the knob time); a release that falls below 0.0005 ends at idle.
inline void AdvanceEnvelope(int& stage, float& level, float attack, float decay, float sustain,
                            float release) {
  switch (stage) {
    case kEnvAttack:
      level += kControlStepSeconds / std::fmax(attack, kControlStepSeconds);
      if (level >= 1.0f) {
        level = 1.0f;
        stage = kEnvDecay;
      }
      break;
    case kEnvDecay:
      level += (sustain - level) *
               (1.0f - std::exp(-kControlStepSeconds / std::fmax(0.3f * decay, 0.0003f)));
      break;
    case kEnvRelease:
      level *= std::exp(-kControlStepSeconds / std::fmax(0.3f * release, 0.0003f));
      if (level < 0.0005f) {
        level = 0.0f;
        stage = kEnvIdle;
      }
      break;
    default:
      stage = kEnvIdle;
      level = 0.0f;
      break;
  }
}

// The drive stage (the voice renderer's gain stage): untouched up to drive
// 0.01, else the sample is pushed into the soft clip by 1 + 8 drive and
// brought back by 1 + 1.5 drive.
constexpr float kDriveThreshold = 0.01f;

// Audio leaving a voice: anything not finite or not strictly inside -8..8
// becomes 0, so a misbehaving module cannot poison the mix.
inline float GuardVoiceSample(float x) { return (x > -8.0f && x < 8.0f) ? x : 0.0f; }

}  // namespace fent

// The ceiling on the kit's summed output. Drums struck together add up: at
// default knobs and full velocity the kick and snare alone reach 1.4 and all
// four 2.0, and the voice hands that on unchanged. Below the knee the sum
// passes untouched, so a drum on its own (at most 0.75 at default knobs) and
// the kit's levels are as they were; above it the excess is bent over
// smoothly (slope 1 at the knee) toward full scale, which it never reaches.
#pragma once

#include <cmath>

namespace fent {

constexpr float kPeaksKitKnee = 0.8f;

// x below the knee as it is; above it knee + e*w / (e + w) with e the excess
// over the knee and w the room left to full scale, on either sign.
inline float PeaksKitCeiling(float x) {
  constexpr float kRoom = 1.0f - kPeaksKitKnee;
  const float a = std::fabs(x);
  const float excess = a - kPeaksKitKnee;
  const float bent = kPeaksKitKnee + excess * kRoom / (excess + kRoom);
  return a > kPeaksKitKnee ? std::copysign(bent, x) : x;
}

}  // namespace fent

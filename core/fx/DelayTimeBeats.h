// Note values of the delay's TIME knob, in beats (quarter notes).
#pragma once

namespace fent {

constexpr int kDelayTimeCount = 14;

// Entry floor(13x + 0.5) (one fused multiply-add) held to 0..13 of
// 1/8, 1/6, 1/4, 1/3, 3/8, 1/2, 2/3, 3/4, 1, 4/3, 3/2, 2, 3, 4.
// A non-finite knob value picks the shortest entry.
float DelayTimeBeats(float x);

}  // namespace fent

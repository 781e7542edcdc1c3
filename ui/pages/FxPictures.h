// The geometry of the FX page's live pictures that follows from the knobs
// alone, kept apart from the drawing so the figures can be checked.
//
// Main thread only (pure functions).
#pragma once

#include <string>

namespace fent {

// Distance between the delay picture's echo lines for a delay of `beats`
// quarter notes: 28 pixels a beat, held to 6..60.
float DelayEchoSpacing(float beats);

// The pitch shifter picture: the shift in semitones for PITCH p0, and the
// heights of its up to five steps (from 114, each 0.9 pixel per semitone
// further, held to 82..146) while the FEEDBACK-like decay 0.2 + 0.75 p3 stays
// above 0.05. Returns how many steps are drawn; alphas get 0.3 + 0.7 f.
float ShiftSemitones(float p0);
int ShiftSteps(float p0, float p3, float ys[5], float alphas[5]);
// The tag: "%+.0f ST" of the shift.
std::string ShiftTag(float p0);

}  // namespace fent

// The modulation routes' sources: seven LFO shapes with free or tempo-synced
// rates, and the helpers the interface uses to show a route. How a route
// moves each control step is AudioEngine::UpdateModSources (LfoRoutes.cpp);
// how its value reaches a knob, the pitch or the amplitude is the voice
// renderer's business.
//
// Threads: the functions here are pure; the interface and the audio side
// (voice jobs on the audio and worker threads) call them freely.
#pragma once

#include <cstdint>
#include <string>

#include "core/project/ProjectState.h"

namespace fent {

// Route sources.
constexpr int kLfoShapeCount = 7;  // 0 sine .. 6 smooth random
constexpr int kLfoSampleHold = 5;
constexpr int kLfoSmoothRandom = 6;
constexpr int kRouteSourceMarbles0 = 7;   // 7..10: X1, X2, X3, Y
constexpr int kRouteSourceStick0 = 12;    // 12..15
constexpr int kRouteSourcePlugin0 = 26;   // 26..33

constexpr int kLfoSyncDivisionCount = 13;

// 32-bit xorshift step (shifts 13, 17, 5).
constexpr uint32_t XorShift32(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}
// A xorshift word as a uniform value in -1..1: (x >> 8) * 2^-23 - 1.
inline float XorShiftBipolar(uint32_t x) {
  return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

// Value of shape 0..6 at shape position q (0..1); shape 5 gives current,
// shape 6 eases from previous to current. Other shapes give 0.
float LfoShapeValue(int shape, float q, float previous, float current);

// Tempo-synced division of a rate knob: clamp(floor(rate * 12 + 0.5), 0, 12).
int LfoSyncDivision(float rate);
// "16 BAR" .. "1/32" and the beats one cycle lasts, by division 0..12.
const char* LfoSyncLabel(int division);
float LfoSyncBeats(int division);

// Rate of a route in Hz: free 0.02 * 2000^rate (0.02..40 Hz), synced
// (bpm / 60) / beats of its division. Non-finite inputs count as 0 / 120 BPM.
float LfoRateHz(const LfoRoute& route, float bpm);
// "STICK", the division label, or the free rate ("0.89Hz", "2.5Hz", "40Hz").
std::string LfoRateText(const LfoRoute& route);

}  // namespace fent

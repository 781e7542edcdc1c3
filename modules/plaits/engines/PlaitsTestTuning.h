// Test helpers shared by the plaits model tests.
#pragma once

namespace fent::plaits::testing {

// The models run at their design rate inside the 48 kHz rack, so a note
// sounds this much above its nominal frequency.
inline constexpr double kRateRatio = 48000.0 / 47872.34;

// The MODEL knob value that selects model slot 0..23.
inline float ModelKnob(int slot) { return static_cast<float>(slot) / 23.0f; }

}  // namespace fent::plaits::testing

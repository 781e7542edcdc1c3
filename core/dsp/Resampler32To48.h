// Stereo 3:2 polyphase interpolator from 32 kHz to the rack's 48 kHz: three
// phases of 16 taps from one Kaiser-windowed sinc. Output loop for a caller:
// for each 48 kHz frame, Read, then Push as many 32 kHz frames as Advance
// asks for (0 or 1; every three outputs take two inputs).
#pragma once

namespace fent {

class Resampler32To48 {
 public:
  static constexpr int kTaps = 16;
  static constexpr int kPhases = 3;

  // Designs the coefficients and clears the histories; phase 0.
  void Init();
  void Push(float left, float right);
  void Read(float& left, float& right) const;
  // Moves to the next output phase; returns how many inputs to Push first.
  int Advance();

  int phase() const { return phase_; }
  float coef(int phase, int tap) const { return coef_[phase][tap]; }

 private:
  float coef_[kPhases][kTaps];
  float history_left_[2 * kTaps];
  float history_right_[2 * kTaps];
  int write_ = 0;
  int phase_ = 0;
};

}  // namespace fent

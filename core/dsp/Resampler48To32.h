// Stereo 2:3 polyphase decimator from the rack's 48 kHz to 32 kHz: two phases
// of 16 taps from one Kaiser-windowed sinc. State runs on across blocks.
#pragma once

namespace fent {

class Resampler48To32 {
 public:
  static constexpr int kTaps = 16;
  static constexpr int kPhases = 2;

  // Designs the coefficients and clears the histories; phase 0.
  void Init();
  // Stores the newest input frame.
  void Push(float left, float right);
  // One output frame at the current phase from the 16 newest inputs.
  void Read(float& left, float& right) const;
  // Converts frames inputs (a multiple of 3 keeps the phase aligned) and
  // returns the output count floor(2 * frames / 3). Never reads past frames.
  int Process(const float* in_left, const float* in_right, int frames, float* out_left,
              float* out_right);

  int phase() const { return phase_; }
  float coef(int phase, int tap) const { return coef_[phase][tap]; }

 private:
  float coef_[kPhases][kTaps];
  // Each sample is stored twice (write and write + 16), so the 16 entries
  // from write on are always the newest 16, newest first.
  float history_left_[2 * kTaps];
  float history_right_[2 * kTaps];
  int write_ = 0;
  int phase_ = 0;
};

}  // namespace fent

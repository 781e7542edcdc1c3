// Holds the elements module's output under a ceiling where a knob corner
// drives it far past full scale, and leaves it untouched everywhere else: a
// bright, stiff modal object struck and bowed at once rings into its soft clip
// at many times full scale, the OMINOUS oscillators, which have no soft clip,
// add up in phase at full level, and the interpolation to the rack's rate
// overshoots on what is left. Every new peak over the ceiling is taken at
// once, so no frame leaves above it; the gain comes back slowly, over about
// 60 ms, so that it does not follow single cycles of the lowest notes.
#pragma once

namespace fent::elements {

class ElementsPeakGuard {
 public:
  // rate: frames per second of what Process will see.
  void Init(float ceiling, float rate);
  void Reset();
  // Scales left and right (may be null) in place, frame by frame, by one
  // gain for both.
  void Process(float* left, float* right, int size);
  // Whether the last Process scaled any frame.
  bool limited() const { return limited_; }

 private:
  float ceiling_ = 1.0f;
  float fall_ = 0.0f;
  float peak_ = 0.0f;
  bool limited_ = false;
};

}  // namespace fent::elements

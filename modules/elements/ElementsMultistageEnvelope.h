// A gate-driven envelope of up to three segments stepped once per block,
// with a sustain point, an optional loop and a shape per segment. Once
// finished it holds its last level.
#pragma once

#include <cstdint>

namespace fent::elements {

class ElementsMultistageEnvelope {
 public:
  static constexpr int kMaxSegments = 3;

  void Init();
  // Gate flags as the exciters take them; returns the envelope value.
  float Process(uint8_t flags);

  void set_adsr_levels(float l0, float l1, float l2, float l3) {
    level_[0] = l0;
    level_[1] = l1;
    level_[2] = l2;
    level_[3] = l3;
  }
  void set_times(float t0, float t1, float t2) {
    time_[0] = t0;
    time_[1] = t1;
    time_[2] = t2;
  }
  void set_shapes(int s0, int s1, int s2) {
    shape_[0] = s0;
    shape_[1] = s1;
    shape_[2] = s2;
  }
  void set_segments(int n, int sustain_point) {
    segments_ = n < 1 ? 1 : (n > kMaxSegments ? kMaxSegments : n);
    sustain_point_ = sustain_point;
  }
  bool finished() const { return segment_ >= segments_; }
  int segment() const { return segment_; }
  float value() const { return value_; }

 private:
  float level_[kMaxSegments + 1];
  float time_[kMaxSegments];
  int shape_[kMaxSegments];
  int segment_ = 0;
  float start_ = 0.0f;
  float value_ = 0.0f;
  float phase_ = 0.0f;
  int segments_ = 3;
  int sustain_point_ = 0;
  int loop_start_ = 0;
  int loop_end_ = 0;
  bool hard_reset_ = false;
};

}  // namespace fent::elements

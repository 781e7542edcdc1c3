/*
 * Turns a random sequence and a clock ramp into one channel of volts. At each ramp fall, Process
 * draws a value through GenerateValue, which shapes it through the tables' curves. It then either
 * holds the value quantized or feeds it to the step smoother. Before Init, tables_ is null and
 * Process writes nothing.
 */
#include "core/modulation/marbles/MarblesOutputChannel.h"

#include <cmath>

namespace fent {
namespace {

float Clamp01(float x) {
  if (!(x >= 0.0f)) return 0.0f;  // NaN too
  return x > 1.0f ? 1.0f : x;
}

// Needs point + 1 inside the zone, hence the cap at 127 with fraction 1 below.
float ReadCurve(const float* curve, int point, float fraction) {
  return curve[point] + (curve[point + 1] - curve[point]) * fraction;
}

}  // namespace

void MarblesOutputChannel::Init() {
  tables_ = &GetMarblesTables();
  spread = 0.5f;
  bias = 0.5f;
  steps = 0.5f;
  scale_index = 0;
  register_mode = 0;
  register_value = 0.0f;
  register_offset_ = 0.0f;
  previous_steps_ = 0.0f;
  previous_ramp_ = 0.0f;
  hold_countdown_ = 0;
  previous_voltage_ = 0.0f;
  voltage_ = 0.0f;
  quantized_voltage_ = 0.0f;
  scale = 10.0f;
  offset = -5.0f;
  smoother_.Init();
  MarblesScale one_degree = {};
  one_degree.base_interval = 1.0f;
  one_degree.degree_count = 1;
  one_degree.degrees[0] = {0.0f, 0};
  // One degree at 0 V of weight 0: any level above 0 snaps to whole volts until a real scale is
  // set.
  for (MarblesQuantizer& q : quantizers_) q.Init(one_degree);
}

float MarblesOutputChannel::GenerateValue(MarblesRandomSequence& sequence) {
  const float u = sequence.NextValue();
  const float s = Clamp01(spread);
  const float b = Clamp01(bias);

  // Spread under 0.05 pulls the value toward the bias (s = 0.02 goes 0.75 of the way). Spread over
  // 0.95 pushes it to 0 or nearly 1, high when u >= 1 - b, so with probability b.
  const float to_bias = Clamp01(1.25f - 25.0f * s);
  const float two_values = Clamp01(25.0f * s - 23.75f);

  // The curves lean toward 0; a bias above one half reads them mirrored.
  const bool flip = b > 0.5f;
  const float uf = flip ? 1.0f - u : u;
  const float bf = flip ? 1.0f - b : b;

  float x;
  int zone;
  // The outer 5% at each end of u gets its own zone, stretched twenty-fold; uf = 0.02 reads zone 1
  // at x = 0.4, position 51.2.
  if (uf <= 0.05f) {
    x = 20.0f * uf;
    zone = 1;
  } else if (uf >= 0.95f) {
    x = 20.0f * uf - 19.0f;
    zone = 2;
  } else {
    x = uf;
    zone = 0;
  }
  float position = 128.0f * Clamp01(x);
  int point = static_cast<int>(position);
  float fraction = position - static_cast<float>(point);
  if (point >= 128) {  // the zone's last point
    point = 127;
    fraction = 1.0f;
  }
  point += zone * kMarblesCurveZone;

  // Bilinear blend of four curves: bf = 0.3 and s = 0.6 give row 2 with fraction 0.4, and column 4
  // with fraction 0.8.
  const float row_position = 8.0f * bf;
  const float column_position = 8.0f * s;
  const int row = static_cast<int>(row_position);
  const int column = static_cast<int>(column_position);
  const float row_fraction = row_position - static_cast<float>(row);
  const float column_fraction = column_position - static_cast<float>(column);
  const MarblesTables& t = *tables_;
  const float a0 = ReadCurve(t.Curve(row, column), point, fraction);
  const float a1 = ReadCurve(t.Curve(row, column + 1), point, fraction);
  const float b0 = ReadCurve(t.Curve(row + 1, column), point, fraction);
  const float b1 = ReadCurve(t.Curve(row + 1, column + 1), point, fraction);
  const float upper = a0 + (a1 - a0) * column_fraction;
  const float lower = b0 + (b1 - b0) * column_fraction;
  float value = upper + (lower - upper) * row_fraction;
  if (flip) value = 1.0f - value;

  value += (b - value) * to_bias;
  const float high = u >= 1.0f - b ? 0.999999f : 0.0f;
  value += (high - value) * two_values;
  return value * scale + offset;
}

void MarblesOutputChannel::Process(MarblesRandomSequence& sequence, const float* ramp, float* out,
                                   int n, int stride) {
  if (tables_ == nullptr || n < 1) return;
  const float step_increment = (steps - previous_steps_) / static_cast<float>(n);
  MarblesQuantizer& quantizer = quantizers_[scale_index < 0 ? 0
                                            : (scale_index >= kMarblesScaleCount
                                                   ? kMarblesScaleCount - 1
                                                   : scale_index)];
  for (int i = 0; i < n; ++i) {
    const float s = previous_steps_ + static_cast<float>(i + 1) * step_increment;
    const float r = ramp[i];
    // A ramp fall starts a cycle: a new value is drawn, the glide restarts from where it stood,
    // and one quantized value is fixed for the whole cycle, with amount 0 at steps 0.5 and 1 at
    // steps 1.
    if (r < previous_ramp_) {
      previous_voltage_ = voltage_;
      voltage_ = GenerateValue(sequence);
      smoother_.glide_start = smoother_.glide_value;
      quantized_voltage_ = quantizer.Process(voltage_, 2.0f * s - 1.0f);
    }
    out[i * stride] = s >= 0.5f ? quantized_voltage_
                                : smoother_.Process(*tables_, voltage_, 1.0f - 2.0f * s, r);
    previous_ramp_ = r;
  }
  previous_steps_ = steps;
}

}  // namespace fent

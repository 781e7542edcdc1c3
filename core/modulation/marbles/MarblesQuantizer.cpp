/*
 * Builds seven nested sets of allowed degrees from a scale's weights, then snaps a voltage to the
 * nearest allowed degree of the set the amount selects. Degree voltages must rise in order, since
 * Process stops at the first allowed degree at or above the position.
 */
#include "core/modulation/marbles/MarblesQuantizer.h"

#include <cmath>

namespace fent {

void MarblesQuantizer::Init(const MarblesScale& scale) {
  if (scale.degree_count <= 0 || scale.degree_count > kMarblesMaxDegrees ||
      scale.base_interval == 0.0f || !std::isfinite(scale.base_interval)) {
    return;
  }
  degree_count_ = scale.degree_count;
  base_interval_ = scale.base_interval;
  base_interval_reciprocal_ = 1.0f / scale.base_interval;
  for (int i = 0; i < degree_count_; ++i) voltage_[i] = scale.degrees[i].voltage;

  // Level l allows degrees of weight at least thresholds[l]: level 0 allows all, level 6 only
  // weight 255. Level 5 is raised to the strongest weight under 255 (e.g. 220), so it keeps that
  // degree and the root.
  int thresholds[7] = {0, 16, 32, 64, 128, 192, 255};
  int second_largest = 0;
  for (int i = 0; i < degree_count_; ++i) {
    const int w = scale.degrees[i].weight;
    if (w < 255 && w > second_largest) second_largest = w;
  }
  if (second_largest > thresholds[5]) thresholds[5] = second_largest;

  for (int l = 0; l < 7; ++l) {
    Level& level = levels_[l];
    level = Level{0, 255, 0};
    for (int i = 0; i < degree_count_; ++i) {
      if (scale.degrees[i].weight >= thresholds[l]) {
        level.mask = static_cast<uint16_t>(level.mask | (1u << i));
        if (level.first == 255) level.first = static_cast<uint8_t>(i);
        level.last = static_cast<uint8_t>(i);
      }
    }
    correction_[l] = 0.0f;
  }
  level_ = 0;
}

float MarblesQuantizer::Process(float value, float amount) {
  if (!std::isfinite(amount)) amount = 0.0f;
  const float y = 7.0f * amount;
  // Hysteresis: y must pass the halfway point by 0.25 to change level. From level 3, y = 3.8 gives
  // 4.05 and level 4, but falling back from 4 needs y below 3.25.
  const float shifted = y + 0.5f + (y > static_cast<float>(level_) ? -0.25f : 0.25f);
  const int l = static_cast<int>(std::trunc(shifted));
  level_ = l < 0 ? 0 : (l > 7 ? 7 : l);
  if (l <= 0 || degree_count_ == 0 || !std::isfinite(value)) return value;

  // A level with no allowed degree (a scale whose only degree has a small
  // weight) uses the nearest smaller level that has one; level 0 allows every
  // degree, so there always is one.
  int index = level_ - 1;
  while (index > 0 && levels_[index].first == 255) --index;
  const Level& level = levels_[index];
  if (level.first == 255) return value;

  const float m = value * base_interval_reciprocal_;
  const float whole = std::trunc(m);
  float fraction = m - whole;
  // A negative value truncates to a negative fraction; adding one and taking an octave lower keeps
  // o in the interval: -0.25 V with base 1 gives o = 0.75 and octave -1.
  if (value < 0.0f) fraction += 1.0f;
  const float o = fraction * base_interval_;

  // Neighbours wrap: below the lowest allowed degree sits the highest one an interval down, and
  // above the highest sits the lowest an interval up; a tie goes up.
  float lower = voltage_[level.last] - base_interval_;
  float upper = 0.0f;
  bool found = false;
  for (int i = 0; i < degree_count_; ++i) {
    if (!(level.mask & (1u << i))) continue;
    if (voltage_[i] < o) {
      lower = voltage_[i];
    } else {
      upper = voltage_[i];
      found = true;
      break;
    }
  }
  if (!found) upper = voltage_[level.first] + base_interval_;

  const float octave = value < 0.0f ? whole - 1.0f : whole;
  return base_interval_ * octave + (o < 0.5f * (lower + upper) ? lower : upper);
}

}  // namespace fent

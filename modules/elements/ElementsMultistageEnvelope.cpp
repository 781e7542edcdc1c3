/*
 * Steps the envelope once per call: a rising gate restarts it at segment 0, a falling gate jumps
 * to the sustain point, and a segment whose phase reaches 1 hands over to the next, wrapping to
 * loop_start_ when loop_end_ is set and reached. Each call returns the start level blended toward
 * the segment's target level by the shaped phase.
 */
#include "modules/elements/ElementsMultistageEnvelope.h"

#include "modules/elements/ElementsExciter.h"
#include "modules/elements/ElementsTables.h"
#include "modules/rings/RingsDsp.h"

namespace fent::elements {

void ElementsMultistageEnvelope::Init() {
  set_adsr_levels(0.0f, 1.0f, 0.25f, 0.0f);
  set_times(0.0f, 0.25f, 0.5f);
  set_shapes(2, 1, 1);
  segments_ = 3;
  sustain_point_ = 2;
  loop_start_ = loop_end_ = 0;
  hard_reset_ = false;
  segment_ = segments_;  // finished
  start_ = 0.0f;
  value_ = 0.0f;
  phase_ = 0.0f;
}

float ElementsMultistageEnvelope::Process(uint8_t flags) {
  if (flags & kGateRising) {
    // A hard reset or a finished envelope restarts from the first level; otherwise it starts from
    // the current value, so a retrigger mid-note does not jump.
    start_ = (hard_reset_ || finished()) ? level_[0] : value_;
    segment_ = 0;
    phase_ = 0.0f;
  } else if ((flags & kGateFalling) && sustain_point_) {
    start_ = value_;
    segment_ = sustain_point_;
    phase_ = 0.0f;
  } else if (phase_ >= 1.0f && !finished()) {
    start_ = level_[segment_ + 1];
    ++segment_;
    phase_ = 0.0f;
    if (loop_end_ && segment_ == loop_end_) segment_ = loop_start_;
  }
  if (finished()) {
    // Hold the last level; nothing past it is read.
    value_ = level_[segments_];
    return value_;
  }
  // On the sustain segment with the gate held the phase stops, so the value holds.
  const bool sustained = segment_ == sustain_point_ && (flags & kGateHigh);
  const float step = sustained ? 0.0f : rings::TableRead(EnvelopeRateTable(), time_[segment_], kTableSize);
  const float shaped = rings::TableRead(EnvelopeShapeTable(shape_[segment_]), phase_, kTableSize);
  value_ = start_ + (level_[segment_ + 1] - start_) * shaped;
  phase_ += step;
  return value_;
}

}  // namespace fent::elements

// The deja-vu loop every random decision of the random modulation page goes
// through. It remembers the last 16 values it made up; the deja-vu amount
// chooses between making up a fresh value (0), replaying the loop exactly
// (0.5) and picking a random remembered one (1). It also keeps the values it
// handed out, so another channel can replay them (scrambled by a hash) and
// move in step with this one.
//
// Threads: the audio thread only (inside the page's Process).
#pragma once

#include <cstdint>

#include "core/modulation/marbles/MarblesRandomStream.h"

namespace fent {

constexpr int kMarblesLoopSize = 16;

class MarblesRandomSequence {
 public:
  // Takes the stream and fills the loop with 16 fresh values, in order.
  void Init(MarblesRandomStream* stream);

  // 0 <= value < 1.
  float NextValue();

  // Loop length, held to 1..16; the position wraps into the new length.
  void SetLength(int length);
  int length() const { return length_; }
  void set_step(int step) { step_ = step; }
  int step() const { return step_; }
  // Restarts the loop from its first step.
  void Restart() { step_ = length_ - 1; }
  void set_deja_vu(float deja_vu) { deja_vu_ = deja_vu; }
  float deja_vu() const { return deja_vu_; }

  // Replay of the history: the next values are the ones handed out from
  // `head` on (shifted back by `shift`), each scrambled by `hash` when it is
  // not 0; nothing is recorded meanwhile. A head below 0 ends the replay.
  void Replay(int head, int shift, uint32_t hash) {
    replay_head_ = head;
    replay_shift_ = shift;
    replay_hash_ = hash;
  }
  void StopReplay() { replay_head_ = -1; }
  // Where the history will be written next (the start of a later replay).
  int history_head() const { return history_write_head_; }
  // The remembered start of a replay, kept for the caller.
  int replay_start = 0;

 private:
  MarblesRandomStream* stream_ = nullptr;
  float loop_[kMarblesLoopSize] = {};
  float history_[kMarblesLoopSize] = {};
  int32_t loop_write_head_ = 0;
  int32_t length_ = 1;
  int32_t step_ = 0;
  int32_t history_write_head_ = 0;
  int32_t replay_head_ = -1;
  int32_t replay_shift_ = 0;
  uint32_t replay_hash_ = 0;
  float deja_vu_ = 0.0f;
};

}  // namespace fent

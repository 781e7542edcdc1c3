/*
 * Keeps a 16-value loop that NextValue walks, rewrites or jumps around in according to the deja-vu
 * amount. Each value returned is recorded in a history, which Replay reads back instead. A fresh
 * draw takes one stream word, plus one more when c wins.
 */
#include "core/modulation/marbles/MarblesRandomSequence.h"

namespace fent {
namespace {

// Modulo into 0..15 for negative x too: -3 gives 13.
int Wrap16(int x) { return ((x % kMarblesLoopSize) + kMarblesLoopSize) % kMarblesLoopSize; }

}  // namespace

void MarblesRandomSequence::Init(MarblesRandomStream* stream) {
  stream_ = stream;
  for (float& v : loop_) v = stream_->GetFloat();
  for (float& v : history_) v = 0.0f;
  loop_write_head_ = 0;
  length_ = 8;
  step_ = 0;
  history_write_head_ = 0;
  replay_head_ = -1;
  replay_shift_ = 0;
  replay_hash_ = 0;
  replay_start = 0;
  deja_vu_ = 0.0f;
}

void MarblesRandomSequence::SetLength(int length) {
  length_ = length < 1 ? 1 : (length > kMarblesLoopSize ? kMarblesLoopSize : length);
  step_ = Wrap16(step_) % length_;
}

float MarblesRandomSequence::NextValue() {
  if (stream_ == nullptr) return 0.0f;
  if (replay_head_ >= 0) {
    float value = history_[Wrap16(replay_head_ - replay_shift_)];
    replay_head_ = (replay_head_ + 1) % kMarblesLoopSize;
    if (replay_hash_ != 0) {
      const uint32_t bits = static_cast<uint32_t>(static_cast<double>(value) * 4294967296.0);
      value = MarblesRandomStream::WordToUnit((replay_hash_ ^ bits) * 1664525u + 1013904223u);
    }
    return value;
  }
  // c is 1 at deja-vu 0 and 1, and 0 at 0.5; deja-vu 0.25 gives c = 0.25.
  const float c = (2.0f * deja_vu_ - 1.0f) * (2.0f * deja_vu_ - 1.0f);
  const float u = stream_->GetFloat();
  if (u < c && deja_vu_ <= 0.5f) {
    loop_[loop_write_head_] = stream_->GetFloat();
    loop_write_head_ = (loop_write_head_ + 1) % kMarblesLoopSize;
    // With the write head just advanced, step length - 1 makes the read below land on the slot
    // just written.
    step_ = length_ - 1;
  } else if (u < c) {
    step_ = static_cast<int>(stream_->GetFloat() * static_cast<float>(length_));
    if (step_ >= length_) step_ = length_ - 1;
  } else {
    step_ = step_ + 1 >= length_ ? 0 : step_ + 1;
  }
  // The window is the length_ values ending just before the write head.
  const float value = loop_[Wrap16(loop_write_head_ - length_ + step_)];
  history_[history_write_head_] = value;
  history_write_head_ = (history_write_head_ + 1) % kMarblesLoopSize;
  return value;
}

}  // namespace fent

// Whether a block's voices go to the worker pool. Waking workers is not free
// and, on a machine whose cores are all wanted, a worker that loses its core
// in the middle of a voice holds the whole block; so the pool is used only
// when the calling thread alone would not finish comfortably inside the
// period, judged from what recent blocks cost one core (BlockCostMeter's
// typical cost: the median of the last eight blocks, so a few blocks that
// the machine stalled do not wake the pool), not from how many voices sound.
//
// Hysteresis, so it does not flap: the pool comes on when the typical cost
// of recent blocks reaches half the period, and goes off again only when it
// has fallen to a quarter and the pool has been on for at least a second.
// Between the two the last decision stands.
//
// Threads: the audio device thread only (the block renderer), once a block.
#pragma once

#include <cstdint>

namespace fent {

// Who renders the voices. The program uses kAsNeeded; the other two are for
// measurements and tests.
enum class PoolUse : uint8_t {
  kAsNeeded,  // the pool when the cost of recent blocks calls for it
  kNever,     // always the calling thread alone
  kAlways,    // the pool for every block
};

class PoolSwitch {
 public:
  // Share of the period at which the pool comes on, and at which it may go off.
  static constexpr int64_t kOnPercent = 50;
  static constexpr int64_t kOffPercent = 25;
  // Fewest blocks the pool stays on once on (a second of 4 ms blocks).
  static constexpr int kHoldBlocks = 250;

  explicit PoolSwitch(int64_t period_ns) : period_ns_(period_ns) {}

  // Takes the typical one-core cost of the recent blocks, just updated with
  // the block rendered now; returns whether the next block uses the pool.
  bool Next(int64_t typical_ns) {
    if (!on_) {
      if (typical_ns * 100 >= period_ns_ * kOnPercent) {
        on_ = true;
        blocks_on_ = 0;
      }
    } else {
      if (blocks_on_ < kHoldBlocks) ++blocks_on_;
      if (blocks_on_ >= kHoldBlocks && typical_ns * 100 <= period_ns_ * kOffPercent) on_ = false;
    }
    return on_;
  }

  bool on() const { return on_; }
  int64_t period_ns() const { return period_ns_; }

 private:
  int64_t period_ns_;
  bool on_ = false;
  int blocks_on_ = 0;
};

}  // namespace fent

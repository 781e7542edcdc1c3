// What a stretch of audio work costs, in nanoseconds of processor time, block
// after block: the cost of the last one, an average of the recent ones and
// the typical cost of the last eight (their median, which one block stalled
// by the machine does not move).
// The block renderer measures each whole block with it (the calling thread's
// share plus what the workers spent on the block's voices) to decide whether
// the next block needs the worker pool; any other per-block or per-voice
// measurement can use it the same way.
//
// The default clock is the calling thread's own processor clock: a thread
// that loses its core to other programs stops that clock, so a busy machine
// does not make the work look dearer than it is, and the figure says what
// one core needs to do the work. (Inside a virtual machine the clock runs on
// while the host holds the virtual core, so single blocks can still look
// dear there: hence the median.) Tests hand in a clock of their own.
//
// Threads: one meter belongs to one thread at a time (Begin and End on the
// thread doing the work); it holds no atomics. ThreadCpuNs may be called
// from any thread and reads that thread's clock.
#pragma once

#include <cstdint>

namespace fent {

// Nanoseconds of processor time the calling thread has used.
int64_t ThreadCpuNs();

class BlockCostMeter {
 public:
  using ClockFn = int64_t (*)();

  // The average moves 1 / 2^average_shift of the way to each new cost
  // (2: a quarter, so a few blocks in a row, not one, move it far).
  explicit BlockCostMeter(ClockFn clock = &ThreadCpuNs, int average_shift = 2)
      : clock_(clock), shift_(average_shift) {}

  void UseClock(ClockFn clock) { clock_ = clock; }
  ClockFn clock() const { return clock_; }

  // Marks the start of one block's work on this thread.
  void Begin() { start_ = clock_(); }
  // Ends it: the clock's advance since Begin plus `elsewhere_ns` spent on
  // the same block by other threads. Returns that cost and records it.
  int64_t End(int64_t elsewhere_ns = 0) {
    const int64_t cost = clock_() - start_ + elsewhere_ns;
    Add(cost);
    return last_ns_;
  }
  // Records a cost measured some other way (held to 0..1 s).
  void Add(int64_t ns) {
    if (ns < 0) ns = 0;
    if (ns > kMaxCostNs) ns = kMaxCostNs;
    last_ns_ = ns;
    average_ns_ += (ns - average_ns_) / (int64_t{1} << shift_);
    recent_[next_] = ns;
    next_ = (next_ + 1) % kWindow;
    if (count_ < kWindow) ++count_;
  }
  // Forgets every cost recorded so far.
  void Reset() {
    last_ns_ = average_ns_ = 0;
    count_ = next_ = 0;
  }

  int64_t last_ns() const { return last_ns_; }
  int64_t average_ns() const { return average_ns_; }
  // The median of the last kWindow costs (the lower middle one; of fewer
  // when fewer were recorded, 0 with none): it stands above a level only
  // when most of those blocks did.
  int64_t typical_ns() const {
    if (count_ == 0) return 0;
    int64_t sorted[kWindow];
    for (int i = 0; i < count_; ++i) {  // insertion sort of at most eight
      int j = i;
      for (; j > 0 && sorted[j - 1] > recent_[i]; --j) sorted[j] = sorted[j - 1];
      sorted[j] = recent_[i];
    }
    return sorted[(count_ - 1) / 2];
  }

  static constexpr int64_t kMaxCostNs = 1000000000;
  static constexpr int kWindow = 8;

 private:
  ClockFn clock_;
  int shift_;
  int64_t start_ = 0;
  int64_t last_ns_ = 0;
  int64_t average_ns_ = 0;
  int64_t recent_[kWindow] = {};
  int count_ = 0;
  int next_ = 0;
};

}  // namespace fent

#include "core/engine/WorkerPool.h"

#include <chrono>

#include "core/dsp/FlushDenormals.h"
#include "core/engine/RealtimeThread.h"

namespace fent {
namespace {

// How long the calling thread watches the done counter before it sleeps. The
// voices still running when it has claimed the last one usually finish within
// tens of microseconds; a sleeping caller is woken by a system call and then
// waits to be scheduled, which on a loaded machine can take a millisecond. The
// bound keeps a worker that has lost its core from costing a whole period of
// spinning.
constexpr auto kCallerSpin = std::chrono::microseconds(250);

// Tells the processor this is a spin-wait (saves power, frees the sibling
// hardware thread).
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

}  // namespace

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::UseClocks(ClockFn steady_ns, ClockFn cpu_ns) {
  if (!threads_.empty()) return;  // the workers read them without a lock
  if (steady_ns != nullptr) steady_ns_ = steady_ns;
  if (cpu_ns != nullptr) cpu_ns_ = cpu_ns;
}

bool WorkerPool::Start(int n, bool realtime) {
  if (n < 0) n = 0;
  if (n > 3) n = 3;
  stop_.store(false, std::memory_order_release);
  const uint32_t seen = generation_.load(std::memory_order_acquire);
  threads_.reserve(static_cast<size_t>(n));
  bool granted = true;
  for (int i = 0; i < n; ++i) {
    threads_.emplace_back([this, seen] { WorkerLoop(seen); });
    if (realtime && !RequestRealtimeScheduling(threads_.back().native_handle())) granted = false;
  }
  return granted;
}

void WorkerPool::Stop() {
  if (threads_.empty()) return;
  stop_.store(true, std::memory_order_release);
  generation_.fetch_add(2, std::memory_order_acq_rel);
  generation_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

int WorkerPool::Claim(uint32_t generation, int count) {
  uint64_t claim = next_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(claim >> 32) != generation) return -1;  // a newer run
    const int index = static_cast<int>(claim & 0xFFFFFFFFu);
    if (index >= count) return -1;
    if (next_.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      return index;
    }
  }
}

void WorkerPool::Run(JobFn fn, void* context, int count, int64_t claim_deadline_ns) {
  if (count <= 0) return;
  if (threads_.empty()) {
    RunHere(fn, context, count);
    return;
  }
  // Publish: mark the generation odd while the job fields change, then even.
  const uint32_t old_generation = generation_.load(std::memory_order_relaxed);
  const uint32_t generation = old_generation + 2;
  // The odd mark is ordered before the field stores by their release; a
  // worker that sees a new field value therefore sees the generation moved.
  generation_.store(old_generation + 1, std::memory_order_relaxed);
  job_.store(fn, std::memory_order_release);
  context_.store(context, std::memory_order_release);
  count_.store(count, std::memory_order_release);
  deadline_.store(claim_deadline_ns, std::memory_order_release);
  done_.store(0, std::memory_order_relaxed);
  next_.store(static_cast<uint64_t>(generation) << 32, std::memory_order_relaxed);
  generation_.store(generation, std::memory_order_release);
  generation_.notify_all();

  // Every index no worker has claimed yet, whatever the deadline.
  for (int index = Claim(generation, count); index >= 0; index = Claim(generation, count)) {
    fn(context, index);
    done_.fetch_add(1, std::memory_order_acq_rel);
  }
  // Only jobs that workers are running are left: watch them finish for a
  // short while, then sleep until the worker that finishes the last one
  // wakes this thread.
  if (SpinUntilDone(count)) return;
  for (int done = done_.load(std::memory_order_acquire); done < count;
       done = done_.load(std::memory_order_acquire)) {
    done_.wait(done, std::memory_order_acquire);
  }
}

bool WorkerPool::SpinUntilDone(int count) const {
  const auto deadline = std::chrono::steady_clock::now() + kCallerSpin;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done_.load(std::memory_order_acquire) >= count) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void WorkerPool::RunHere(JobFn fn, void* context, int count) {
  for (int i = 0; i < count; ++i) fn(context, i);
}

void WorkerPool::WorkerLoop(uint32_t seen) {
  const ScopedFlushDenormals flush_denormals;  // a worker renders voices
  for (;;) {
    generation_.wait(seen, std::memory_order_acquire);
    const uint32_t generation = generation_.load(std::memory_order_acquire);
    if (generation == seen) continue;  // spurious wake
    if (generation & 1u) {             // a run is being published
      std::this_thread::yield();
      continue;
    }
    if (stop_.load(std::memory_order_acquire)) return;
    // Acquire loads keep the generation re-read below after them.
    const JobFn fn = job_.load(std::memory_order_acquire);
    void* const context = context_.load(std::memory_order_acquire);
    const int count = count_.load(std::memory_order_acquire);
    const int64_t deadline = deadline_.load(std::memory_order_acquire);
    if (generation_.load(std::memory_order_relaxed) != generation) continue;  // torn read: retry
    seen = generation;
    // One job at a time, each claimed only while the run is still in time; a
    // worker whose last job ended past the deadline claims no more.
    int64_t cpu_before = cpu_ns_();
    while (steady_ns_() < deadline) {
      const int index = Claim(generation, count);
      if (index < 0) break;
      fn(context, index);
      const int64_t cpu_after = cpu_ns_();
      // Counted before the job is marked done, so the run that waits for it
      // sees its cost.
      worker_cost_ns_.fetch_add(cpu_after - cpu_before, std::memory_order_relaxed);
      cpu_before = cpu_after;
      // The last job of a run wakes the caller if it went to sleep.
      if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) done_.notify_one();
    }
  }
}

}  // namespace fent

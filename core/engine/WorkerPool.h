// A parallel-for over up to three worker threads plus the calling thread: the
// block renderer hands it the ten voice jobs of a block and it returns when
// every index has run once.
//
// Threads: Start and Stop run on the thread that owns the audio engine
// (start-up and shutdown, never while a Run is under way). Run runs on the
// audio device thread only, one call at a time. The worker threads sleep on
// the generation word (futex-backed atomic wait) between runs, so an idle
// pool uses no processor time. Started real-time, the workers run
// first-in-first-out: a worker that has claimed a voice is not pushed off its
// core by ordinary work while the block waits for it.
//
// Shared values, all atomics: the generation word (even = published, odd =
// being published; also the word workers wait on), the job's function, context
// and count (published like a sequence lock under the generation), the claim
// word (generation in the high half, next index in the low half, so a worker
// that woke for an older run can never claim an index of a newer one), the
// done counter and the stop flag. The calling thread never takes a lock: it
// claims every job no worker has claimed yet, watches the done counter for at
// most a quarter of a millisecond, and then sleeps on it until the worker that
// finishes the last job wakes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace fent {

class WorkerPool {
 public:
  using JobFn = void (*)(void* context, int index);

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops and joins any threads still running.
  ~WorkerPool();

  // Starts n worker threads (held to 0..3). Call once, before any Run. With
  // `realtime` each worker asks for real-time scheduling and runs on at
  // normal priority when refused; returns false when any was refused.
  bool Start(int n, bool realtime = false);
  // Runs fn(context, i) for every i in 0..count-1 and returns when all are
  // finished. Without threads the jobs run in index order on this thread.
  void Run(JobFn fn, void* context, int count);
  // The same jobs in index order on this thread, waking no worker: for runs
  // too small to pay for the wake-up.
  void RunHere(JobFn fn, void* context, int count);
  // Wakes every worker, lets it leave and joins it.
  void Stop();

  int ThreadCount() const { return static_cast<int>(threads_.size()); }

 private:
  void WorkerLoop(uint32_t seen);
  // True when every job finished within a short spin.
  bool SpinUntilDone(int count) const;
  void Claim(uint32_t generation, JobFn fn, void* context, int count, bool wake_caller);

  std::vector<std::thread> threads_;
  std::atomic<uint32_t> generation_{0};
  std::atomic<JobFn> job_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<int> count_{0};
  std::atomic<uint64_t> next_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace fent

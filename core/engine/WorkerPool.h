// A parallel-for over up to three worker threads plus the calling thread: the
// block renderer hands it the ten voice jobs of a block and it returns when
// every index has run once.
//
// Threads: Start and Stop run on the thread that owns the audio engine
// (start-up and shutdown, never while a Run is under way); so do UseClocks
// (before Start). Run runs on the audio device thread only, one call at a
// time; so does TakeWorkerCostNs. The worker threads sleep on the generation
// word (futex-backed atomic wait) between runs, so an idle pool uses no
// processor time. Started real-time, the workers run first-in-first-out: a
// worker that has claimed a voice is not pushed off its core by ordinary
// work while the block waits for it.
//
// Shared values, all atomics: the generation word (even = published, odd =
// being published; also the word workers wait on), the job's function,
// context, count and claim deadline (published like a sequence lock under the
// generation), the claim word (generation in the high half, next index in the
// low half, so a worker that woke for an older run can never claim an index
// of a newer one), the done counter, the workers' cost counter and the stop
// flag. The calling thread never takes a lock.
//
// How long one worker can hold a block. The block waits only for a job that
// a worker is actually running, and never for one it has merely meant to run:
// - A claim is the start. Jobs are claimed one at a time from the claim word,
//   and the thread that claims an index runs it straight away; there is no
//   queue of jobs set aside for a worker. A worker that wakes late, or loses
//   its core before it claims, leaves its share to the calling thread, which
//   claims every index still open before it waits for anything.
// - A worker claims only before the run's claim deadline (the block renderer
//   sets it half a period after the voices start). Past it, a worker that
//   woke late claims nothing, and a worker whose last job ended late (it was
//   slow, or lost its core during it) claims no more for the rest of the run:
//   the calling thread does the rest.
// So once the calling thread has run out of open jobs it waits for at most
// the jobs in flight, one per worker, each started before the deadline: the
// voices are done by max(the calling thread's own share, deadline + the
// longest voice job + the time a worker running it spends off its core).
// The last term is the only one the pool cannot bound; real-time scheduling
// keeps it to what higher-priority threads and the host take, and the block
// renderer keeps the pool off unless one core could not render the block
// comfortably (PoolSwitch), so on a busy machine the pool is rarely woken.
// The calling thread watches the done counter for at most a quarter of a
// millisecond and then sleeps on it until the worker that finishes the last
// job wakes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "core/engine/BlockCostMeter.h"
#include "core/engine/SteadyClock.h"

namespace fent {

class WorkerPool {
 public:
  using JobFn = void (*)(void* context, int index);
  using ClockFn = int64_t (*)();  // nanoseconds
  static constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops and joins any threads still running.
  ~WorkerPool();

  // The clock the claim deadline is read on (steady time) and the one a
  // worker measures its jobs' processor time with. Before Start; tests hand
  // in clocks of their own.
  void UseClocks(ClockFn steady_ns, ClockFn cpu_ns);

  // Starts n worker threads (held to 0..3). Call once, before any Run. With
  // `realtime` each worker asks for real-time scheduling and runs on at
  // normal priority when refused; returns false when any was refused.
  bool Start(int n, bool realtime = false);
  // Runs fn(context, i) for every i in 0..count-1 and returns when all are
  // finished. Workers claim indices only while the steady clock is before
  // `claim_deadline_ns`; the calling thread claims whatever is left. Without
  // threads the jobs run in index order on this thread.
  void Run(JobFn fn, void* context, int count, int64_t claim_deadline_ns = kNoDeadline);
  // The same jobs in index order on this thread, waking no worker.
  void RunHere(JobFn fn, void* context, int count);
  // Wakes every worker, lets it leave and joins it.
  void Stop();

  int ThreadCount() const { return static_cast<int>(threads_.size()); }
  // Processor time the workers spent running jobs since the last call, in
  // nanoseconds: a run's share is counted before Run returns.
  int64_t TakeWorkerCostNs() { return worker_cost_ns_.exchange(0, std::memory_order_acq_rel); }

 private:
  void WorkerLoop(uint32_t seen);
  // True when every job finished within a short spin.
  bool SpinUntilDone(int count) const;
  // Claims the next open index of `generation`; -1 when none is left.
  int Claim(uint32_t generation, int count);

  std::vector<std::thread> threads_;
  ClockFn steady_ns_ = &SteadyClockNs;
  ClockFn cpu_ns_ = &ThreadCpuNs;
  std::atomic<uint32_t> generation_{0};
  std::atomic<JobFn> job_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<int> count_{0};
  std::atomic<int64_t> deadline_{kNoDeadline};
  std::atomic<uint64_t> next_{0};
  std::atomic<int> done_{0};
  std::atomic<int64_t> worker_cost_ns_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace fent

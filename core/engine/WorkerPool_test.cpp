#include "core/engine/WorkerPool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/engine/RealtimeThread.h"
#include "tests/support/HandOff.h"

namespace fent {
namespace {

struct Recorder {
  std::vector<int> order;
  std::atomic<int> runs[16] = {};
  std::thread::id thread_of[16];
};

void Record(void* context, int i) {
  auto* r = static_cast<Recorder*>(context);
  r->order.push_back(i);
  r->runs[i].fetch_add(1);
  r->thread_of[i] = std::this_thread::get_id();
}

void Count(void* context, int i) { static_cast<std::atomic<int>*>(context)[i].fetch_add(1); }

TEST(WorkerPool, WithoutThreadsRunsEveryJobInOrderOnTheCaller) {
  WorkerPool pool;
  pool.Start(0);
  Recorder r;
  pool.Run(&Record, &r, 10);
  ASSERT_EQ(r.order.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(r.order[i], i);
    EXPECT_EQ(r.thread_of[i], std::this_thread::get_id());
  }
}

TEST(WorkerPool, ThreeThreadsRunEachOfTenIndicesExactlyOnceBeforeReturning) {
  WorkerPool pool;
  pool.Start(3);
  EXPECT_EQ(pool.ThreadCount(), 3);
  std::atomic<int> runs[10] = {};
  pool.Run(&Count, runs, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  pool.Stop();
}

TEST(WorkerPool, ThreadCountIsHeldToThree) {
  WorkerPool pool;
  pool.Start(8);
  EXPECT_EQ(pool.ThreadCount(), 3);
}

// Back-to-back runs with counts from 0 to 12: a worker that woke for one run
// must never claim an index of the next with the old job (checked by giving
// every run its own counters). Run under ThreadSanitizer in CI.
TEST(WorkerPool, ThousandBackToBackRunsWithVaryingCounts) {
  WorkerPool pool;
  pool.Start(3);
  struct RunCounters {
    std::atomic<int> runs[13] = {};
  };
  std::vector<RunCounters> all(1000);
  for (int k = 0; k < 1000; ++k) {
    const int count = k % 13;
    pool.Run(&Count, all[static_cast<size_t>(k)].runs, count);
    for (int i = 0; i < 13; ++i) {
      ASSERT_EQ(all[static_cast<size_t>(k)].runs[i].load(), i < count ? 1 : 0)
          << "run " << k << " index " << i;
    }
  }
  // Nothing ran late into an earlier run's counters.
  for (int k = 0; k < 1000; ++k) {
    for (int i = 0; i < 13; ++i) {
      ASSERT_EQ(all[static_cast<size_t>(k)].runs[i].load(), i < k % 13 ? 1 : 0);
    }
  }
}

struct PolicyRecorder {
  std::atomic<int> runs[10] = {};
  int policy[10] = {};
  std::thread::id thread_of[10];
};

void RecordPolicy(void* context, int i) {
  auto* r = static_cast<PolicyRecorder*>(context);
  sched_param param{};
  pthread_getschedparam(pthread_self(), &r->policy[i], &param);
  r->thread_of[i] = std::this_thread::get_id();
  r->runs[i].fetch_add(1);
}

int CallerPolicy() {
  int policy = -1;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  return policy;
}

// Where the system allows it the workers run first-in-first-out, so ordinary
// work cannot take their core while they hold a voice; where it refuses, Start
// says so and the pool works the same at normal priority. The calling thread
// is left as it was either way: the engine decides for the audio thread.
TEST(WorkerPool, RealtimeWorkersRunFirstInFirstOutWhereAllowedAndAllJobsRun) {
  const int caller_policy = CallerPolicy();
  const bool allowed = RealtimeSchedulingAllowed();
  EXPECT_EQ(CallerPolicy(), caller_policy);  // the probe puts the caller back
  WorkerPool pool;
  EXPECT_EQ(pool.Start(3, true), allowed);
  for (int k = 0; k < 50; ++k) {
    PolicyRecorder r;
    pool.Run(&RecordPolicy, &r, 10);
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(r.runs[i].load(), 1) << i;
      if (r.thread_of[i] == std::this_thread::get_id()) {
        EXPECT_EQ(r.policy[i], caller_policy) << i;
      } else if (allowed) {
        EXPECT_EQ(r.policy[i], SCHED_FIFO) << i;
      }
    }
  }
  pool.Stop();
  EXPECT_EQ(CallerPolicy(), caller_policy);
}

// Clocks the tests move by hand: a steady clock shared by every thread
// (only the workers read it, to decide whether to claim: each read is one
// look), and a processor clock per thread that moves 1000 ns at each read.
std::atomic<int64_t> g_steady{0};
std::atomic<int> g_looks{0};
int64_t FakeSteady() {
  g_looks.fetch_add(1);
  return g_steady.load();
}
int64_t FakeCpu() {
  thread_local int64_t t = 0;
  return t += 1000;
}

// Jobs that tell the caller's from the workers' and hold the caller in its
// first job until the workers have done what the test waits for: run some
// jobs, and looked at the steady clock some number of times (a worker looks
// on waking and after each job, and claims only when it finds itself in
// time), so the caller claims the rest only once the workers have decided.
struct Shares {
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> runs[10] = {};
  std::atomic<int> on_workers{0};
  std::atomic<bool> caller_started{false};
  int wait_for_workers = 0;  // jobs the workers must have run
  int wait_for_looks = 0;    // looks the workers must have taken in this run
  int looks_before = g_looks.load();
  bool worker_ends_late = false;  // a worker's job moves the clock past the deadline
};

void Share(void* context, int i) {
  auto* s = static_cast<Shares*>(context);
  s->runs[i].fetch_add(1);
  if (std::this_thread::get_id() != s->caller) {
    if (s->worker_ends_late) g_steady.store(1000000);
    s->on_workers.fetch_add(1);
    return;
  }
  if (s->caller_started.exchange(true)) return;
  EXPECT_TRUE(testing::WaitForHandOff("the workers to do their part", [s] {
    return s->on_workers.load() >= s->wait_for_workers &&
           g_looks.load() - s->looks_before >= s->wait_for_looks;
  })) << "the workers never did their part";
}

// Past the claim deadline a worker that wakes claims nothing: the calling
// thread runs every job, though it waits in its first until every worker
// has looked at the clock.
TEST(WorkerPool, PastTheClaimDeadlineTheCallerRunsEveryJob) {
  g_steady.store(5000);
  WorkerPool pool;
  pool.UseClocks(&FakeSteady, nullptr);
  pool.Start(3);
  for (int k = 0; k < 10; ++k) {
    Shares s;
    s.wait_for_looks = 3;
    pool.Run(&Share, &s, 10, 5000);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(s.runs[i].load(), 1) << i;
    ASSERT_EQ(s.on_workers.load(), 0) << "run " << k;
  }
}

// A worker claims one job at a time and only while the run is in time: one
// whose job ends past the deadline (it lost its core, or was slow) claims no
// more, and the calling thread takes the rest; in time, it goes on claiming.
TEST(WorkerPool, AWorkerWhoseJobEndsPastTheDeadlineClaimsNoMore) {
  struct Case {
    bool worker_ends_late;
    int wait_for_workers;
    int wait_for_looks;  // on waking, then after its job: decided
    int min_on_workers;
    int max_on_workers;
  };
  for (const Case c : {Case{true, 1, 2, 1, 1}, Case{false, 3, 0, 3, 9}}) {
    g_steady.store(0);
    WorkerPool pool;
    pool.UseClocks(&FakeSteady, nullptr);
    pool.Start(1);
    Shares s;
    s.worker_ends_late = c.worker_ends_late;
    s.wait_for_workers = c.wait_for_workers;
    s.wait_for_looks = c.wait_for_looks;
    pool.Run(&Share, &s, 10, 100000);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.runs[i].load(), 1) << i;
    EXPECT_GE(s.on_workers.load(), c.min_on_workers) << c.worker_ends_late;
    EXPECT_LE(s.on_workers.load(), c.max_on_workers) << c.worker_ends_late;
  }
}

// The workers' processor time on a run's jobs is counted by the time Run
// returns (one fake microsecond per job here); the calling thread's is not.
TEST(WorkerPool, CountsTheProcessorTimeOfTheWorkersJobs) {
  WorkerPool pool;
  pool.UseClocks(nullptr, &FakeCpu);
  pool.Start(3);
  for (int k = 0; k < 20; ++k) {
    Shares s;
    s.wait_for_workers = 1 + k % 3;
    pool.Run(&Share, &s, 10);
    ASSERT_GE(s.on_workers.load(), 1);
    ASSERT_EQ(pool.TakeWorkerCostNs(), 1000 * s.on_workers.load()) << k;
    ASSERT_EQ(pool.TakeWorkerCostNs(), 0);
  }
}

TEST(WorkerPool, StopWakesIdleWorkersWhichLeaveWithoutRunningAnything) {
  std::atomic<int> runs[4] = {};
  {
    WorkerPool pool;
    pool.Start(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let them go idle
    pool.Stop();
    EXPECT_EQ(pool.ThreadCount(), 0);
    // After Stop the pool runs jobs on the caller.
    pool.Run(&Count, runs, 4);
  }
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
}

}  // namespace
}  // namespace fent

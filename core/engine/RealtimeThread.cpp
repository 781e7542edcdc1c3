/*
 * Both functions first read the thread's current policy and treat first-in-first-out or
 * round-robin as already real-time. Only the probe restores the thread's old policy and priority
 * afterwards.
 */
#include "core/engine/RealtimeThread.h"

#include <sched.h>

namespace fent {
namespace {

bool IsRealtimePolicy(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

}  // namespace

bool RealtimeSchedulingAllowed() {
  const pthread_t self = pthread_self();
  int policy = SCHED_OTHER;
  sched_param old_param{};
  if (pthread_getschedparam(self, &policy, &old_param) != 0) return false;
  if (IsRealtimePolicy(policy)) return true;
  sched_param param{};
  param.sched_priority = kAudioRealtimePriority;
  if (pthread_setschedparam(self, SCHED_FIFO, &param) != 0) return false;
  // Restores the policy and priority read at the start. The result is ignored, because the probe
  // has already succeeded.
  pthread_setschedparam(self, policy, &old_param);  // lowering is always allowed
  return true;
}

bool RequestRealtimeScheduling(pthread_t thread) {
  int policy = SCHED_OTHER;
  sched_param param{};
  if (pthread_getschedparam(thread, &policy, &param) != 0) return false;
  if (IsRealtimePolicy(policy)) return true;
  param.sched_priority = kAudioRealtimePriority;
  return pthread_setschedparam(thread, SCHED_FIFO, &param) == 0;
}

}  // namespace fent

// Real-time scheduling for the threads that render audio. Under load a
// normal-priority thread can lose its core for several milliseconds; a voice
// job held that long makes the whole block late. First-in-first-out
// scheduling at a modest priority lets the audio thread and the workers take
// a core back from ordinary work at once, and stays below the kernel's own
// interrupt threads.
//
// Threads: each call acts on the thread it names (or the calling thread) and
// may be made from any thread; nothing is shared between calls.
#pragma once

#include <pthread.h>

namespace fent {

// A modest first-in-first-out priority (1 is lowest, 99 highest).
constexpr int kAudioRealtimePriority = 10;

// True when the system lets this process give its threads real-time
// scheduling. Tries it on the calling thread and puts the thread back as it
// was, so the caller's own scheduling is unchanged.
bool RealtimeSchedulingAllowed();

// Gives `thread` first-in-first-out scheduling at kAudioRealtimePriority,
// unless it already runs under a real-time policy (which is kept). False when
// the system refuses; the thread then runs on unchanged.
bool RequestRealtimeScheduling(pthread_t thread);

}  // namespace fent

#include "core/engine/AudioEventQueue.h"

#include <thread>

namespace fent {

bool AudioEventQueue::Push(const AudioEvent& event) {
  // The other producer holds the flag for a handful of instructions; yield
  // now and then in case it was preempted while holding it.
  for (int spins = 0; spin_.exchange(1, std::memory_order_acquire) != 0; ++spins) {
    if ((spins & 63) == 63) std::this_thread::yield();
  }
  const uint64_t write = write_.load(std::memory_order_relaxed);
  const uint64_t read = read_.load(std::memory_order_acquire);
  bool stored = false;
  if (write - read < kCapacity) {
    entries_[write % kCapacity] = event;
    write_.store(write + 1, std::memory_order_release);
    stored = true;
  }
  spin_.store(0, std::memory_order_release);
  return stored;
}

bool AudioEventQueue::Pop(AudioEvent* out) {
  const uint64_t read = read_.load(std::memory_order_relaxed);
  if (read == write_.load(std::memory_order_acquire)) return false;
  *out = entries_[read % kCapacity];
  read_.store(read + 1, std::memory_order_release);
  return true;
}

}  // namespace fent

#include "core/engine/MidiOutQueue.h"

namespace fent {

bool MidiOutQueue::Push(uint32_t entry) {
  const uint64_t write = write_.load(std::memory_order_relaxed);
  if (write - read_.load(std::memory_order_acquire) > kCapacity - 1) return false;
  entries_[write % kCapacity] = entry;
  write_.store(write + 1, std::memory_order_release);
  return true;
}

bool MidiOutQueue::Pop(uint32_t* out) {
  const uint64_t read = read_.load(std::memory_order_relaxed);
  if (read == write_.load(std::memory_order_acquire)) return false;
  *out = entries_[read % kCapacity];
  read_.store(read + 1, std::memory_order_release);
  return true;
}

}  // namespace fent

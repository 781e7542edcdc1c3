/*
 * Keeps MIDI records in a fixed ring addressed by two ever-growing 64-bit counters taken modulo
 * kCapacity, and pairs it with an eventfd wake-up. Push and ArmWake each store their own flag and
 * then load the other's with sequential consistency, so at least one of them sees the other.
 */
#include "core/engine/MidiOutQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace fent {

MidiOutQueue::MidiOutQueue() : wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

MidiOutQueue::~MidiOutQueue() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool MidiOutQueue::Push(uint32_t entry, int64_t send_ns) {
  const uint64_t w = write_.load(std::memory_order_relaxed);
  // The unsigned difference is the number queued. At 1024 the ring is full: with w = 1030 and
  // read_ = 6 the difference is 1024, which is more than 1023, so the message is dropped.
  if (w - read_.load(std::memory_order_acquire) > kCapacity - 1) return false;
  records_[w % kCapacity] = Record{entry, send_ns};
  // Sequentially consistent with ArmWake: either the consumer sees this
  // message before it sleeps, or this side sees it armed and wakes it.
  write_.store(w + 1, std::memory_order_seq_cst);
  // The plain load skips the read-modify-write while nothing is armed. The exchange lets only one
  // Push per arming write the descriptor.
  if (armed_.load(std::memory_order_seq_cst) && armed_.exchange(false)) {
    const uint64_t one = 1;
    // Non-blocking; a counter already at its limit is awake anyway.
    if (wake_fd_ >= 0 && write(wake_fd_, &one, sizeof one) < 0) return true;
  }
  return true;
}

bool MidiOutQueue::Front(uint32_t* entry, int64_t* send_ns) const {
  const uint64_t r_at = read_.load(std::memory_order_relaxed);
  if (r_at == write_.load(std::memory_order_acquire)) return false;
  const Record& r = records_[r_at % kCapacity];
  *entry = r.entry;
  *send_ns = r.send_ns;
  return true;
}

bool MidiOutQueue::Pop(uint32_t* entry, int64_t* send_ns) {
  const uint64_t r_at = read_.load(std::memory_order_relaxed);
  if (r_at == write_.load(std::memory_order_acquire)) return false;
  const Record& r = records_[r_at % kCapacity];
  *entry = r.entry;
  if (send_ns != nullptr) *send_ns = r.send_ns;
  // Published only after the record is copied out, so Push cannot reuse the slot before it has
  // been read.
  read_.store(r_at + 1, std::memory_order_release);
  return true;
}

bool MidiOutQueue::ArmWake() {
  // Armed before the recheck, so a Push that lands after the check still sees the flag and writes
  // the descriptor.
  armed_.store(true, std::memory_order_seq_cst);
  if (read_.load(std::memory_order_relaxed) != write_.load(std::memory_order_seq_cst)) {
    armed_.store(false, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void MidiOutQueue::DisarmWake() {
  armed_.store(false, std::memory_order_relaxed);
  uint64_t count;
  // One read resets the eventfd counter to zero. On an unwritten, non-blocking descriptor it fails
  // and changes nothing.
  if (wake_fd_ >= 0 && read(wake_fd_, &count, sizeof count) < 0) return;  // nothing written
}

}  // namespace fent

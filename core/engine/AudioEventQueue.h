// The 1024-entry ring that carries AudioEvents to the audio thread.
//
// Threads: Push runs on the interface thread and the MIDI thread; the two
// producers are serialised by a one-byte spin flag (exchange with acquire,
// release store to free it), held only while one entry is stored. Pop runs on
// the audio thread only (the block renderer drains the ring at block start).
// The write and read counters only ever grow (entry = counter mod 1024); each
// side publishes its own counter with release and reads the other's with
// acquire, so an entry is never read while it is written. A full ring drops
// the event.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/engine/AudioEvent.h"

namespace fent {

class AudioEventQueue {
 public:
  static constexpr int kCapacity = 1024;

  // False when the ring was full and the event was dropped.
  bool Push(const AudioEvent& event);
  // Audio thread: the oldest event, or false when the ring is empty.
  bool Pop(AudioEvent* out);

 private:
  AudioEvent entries_[kCapacity] = {};
  std::atomic<uint64_t> write_{0};
  std::atomic<uint64_t> read_{0};
  std::atomic<uint8_t> spin_{0};
};

}  // namespace fent

// The 1024-entry ring of MIDI messages the audio thread sends (clock, start,
// stop, sequenced notes) and the MIDI thread writes to every open port. Each
// message carries the steady time it is to leave at: the time of its frame
// on the sample clock, so the MIDI thread sends it on the beat rather than
// when the audio callback happened to run.
//
// Threads: Push runs on the audio thread only (single producer); Front, Pop
// and the wake-up calls on the MIDI thread only (single consumer). The
// counters only ever grow; each side publishes its own with release and reads
// the other's with acquire. A full ring drops the message.
//
// Waking the MIDI thread: before it sleeps on an empty ring it arms the
// wake-up (ArmWake); the next Push then writes the wake-up descriptor once
// (an eventfd: one non-blocking system call, never a wait), so an idle MIDI
// thread needs no timer to notice new output.
#pragma once

#include <atomic>
#include <cstdint>

namespace fent {

class MidiOutQueue {
 public:
  static constexpr int kCapacity = 1024;

  MidiOutQueue();
  ~MidiOutQueue();
  MidiOutQueue(const MidiOutQueue&) = delete;
  MidiOutQueue& operator=(const MidiOutQueue&) = delete;

  // Entry layout: length (1 or 3) | status << 8 | data1 << 16 | data2 << 24.
  static constexpr uint32_t Pack(int length, uint8_t status, uint8_t data1 = 0,
                                 uint8_t data2 = 0) {
    return static_cast<uint32_t>(length & 0xFF) | static_cast<uint32_t>(status) << 8 |
           static_cast<uint32_t>(data1) << 16 | static_cast<uint32_t>(data2) << 24;
  }

  // Audio thread. send_ns: the steady time the message is to leave at (0: at
  // once). False when the ring was full and the message was dropped.
  bool Push(uint32_t entry, int64_t send_ns = 0);
  // MIDI thread: the oldest message and its send time, left in the ring;
  // false when the ring is empty.
  bool Front(uint32_t* entry, int64_t* send_ns) const;
  // MIDI thread: takes the oldest message (and its send time when asked);
  // false when the ring is empty.
  bool Pop(uint32_t* entry, int64_t* send_ns = nullptr);

  // MIDI thread, about to sleep with nothing queued: arms the wake-up. False
  // when a message came meanwhile (then do not sleep). Disarm after waking.
  bool ArmWake();
  void DisarmWake();
  // Readable once a Push came while armed; -1 when the system gave none (the
  // MIDI thread must then not sleep long). DisarmWake empties it.
  int wake_fd() const { return wake_fd_; }

 private:
  struct Record {
    uint32_t entry;
    int64_t send_ns;
  };
  Record records_[kCapacity] = {};
  std::atomic<uint64_t> write_{0};
  std::atomic<uint64_t> read_{0};
  std::atomic<bool> armed_{false};
  int wake_fd_ = -1;
};

}  // namespace fent

// The 1024-entry ring of MIDI messages the audio thread sends (clock, start,
// stop, sequenced notes) and the MIDI thread writes to every open port.
//
// Threads: Push runs on the audio thread only (single producer), Pop on the
// MIDI thread only (single consumer). The counters only ever grow; each side
// publishes its own with release and reads the other's with acquire. A full
// ring drops the message.
#pragma once

#include <atomic>
#include <cstdint>

namespace fent {

class MidiOutQueue {
 public:
  static constexpr int kCapacity = 1024;

  // Entry layout: length (1 or 3) | status << 8 | data1 << 16 | data2 << 24.
  static constexpr uint32_t Pack(int length, uint8_t status, uint8_t data1 = 0,
                                 uint8_t data2 = 0) {
    return static_cast<uint32_t>(length & 0xFF) | static_cast<uint32_t>(status) << 8 |
           static_cast<uint32_t>(data1) << 16 | static_cast<uint32_t>(data2) << 24;
  }

  // Audio thread. False when the ring was full and the message was dropped.
  bool Push(uint32_t entry);
  // MIDI thread: the oldest message, or false when the ring is empty.
  bool Pop(uint32_t* out);

 private:
  uint32_t entries_[kCapacity] = {};
  std::atomic<uint64_t> write_{0};
  std::atomic<uint64_t> read_{0};
};

}  // namespace fent

// One open raw-MIDI device node and the byte parser that turns what it sends
// into complete messages, plus the framing of an outgoing message.
//
// Threads: a port and its parser state belong to the MIDI thread alone.
#pragma once

#include <cstdint>
#include <string>

namespace fent {

// A complete message: a status byte and its data bytes (0 where unused).
// The parser only ever emits a status of 0x80 or above and data below 0x80.
struct MidiMessage {
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};

struct MidiPort {
  int fd = -1;                  // non-blocking
  std::string name;             // the node's path after its last "/", e.g. midiC1D0
  uint8_t running_status = 0;   // 0 = none
  uint8_t data[3] = {0, 0, 0};  // data bytes of the message being gathered
  int data_count = 0;
  bool in_sysex = false;
  // Notes this port holds down, one bit per channel and note: released when
  // the port goes away, so an unplugged keyboard leaves no note sounding.
  uint64_t held[16][2] = {};
};

// Keeps port.held up to date with a complete message the port sent.
void TrackHeldNotes(MidiPort& port, const MidiMessage& message);

// Feeds one incoming byte to the port's parser. True when the byte completes
// a message (or is a real-time byte), which is then in *out.
// - Real-time bytes (0xF8..0xFF) come out at once as one-byte messages and
//   leave the parser alone, so they may fall inside another message.
// - 0xF0 starts and 0xF7 ends a system-exclusive message; neither comes out,
//   and inside one every other byte below 0xF8 is ignored.
// - Channel messages keep their status as running status; system common
//   messages (0xF1..0xF3) clear it once complete; 0xF4..0xF6 are dropped and
//   clear it. Data bytes with no status are ignored.
bool ParseMidiByte(MidiPort& port, uint8_t byte, MidiMessage* out);

// The bytes of an entry of the MIDI-out queue (length in the low byte, then
// status, data 1, data 2) into out; returns how many to send (0..3). A
// length outside 1..3, or a first byte that is no status, gives 0.
int MidiOutBytes(uint32_t entry, uint8_t out[3]);

}  // namespace fent

#include "core/io/MidiPort.h"

namespace fent {
namespace {

// Data bytes a status needs; 0 for one that carries none we accept.
int DataLength(uint8_t status) {
  if (status >= 0xC0 && status <= 0xDF) return 1;
  if (status == 0xF1 || status == 0xF3) return 1;
  if (status >= 0x80 && status <= 0xEF) return 2;
  if (status == 0xF2) return 2;
  return 0;
}

}  // namespace

bool ParseMidiByte(MidiPort& port, uint8_t byte, MidiMessage* out) {
  if (byte >= 0xF8) {
    *out = MidiMessage{byte, 0, 0};
    return true;
  }
  if (byte == 0xF0) {
    port.in_sysex = true;
    return false;
  }
  if (byte == 0xF7) {
    port.in_sysex = false;
    return false;
  }
  if (port.in_sysex) {
    if (byte < 0x80) return false;
    // A device that drops the closing F7 (unplugged mid-dump, a broken
    // sender) must not leave the port deaf: any status byte ends the dump.
    port.in_sysex = false;
  }
  if (byte >= 0x80) {
    port.running_status = byte;
    port.data_count = 0;
    if (byte >= 0xF4) port.running_status = 0;  // undefined and tune request
    return false;
  }
  const int needed = DataLength(port.running_status);
  if (port.running_status == 0 || needed == 0) return false;
  if (port.data_count < 0 || port.data_count >= needed) port.data_count = 0;
  port.data[port.data_count++] = byte;
  if (port.data_count < needed) return false;
  *out = MidiMessage{port.running_status, port.data[0], needed == 2 ? port.data[1] : uint8_t{0}};
  port.data_count = 0;
  if (port.running_status >= 0xF0) port.running_status = 0;
  return true;
}

int MidiOutBytes(uint32_t entry, uint8_t out[3]) {
  const int length = static_cast<int>(entry & 0xFF);
  out[0] = static_cast<uint8_t>(entry >> 8);
  out[1] = static_cast<uint8_t>(entry >> 16);
  out[2] = static_cast<uint8_t>(entry >> 24);
  if (length < 1 || length > 3 || out[0] < 0x80) return 0;
  return length;
}

void TrackHeldNotes(MidiPort& port, const MidiMessage& message) {
  const int channel = message.status & 0x0F;
  const uint8_t type = message.status & 0xF0;
  const uint64_t bit = uint64_t{1} << (message.data1 & 63);
  uint64_t& word = port.held[channel][(message.data1 >> 6) & 1];
  if (type == 0x90 && message.data2 > 0) {
    word |= bit;
  } else if (type == 0x80 || type == 0x90) {
    word &= ~bit;
  } else if (type == 0xB0 && (message.data1 == 120 || message.data1 == 123)) {
    port.held[channel][0] = port.held[channel][1] = 0;  // all sound / all notes off
  }
}

}  // namespace fent

/*
 * Tests the byte-at-a-time MIDI parser and the output framing. Parse feeds a stream through one
 * MidiPort, so running status, partial data and sysex state carry from byte to byte, and it
 * gathers each finished message as status and two data bytes. The table test covers running
 * status, real-time bytes inside messages, sysex, and bytes the parser drops. A seeded random
 * stream checks that every message stays in range and that data_count stays within 0..2. The
 * framing test checks that MidiOutBytes emits only the length packed into an entry.
 */
#include "core/io/MidiPort.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/engine/MidiOutQueue.h"

namespace fent {
namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<std::vector<uint8_t>>;

// A fresh port on each call keeps cases from sharing parser state. Data fields a message does not
// use are expected as 0.
Messages Parse(const Bytes& bytes) {
  MidiPort port;
  Messages out;
  for (uint8_t b : bytes) {
    MidiMessage m;
    if (ParseMidiByte(port, b, &m)) out.push_back({m.status, m.data1, m.data2});
  }
  return out;
}

Bytes LongSysex(int length) {
  Bytes b = {0xF0};
  // Masking with 0x7F keeps every body byte a data byte, so only the bytes inserted later can
  // interrupt or end the sysex.
  for (int i = 0; i < length; ++i) b.push_back(static_cast<uint8_t>(i & 0x7F));
  return b;
}

TEST(MidiParser, TurnsByteStreamsIntoMessages) {
  struct Case {
    const char* what;
    Bytes bytes;
    Messages expected;
  };
  Bytes sysex_then_note = LongSysex(5000);
  // The clock lands 2500 bytes into the sysex. It is expected out as its own message, and the
  // sysex goes on to F7 undisturbed.
  sysex_then_note.insert(sysex_then_note.begin() + 2500, 0xF8);
  sysex_then_note.insert(sysex_then_note.end(), {0xF7, 0x80, 0x3C, 0x40});
  const Case cases[] = {
      {"running status", {0x90, 0x3C, 0x64, 0x3C, 0x00}, {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x00}}},
      {"clock inside a note", {0x90, 0x3C, 0xF8, 0x64}, {{0xF8, 0, 0}, {0x90, 0x3C, 0x64}}},
      {"program change", {0xC0, 0x05}, {{0xC0, 0x05, 0}}},
      {"channel pressure repeats", {0xD5, 0x40, 0x41}, {{0xD5, 0x40, 0}, {0xD5, 0x41, 0}}},
      {"pitch bend", {0xE1, 0x00, 0x40}, {{0xE1, 0x00, 0x40}}},
      {"song position, then a stray byte", {0xF2, 0x10, 0x20, 0x7F}, {{0xF2, 0x10, 0x20}}},
      {"quarter frame and song select", {0xF1, 0x23, 0x11, 0xF3, 0x05, 0x06},
       {{0xF1, 0x23, 0}, {0xF3, 0x05, 0}}},
      {"a status ends sysex; its note is cut short by F7", {0xF0, 0x7E, 0x90, 0x01, 0xF7}, {}},
      {"sysex cut by a note, then a full note", {0xF0, 0x90, 0x3C, 0x64, 0xF7, 0x90, 0x3C, 0x64},
       {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x64}}},
      {"long sysex with a clock inside", sysex_then_note, {{0xF8, 0, 0}, {0x80, 0x3C, 0x40}}},
      {"tune request clears running status", {0x90, 0x3C, 0x64, 0xF6, 0x3C, 0x64},
       {{0x90, 0x3C, 0x64}}},
      {"undefined system bytes are dropped", {0xF4, 0x01, 0xF5, 0x02, 0x03}, {}},
      {"data with no status", {0x3C, 0x64, 0x00}, {}},
      {"a truncated note gives way to the next status", {0x90, 0x3C, 0xB0, 0x07, 0x64},
       {{0xB0, 0x07, 0x64}}},
      {"stray end of sysex", {0x90, 0x3C, 0xF7, 0x64}, {{0x90, 0x3C, 0x64}}},
      {"every real-time byte", {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF},
       {{0xF8, 0, 0}, {0xF9, 0, 0}, {0xFA, 0, 0}, {0xFB, 0, 0}, {0xFC, 0, 0}, {0xFD, 0, 0},
        {0xFE, 0, 0}, {0xFF, 0, 0}}},
      {"an unfinished sysex gives way to the next status", {0xF0, 0x01, 0x90, 0x3C, 0x64},
       {{0x90, 0x3C, 0x64}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.expected) << c.what;
}

TEST(MidiParser, GarbageNeverGivesAnOutOfRangeMessage) {
  uint32_t state = 12345;
  MidiPort port;
  int messages = 0;
  for (int i = 0; i < 200000; ++i) {
    // A linear congruential step with a fixed seed, so every run sees the same 200000 bytes.
    state = state * 1664525u + 1013904223u;
    // Lean towards data bytes so that messages do complete.
    uint8_t byte = static_cast<uint8_t>(state >> 24);
    // Bits 8 and 9 are nonzero three times in four, so only about one byte in eight keeps its top
    // bit as a status byte.
    if ((state & 0x300) != 0) byte &= 0x7F;
    MidiMessage m;
    if (!ParseMidiByte(port, byte, &m)) continue;
    ++messages;
    ASSERT_GE(m.status, 0x80);
    ASSERT_LT(m.data1, 0x80);
    ASSERT_LT(m.data2, 0x80);
    // C0..DF, F1 and F3 carry one data byte, so their data2 must stay 0.
    const bool one_data = (m.status >= 0xC0 && m.status <= 0xDF) || m.status == 0xF1 || m.status == 0xF3;
    if (m.status >= 0xF8) {
      ASSERT_EQ(m.data1, 0);
      ASSERT_EQ(m.data2, 0);
    } else if (one_data) {
      ASSERT_EQ(m.data2, 0);
    }
    // F0 and F4..F7 never come out as messages, matching the table cases for sysex, undefined
    // bytes and tune request.
    ASSERT_TRUE(m.status < 0xF0 || m.status == 0xF1 || m.status == 0xF2 || m.status == 0xF3 ||
                m.status >= 0xF8)
        << int(m.status);
    ASSERT_GE(port.data_count, 0);
    ASSERT_LE(port.data_count, 2);
  }
  // Shows the stream really completed messages, so the range checks above did not pass on an empty
  // run.
  EXPECT_GT(messages, 1000);
}

TEST(MidiOutFraming, SendsTheLengthTheEntryCarries) {
  struct Case {
    uint32_t entry;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {MidiOutQueue::Pack(3, 0x93, 60, 100), {0x93, 60, 100}},
      {MidiOutQueue::Pack(1, 0xF8), {0xF8}},
      {MidiOutQueue::Pack(1, 0xFC, 9, 9), {0xFC}},
      {MidiOutQueue::Pack(2, 0xC2, 7), {0xC2, 7}},
      {MidiOutQueue::Pack(0, 0x90, 60, 100), {}},   // no length
      {MidiOutQueue::Pack(4, 0x90, 60, 100), {}},   // more than a message holds
      {MidiOutQueue::Pack(3, 0x3C, 60, 100), {}},   // no status byte first
  };
  for (const Case& c : cases) {
    uint8_t out[3];
    // n is 0 for a rejected entry, so only the bytes actually written are compared.
    const int n = MidiOutBytes(c.entry, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << std::hex << c.entry;
  }
}

}  // namespace
}  // namespace fent

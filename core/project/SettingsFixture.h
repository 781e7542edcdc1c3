// For tests of settings.cfg reading: a record whose values all differ from
// the defaults (the ones a damaged file used to lose), and the check that a
// read kept them.
#pragma once

#include <gtest/gtest.h>

#include "core/project/Settings.h"

namespace fent {

inline Settings ChangedSettings() {
  Settings s;
  s.midi_clock_in = 1;
  s.swap_ab = 1;
  s.record_bits = 16;
  s.last_project = 6;
  s.midi_in_ch[0] = 3;
  return s;
}

// in_channel_kept false: the file was cut before midi_in_ch_1's value.
inline void ExpectChangedSettings(const Settings& read, bool in_channel_kept = true) {
  EXPECT_EQ(read.midi_clock_in, 1);
  EXPECT_EQ(read.swap_ab, 1);
  EXPECT_EQ(read.record_bits, 16);
  EXPECT_EQ(read.last_project, 6);
  EXPECT_EQ(read.midi_in_ch[0], in_channel_kept ? 3 : 0);
}

}  // namespace fent

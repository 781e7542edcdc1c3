/*
 * Checks the registry table against expected ids, names, knob counts and help line counts, and
 * checks that every factory builds a working effect. Also covers the exactness of FindFx, the
 * fallback in FxIndexOfSlot, the values ResetFxSlot writes, and the note lengths DelayTimeBeats
 * gives for the delay TIME knob.
 */
#include "core/fx/FxRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/project/ProjectState.h"
#include "core/fx/DelayTimeBeats.h"

namespace fent {
namespace {

TEST(FxRegistry, RowsInTypeOrder) {
  struct Row {
    const char* id;
    const char* name;
    int param_count;
    int help_rows;
  };
  // The help line counts need not equal the knob counts: clouds has 12 knobs but 11 lines, and
  // ensemble has 2 knobs but 3 lines.
  const Row expected[] = {{"clouds", "CLOUDS", 12, 11},
                          {"delay", "TAPE DELAY", 5, 5},
                          {"reverb", "REVERB", 4, 4},
                          {"ensemble", "ENSEMBLE", 2, 3},
                          {"shift", "PITCH SHIFT", 5, 5}};
  ASSERT_EQ(FxRegistry().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const FxDescriptor& row = FxRegistry()[i];
    EXPECT_STREQ(row.id, expected[i].id);
    EXPECT_STREQ(row.name, expected[i].name);
    EXPECT_EQ(row.param_count, expected[i].param_count);
    EXPECT_EQ(FindFx(row.id), i);
    const std::string help = row.help;
    // With no trailing newline, the number of lines is the newline count plus one.
    EXPECT_NE(help.back(), '\n');
    int rows = 1;
    for (char c : help) rows += (c == '\n');
    EXPECT_EQ(rows, expected[i].help_rows) << row.id;
    // Every effect's object is made and initialised by its factory.
    std::unique_ptr<Effect> e(row.factory());
    ASSERT_NE(e, nullptr);
    e->Init();
    EXPECT_FALSE(e->IsFrozen());
  }
}

TEST(FxRegistry, FindFxIsExact) {
  EXPECT_EQ(FindFx("delay"), 1);
  EXPECT_EQ(FindFx("Delay"), -1);
  EXPECT_EQ(FindFx("delay "), -1);
  EXPECT_EQ(FindFx(""), -1);
  EXPECT_EQ(FindFx(nullptr), -1);
}

TEST(FxRegistry, SlotFallsBackToItsDefault) {
  FxSlotState slots[3] = {};
  std::snprintf(slots[0].id, sizeof(slots[0].id), "nonsense");
  std::snprintf(slots[1].id, sizeof(slots[1].id), "nonsense");
  std::snprintf(slots[2].id, sizeof(slots[2].id), "clouds");
  EXPECT_EQ(FxIndexOfSlot(slots, 0), FindFx("clouds"));
  EXPECT_EQ(FxIndexOfSlot(slots, 1), FindFx("delay"));
  EXPECT_EQ(FxIndexOfSlot(slots, 2), FindFx("clouds")) << "any type may sit in any slot";
  // An id filling all 16 bytes without a terminator is read within them.
  std::memset(slots[1].id, 'x', sizeof(slots[1].id));
  EXPECT_EQ(FxIndexOfSlot(slots, 1), FindFx("delay"));
  EXPECT_STREQ(DefaultFxId(2), "reverb");
  EXPECT_STREQ(DefaultFxId(7), "reverb");
}

TEST(FxRegistry, ResetFxSlotWritesIdAndDefaults) {
  struct Case {
    const char* id;
    std::vector<float> params;  // the rest of the 12 must be 0
  };
  const Case cases[] = {
      {"clouds", {0.3f, 0.5f, 0.5f, 0.6f, 0.5f, 1.0f, 0.6f, 0.2f, 0.3f, 0.0f, 0.0f, 0.0f}},
      {"delay", {0.53846157f, 0.45f, 0.4f, 0.6f, 0.15f}},
      {"reverb", {0.6f, 0.4f, 0.6f, 0.5f}},
      {"ensemble", {1.0f, 0.6f}},
      {"shift", {0.75f, 0.5f, 0.6f, 0.3f, 0.7f}},
  };
  for (const Case& c : cases) {
    FxSlotState slot;
    // The 0x7f bytes make sure every id byte and every knob must really be written.
    std::memset(&slot, 0x7f, sizeof(slot));  // garbage everywhere
    EXPECT_EQ(ResetFxSlot(slot, FindFx(c.id)), static_cast<int>(std::strlen(c.id)));
    EXPECT_STREQ(slot.id, c.id);
    for (int k = 0; k < kFxParamSlots; ++k) {
      const float want = k < static_cast<int>(c.params.size()) ? c.params[k] : 0.0f;
      EXPECT_FLOAT_EQ(slot.params[k], want) << c.id << " knob " << k;
    }
  }
  FxSlotState slot = {};
  std::snprintf(slot.id, sizeof(slot.id), "delay");
  // Type 5 is one past the last row.
  EXPECT_EQ(ResetFxSlot(slot, 5), -1);
  EXPECT_EQ(ResetFxSlot(slot, -1), -1);
  EXPECT_STREQ(slot.id, "delay");
}

TEST(DelayTimeBeats, NoteValues) {
  struct Case {
    float x;
    float beats;
  };
  const Case cases[] = {
      {0.0f, 0.125f},       {0.5f, 0.75f},        {1.0f, 4.0f},         {-0.2f, 0.125f},
      {1.5f, 4.0f},         {8.0f / 13.0f, 1.0f}, {1.0f / 13.0f, 1.0f / 6.0f},
      {7.0f / 13.0f, 0.75f}, {12.0f / 13.0f, 3.0f}, {NAN, 0.125f},      {INFINITY, 0.125f},
      {-INFINITY, 0.125f},  {1e30f, 4.0f},        {-1e30f, 0.125f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DelayTimeBeats(c.x), c.beats) << c.x;
}

TEST(DelayTimeBeats, EveryOptionValueSelectsItsOwnEntry) {
  const float beats[] = {0.125f, 1.0f / 6, 0.25f, 1.0f / 3, 0.375f, 0.5f, 2.0f / 3,
                         0.75f,  1.0f,     4.0f / 3, 1.5f, 2.0f, 3.0f, 4.0f};
  for (int i = 0; i < kDelayTimeCount; ++i) {
    // OptionValue(i, count) must land back on entry i for all 14 options.
    EXPECT_FLOAT_EQ(DelayTimeBeats(OptionValue(i, kDelayTimeCount)), beats[i]) << i;
  }
}

}  // namespace
}  // namespace fent

#include "ui/pickers/ModuleSwap.h"

#include <gtest/gtest.h>

namespace fent {
namespace {

const ParamDesc kOld[4] = {
    {"MODEL", "MODEL", kParamList, 0, 0, nullptr},
    {"TIMBRE", "TIMB", kParamPercent, 0, 0, nullptr},
    {"COLOR", "COL", kParamPercent, 0, 0, nullptr},
    {"TIMBRE", "TIMB", kParamPercent, 0, 0, nullptr},  // a second knob of the same name
};
const ParamDesc kNew[3] = {
    {"COLOR", "COL", kParamPercent, 0, 0, nullptr},
    {nullptr, nullptr, kParamPercent, 0, 0, nullptr},  // a nameless knob matches nothing
    {"TIMBRE", "TIMB", kParamPercent, 0, 0, nullptr},
};

TEST(ModuleSwapTest, KnobSlotsFollowNamesAndCommonKnobsFollowPosition) {
  const KnobSlotMap map = MakeKnobSlotMap(kOld, 4, kNew, 3);
  const int expected[kVoiceParamSlots] = {-1, 2, 0, 2,  // own knobs by name
                                          3,  4, 5, 6, 7, 8, 9,  // the seven common knobs
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int k = 0; k < kVoiceParamSlots; ++k) EXPECT_EQ(map.target[k], expected[k]) << "slot " << k;
}

TEST(ModuleSwapTest, ANewModuleWithoutKnobsKeepsOnlyTheCommonOnes) {
  const KnobSlotMap map = MakeKnobSlotMap(kOld, 4, nullptr, 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(map.target[k], -1);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(map.target[4 + k], k);
  // Counts beyond a voice's room are held to 18 own knobs.
  const KnobSlotMap wide = MakeKnobSlotMap(nullptr, 0, kNew, 40);
  EXPECT_EQ(wide.target[6], 24);
  EXPECT_EQ(wide.target[7], -1);
}

TEST(ModuleSwapTest, RouteDestinations) {
  const KnobSlotMap map = MakeKnobSlotMap(kOld, 4, kNew, 3);
  struct Case {
    int16_t code, expected;
  } cases[] = {
      {1, 2},        // TIMBRE moves to the new TIMBRE
      {0, -1},       // MODEL has no counterpart
      {4, 3},        // first common knob
      {10, 9},       // last common knob
      {11, -1},      // beyond the common knobs
      {200, -1},     // kit lanes belong to the old module
      {343, -1},
      {100, 100},    // pitch
      {101, 101},    // amplitude
      {-1, -1},      // none
      {150, 150},    // any other code stays
  };
  for (const Case& c : cases) EXPECT_EQ(RemapRouteDestination(c.code, map), c.expected) << c.code;
}

TEST(ModuleSwapTest, StepLocksMoveWithTheirKnobs) {
  const KnobSlotMap map = MakeKnobSlotMap(kOld, 4, kNew, 3);
  uint16_t locks[kLockCount];
  std::fill(std::begin(locks), std::end(locks), kLockNone);
  locks[0] = 50;    // MODEL: dropped
  locks[1] = 100;   // TIMBRE -> 2
  locks[3] = 300;   // the second TIMBRE also -> 2, and wins
  locks[2] = 200;   // COLOR -> 0
  locks[4] = 400;   // first common knob -> 3
  locks[12] = 1200; // no knob there on either side: dropped
  RemapStepLocks(locks, map);
  EXPECT_EQ(locks[0], 200);
  EXPECT_EQ(locks[1], kLockNone);
  EXPECT_EQ(locks[2], 300);
  EXPECT_EQ(locks[3], 400);
  for (int k = 4; k < kLockCount; ++k) EXPECT_EQ(locks[k], kLockNone) << k;
}

}  // namespace
}  // namespace fent

/*
 * Checks StepParamValue and NextOptionValue against worked values: the fine and coarse step of
 * each knob kind, clamping to 0..1, list knobs moving by option without wrapping, snapping to
 * exact semitones, recovery from NaN, and NextOptionValue wrapping from the last option back to
 * the first.
 */
#include "ui/widgets/StepParamValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fent {
namespace {

// Only kind and option count vary, so each case depends on those two fields alone.
ParamDesc Desc(uint8_t kind, int options = 0) {
  return ParamDesc{"K", "K", kind, 0.0f, options, nullptr};
}

TEST(StepParamValue, StepsEachKindByItsOwnAmount) {
  struct Case { uint8_t kind; int options; float from; int delta; bool coarse; float want; };
  // List values are the option index over n-1: with 12 options, option 0 plus a coarse step of 4
  // gives 4/11, and option 10 plus 4 stops at 11/11, which is 1.
  const Case cases[] = {
      {kParamPercent, 0, 0.5f, +1, false, 0.51f},
      {kParamPercent, 0, 0.5f, -1, true, 0.45f},
      {kParamBipolar, 0, 0.5f, +1, true, 0.55f},
      {kParamTime, 0, 0.2f, +1, false, 0.21f},
      {kParamCents, 0, 0.5f, +1, true, 0.6f},
      {kParamCents, 0, 0.5f, -1, false, 0.49f},
      {kParamSigned4, 0, 0.5f, +1, false, 0.625f},
      {kParamSigned4, 0, 0.5f, +1, true, 0.625f},
      {kParamTime5s, 0, 0.5f, +1, false, 0.502f},
      {kParamTime5s, 0, 0.5f, +1, true, 0.52f},
      {kParamPercentFine, 0, 0.5f, +1, false, 0.501f},
      {kParamPercentFine, 0, 0.5f, -1, true, 0.49f},
      {kParamPercent, 0, 0.995f, +1, false, 1.0f},  // held at the top
      {kParamPercent, 0, 0.004f, -1, false, 0.0f},  // and at the bottom
      // Lists move by option; coarse moves 4 only on lists of more than 8.
      {kParamList, 12, 0.0f, +1, true, 4.0f / 11.0f},
      {kParamList, 12, 10.0f / 11.0f, +1, true, 1.0f},  // stops at the end, no wrap
      {kParamList, 12, 0.0f, -1, false, 0.0f},
      {kParamList, 8, 0.0f, +1, true, 1.0f / 7.0f},
      {kParamList, 3, 0.5f, +1, false, 1.0f},
      {kParamList, 1, 0.7f, +1, false, 0.0f},  // fewer than two options
  };
  for (const Case& c : cases) {
    float v = c.from;
    StepParamValue(Desc(c.kind, c.options), v, c.delta, c.coarse);
    // The message names the kind and the start value, so a failing row can be found in the table.
    EXPECT_NEAR(v, c.want, 1e-6) << "kind " << int(c.kind) << " from " << c.from;
  }
}

TEST(StepParamValue, SemitoneKnobLandsExactlyOnSemitones) {
  float v = 0.5f;
  StepParamValue(Desc(kParamSemitones), v, +1, false);
  // 0.5 is 24/48, and one step of 1/48 gives 25/48; the snap to the nearest 48th must reproduce
  // that bit for bit, hence EXPECT_EQ rather than a tolerance.
  EXPECT_EQ(v, std::floor((0.5f + 1.0f / 48.0f) * 48.0f + 0.5f) / 48.0f);
  EXPECT_FLOAT_EQ(v, 25.0f / 48.0f);
  v = 0.5f;
  // A coarse down step from 24/48 lands twelve 48ths lower.
  StepParamValue(Desc(kParamSemitones), v, -1, true);
  EXPECT_FLOAT_EQ(v, 12.0f / 48.0f);
}

TEST(StepParamValue, NonFiniteValueRestartsFromZero) {
  float v = std::nanf("");
  // NaN is treated as 0, then gets one fine percent step of 0.01.
  StepParamValue(Desc(kParamPercent), v, +1, false);
  EXPECT_FLOAT_EQ(v, 0.01f);
}

TEST(NextOptionValue, CyclesThroughOptionsAndWraps) {
  EXPECT_FLOAT_EQ(NextOptionValue(0.0f, 3), 0.5f);
  EXPECT_FLOAT_EQ(NextOptionValue(0.5f, 3), 1.0f);
  EXPECT_FLOAT_EQ(NextOptionValue(1.0f, 3), 0.0f);
  // With a single option the result is 0, whatever the value.
  EXPECT_FLOAT_EQ(NextOptionValue(0.9f, 1), 0.0f);
}

}  // namespace
}  // namespace fent

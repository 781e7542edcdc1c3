/*
 * Pins the text, index and time-curve helpers to worked values. This includes values outside 0..1,
 * NaN, unknown kinds and list descriptors with one option or no labels. The exact time curve is
 * checked against a pow reference across the whole knob.
 */
#include "core/module/ParamDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fent {
namespace {

// Label tables for the list cases. kOne checks that a single option is always chosen.
const char* const kTwo[] = {"LOW", "HIGH"};
const char* const kThree[] = {"A", "B", "C"};
const char* const kOne[] = {"ONLY"};

struct TextCase {
  ParamDesc desc;
  float x;
  const char* text;
};

// Builds a descriptor of the given kind with no options, for the kinds that need no labels.
ParamDesc Kind(uint8_t kind) { return ParamDesc{"K", "K", kind, 0.0f, 0, nullptr}; }

TEST(ParamValueText, WorkedValuesAndEdges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each case lists a descriptor, a knob value and the exact expected text. The list rows check
  // rounding: with three options, 0.24 * 2 + 0.5 = 0.98 floors to index 0, while 0.25 gives 1.0,
  // which is index 1. Out-of-range values clamp to the last option.
  const TextCase cases[] = {
      {Kind(kParamPercent), 0.5f, "50"},
      {Kind(kParamPercent), -0.5f, "0"},
      {Kind(kParamPercent), nan, "0"},
      {Kind(kParamBipolar), 0.0f, "-100"},
      {Kind(kParamBipolar), 0.5f, "+0"},
      {Kind(kParamBipolar), 1.0f, "+100"},
      {Kind(kParamBipolar), 1.5f, "+200"},
      {Kind(kParamSemitones), 0.0f, "-24st"},
      {Kind(kParamSemitones), 0.5f, "+0st"},
      {Kind(kParamSemitones), 1.0f, "+24st"},
      {Kind(kParamCents), 1.0f, "+50c"},
      {Kind(kParamTime), 0.0f, "1ms"},
      {Kind(kParamTime), 0.5f, "100ms"},
      {Kind(kParamTime), 0.75f, "1.00s"},
      {Kind(kParamTime), 1.0f, "10.00s"},
      {Kind(kParamTime), -0.5f, "1ms"},
      {Kind(kParamSigned4), 1.0f, "+4"},
      {Kind(kParamTime5s), 0.1f, "500ms"},
      {Kind(kParamTime5s), 0.2f, "1.00s"},
      {Kind(kParamTime5s), -0.5f, "0ms"},
      {Kind(kParamPercentFine), 0.25f, "25.0%"},
      {Kind(kParamPercentFine), -0.5f, "0.0%"},
      {Kind(9), 0.5f, ""},
      {Kind(200), 0.5f, ""},
      {ParamDesc{"L", "L", kParamList, 0.0f, 2, kTwo}, 0.49f, "LOW"},
      {ParamDesc{"L", "L", kParamList, 0.0f, 2, kTwo}, 0.5f, "HIGH"},
      {ParamDesc{"L", "L", kParamList, 0.0f, 3, kThree}, 0.24f, "A"},
      {ParamDesc{"L", "L", kParamList, 0.0f, 3, kThree}, 0.25f, "B"},
      {ParamDesc{"L", "L", kParamList, 0.0f, 3, kThree}, 0.75f, "C"},
      {ParamDesc{"L", "L", kParamList, 0.0f, 3, kThree}, 7.0f, "C"},
      {ParamDesc{"L", "L", kParamList, 0.0f, 1, kOne}, 0.9f, "ONLY"},
      {ParamDesc{"L", "L", kParamList, 0.0f, 3, nullptr}, 0.9f, ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ParamValueText(c.desc, c.x), c.text) << "kind " << int(c.desc.kind) << " x " << c.x;
  }
}

// 0.74999 gives t of about 999.8 ms, which is still below one second. The text must therefore come
// from the millisecond branch, even though the rounding can reach "1000ms".
TEST(ParamValueText, TimeJustBelowOneSecondStaysInMilliseconds) {
  // Just below the switch the rounded milliseconds may read 1000ms.
  const std::string text = ParamValueText(Kind(kParamTime), 0.74999f);
  EXPECT_EQ(text.back(), 's');
  EXPECT_NE(text.find("ms"), std::string::npos);
}

// The table covers middle C, A4, the ends of 0..127, a negative note and a sharp. The sweep from
// -2000 to 2000 checks that the 7-character bound holds across a wide range of octaves.
TEST(NoteName, Table) {
  const struct {
    int note;
    const char* name;
  } cases[] = {{60, "C4"}, {69, "A4"}, {0, "C-1"}, {127, "G9"}, {-1, "B-1"}, {61, "C#4"}};
  for (const auto& c : cases) EXPECT_EQ(NoteName(c.note), c.name);
  for (int n = -2000; n <= 2000; ++n) EXPECT_LE(NoteName(n).size(), 7u);
}

// 0.49 with two options gives 0.99, which floors to 0, while 0.5 gives 1.0. The last loop checks
// that OptionValue and OptionIndex round-trip every index for 2 to 19 options.
TEST(OptionIndex, RoundsAndClamps) {
  EXPECT_EQ(OptionIndex(0.49f, 2), 0);
  EXPECT_EQ(OptionIndex(0.5f, 2), 1);
  EXPECT_EQ(OptionIndex(-3.0f, 5), 0);
  EXPECT_EQ(OptionIndex(3.0f, 5), 4);
  EXPECT_EQ(OptionIndex(std::numeric_limits<float>::quiet_NaN(), 5), 0);
  EXPECT_EQ(OptionIndex(0.7f, 1), 0);
  for (int n = 2; n < 20; ++n)
    for (int i = 0; i < n; ++i) EXPECT_EQ(OptionIndex(OptionValue(i, n), n), i);
}

// A NaN time value clamps to 0, so it must read as the 1 ms bottom of the curve.
TEST(CommonVoiceParams, TableAndTimeCurve) {
  const ParamDesc* p = CommonVoiceParams();
  EXPECT_STREQ(p[kCommonAmpEnvelope].name, "AMP ENVELOPE");
  EXPECT_STREQ(p[kCommonDrive].name, "DRIVE");
  EXPECT_FLOAT_EQ(p[kCommonSustain].default_value, 0.7f);
  EXPECT_NEAR(ParamTimeSeconds(0.0f), 0.001f, 1e-6f);
  EXPECT_NEAR(ParamTimeSeconds(0.5f), 0.1f, 1e-5f);
  EXPECT_NEAR(ParamTimeSeconds(1.0f), 10.0f, 1e-3f);
  EXPECT_NEAR(ParamTimeSeconds(std::numeric_limits<float>::quiet_NaN()), 0.001f, 1e-6f);
}

// The envelope times are 1 ms x 10000^x; the curve is computed without pow,
// so it is held to pow's values along the whole knob.
TEST(CommonVoiceParams, TimeCurveFollowsPowerOfTenThousand) {
  // Each expected time is 1 ms × 10000^x. Inputs of -0.5 and 2.0 clamp to the ends. The tolerance
  // is relative, at 2e-6 of each expected value.
  const float worked[][2] = {{0.0f, 0.001f}, {0.25f, 0.01f}, {0.5f, 0.1f}, {0.75f, 1.0f},
                             {1.0f, 10.0f},  {-0.5f, 0.001f}, {2.0f, 10.0f}};
  for (const auto& w : worked) {
    EXPECT_NEAR(ParamTimeSeconds(w[0]), w[1], w[1] * 2e-6f) << w[0];
  }
  // 101 evenly spaced knob values are compared against the pow reference to catch drift in the
  // exp2 form.
  for (int i = 0; i <= 100; ++i) {
    const float x = static_cast<float>(i) / 100.0f;
    const float expected = std::pow(10000.0f, x) * 0.001f;
    EXPECT_NEAR(ParamTimeSeconds(x), expected, expected * 2e-6f) << x;
  }
}

}  // namespace
}  // namespace fent

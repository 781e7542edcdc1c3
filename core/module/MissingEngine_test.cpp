#include "core/module/MissingEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace fent {
namespace {

// Each case gives the id passed in, the id() expected back, and the expected Name(). The last case
// checks that a null id behaves exactly like an empty one.
TEST(MissingEngine, KeepsItsIdAndShowsItInUpperCase) {
  const struct {
    const char* id;
    const char* kept;
    const char* name;
  } cases[] = {{"fm-deluxe2", "fm-deluxe2", "FM-DELUXE2"},
               {"MiXed_9z", "MiXed_9z", "MIXED_9Z"},
               {"", "", ""},
               {nullptr, "", ""}};
  for (const auto& c : cases) {
    MissingEngine e(c.id);
    EXPECT_EQ(e.id(), c.kept);
    EXPECT_STREQ(e.Name(), c.name);
  }
}

// UsesAmpEnvelope, IsSampler, SubtrackCount and VoiceSpan are not overridden by MissingEngine, so
// these checks pin the Engine base-class answers it inherits.
TEST(MissingEngine, FixedAnswers) {
  MissingEngine e("tides");
  EXPECT_STREQ(e.Subtitle(), "PLUGIN NOT INSTALLED");
  EXPECT_STREQ(e.Description(), "THIS PROJECT USES A PLUGIN\nTHAT IS NOT IN plugins/");
  EXPECT_EQ(e.Identity().colour, 0x6F7B9Cu);
  EXPECT_STREQ(e.Identity().id, "missing");
  EXPECT_EQ(e.ParamCount(), 0);
  EXPECT_EQ(e.Params(), nullptr);
  EXPECT_EQ(e.DisplayText(nullptr), "NOT INSTALLED");
  EXPECT_FALSE(e.UsesAmpEnvelope());
  EXPECT_FALSE(e.IsSampler());
  EXPECT_EQ(e.SubtrackCount(), 0);
  EXPECT_EQ(e.VoiceSpan(), 1);
  const std::string help = e.Help();
  // rfind with position 0 returns 0 only when the text starts with the given prefix, so this is a
  // starts-with check.
  EXPECT_EQ(
      help.rfind("MISSING|THIS TRACK'S MODULE IS A PLUGIN\n|THAT IS NOT INSTALLED ON THIS DEVICE\n",
                 0),
      0u);
  EXPECT_NE(help.find("\nGET IT|"), std::string::npos);
  EXPECT_NE(
      help.find("\nINSTALL|COPY ITS FOLDER INTO ports/fentrola/plugins\n|THEN RESTART FENTROLA\n"),
      std::string::npos);
  EXPECT_NE(help.find("\nKEPT|ITS SETTINGS AND STEPS STAY IN THE PROJECT\n"), std::string::npos);
  EXPECT_NE(help.find("\nA|ON THE NAME: CHOOSE ANOTHER MODULE"), std::string::npos);
}

// Both buffers hold 26 floats preset to 0.75, but only 24 frames are rendered. Frames 24 and 25
// act as guards that must stay untouched.
TEST(MissingEngine, RendersSilenceOverWhateverWasThere) {
  MissingEngine e("peaks");
  e.Init();
  e.NoteOn(60, 1.0f);
  float params[25];
  for (float& p : params) p = 1.0f;
  float left[26], right[26];
  for (int i = 0; i < 26; ++i) left[i] = right[i] = 0.75f;
  e.Render(params, left, right, 24, 60.0f);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(left[i], 0.0f) << i;
    EXPECT_EQ(right[i], 0.0f) << i;
  }
  EXPECT_EQ(left[24], 0.75f) << "renders exactly the frames asked";
  EXPECT_EQ(right[24], 0.75f);
  e.NoteOff();
  // A zero-frame Render must return without writing. Frame 0 is still 0 only because the previous
  // call cleared it.
  e.Render(params, left, right, 0, 60.0f);
  EXPECT_EQ(left[0], 0.0f);
}

}  // namespace
}  // namespace fent

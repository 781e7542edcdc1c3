// The MIX page worked with the buttons: the three sends, the returns, mute
// and solo each change their own value and no other.
#include <gtest/gtest.h>

#include "core/project/ProjectState.h"
#include "ui/app/ButtonId.h"
#include "ui/pages/ButtonSessionTest.h"

namespace fent {
namespace {

class MixPageTest : public pagetest::ButtonSessionTest {
 protected:
  void SetUp() override {
    ButtonSessionTest::SetUp();
    ProjectState& p = *f_->project;
    for (int v = 0; v < kVoiceCount; ++v) {
      for (int k = 0; k < 3; ++k) p.mixer[v].send[k] = 0.2f + 0.1f * static_cast<float>(k);
    }
    for (int k = 0; k < 3; ++k) p.returns[k] = 0.5f;
    app().SetPage(kMix);
  }
  // Every send, return, mute and solo of the project, to see what changed.
  std::vector<float> Values() {
    const ProjectState& p = *f_->project;
    std::vector<float> out;
    for (int v = 0; v < kVoiceCount; ++v) {
      for (float s : p.mixer[v].send) out.push_back(s);
      out.push_back(p.mixer[v].mute);
      out.push_back(p.mixer[v].solo);
    }
    for (float r : p.returns) out.push_back(r);
    return out;
  }
};

// Down from V1's pan reaches send A, B and C in turn (as drawn, top to
// bottom); A+UP raises only the send that has the focus.
TEST_F(MixPageTest, EachSendKnobTurnsItsOwnSend) {
  ASSERT_EQ(Focused().type, kCtlMixerCell);
  ASSERT_EQ(Focused().param, 0);  // V1's pan
  for (int k = 0; k < 3; ++k) {
    Tap(kDown);
    const std::vector<float> before = Values();
    Hold(kA, kUp, 5);
    const std::vector<float> after = Values();
    for (size_t i = 0; i < before.size(); ++i) {
      const bool target = i == static_cast<size_t>(k);  // V1's send k comes first
      if (target) EXPECT_NEAR(after[i], before[i] + 0.05f, 1e-4f) << "send " << "ABC"[k];
      else EXPECT_EQ(after[i], before[i]) << "send " << "ABC"[k] << " moved value " << i;
    }
  }
}

TEST_F(MixPageTest, EachReturnKnobTurnsItsOwnReturn) {
  for (int k = 0; k < 3; ++k) {
    app().focus[kMix] = f_->Find(kCtlMixerCell, kVoiceCount, k);
    ASSERT_GE(app().focus[kMix], 0);
    const std::vector<float> before = Values();
    Hold(kA, kDown, 10);
    const std::vector<float> after = Values();
    const size_t first_return = before.size() - 3;
    for (size_t i = 0; i < before.size(); ++i) {
      if (i == first_return + k) EXPECT_NEAR(after[i], 0.4f, 1e-4f) << "return " << "ABC"[k];
      else EXPECT_EQ(after[i], before[i]) << "return " << "ABC"[k] << " moved value " << i;
    }
  }
}

// A on S solos the strip and A again lets it go; M mutes; neither touches
// the other flag or any other strip.
TEST_F(MixPageTest, SoloAndMuteButtonsFlipTheirOwnStrip) {
  ProjectState& p = *f_->project;
  app().focus[kMix] = f_->Find(kCtlMixerCell, 2, 6);
  Tap(kA);
  EXPECT_EQ(p.mixer[2].solo, 1);
  EXPECT_EQ(p.mixer[2].mute, 0);
  for (int v = 0; v < kVoiceCount; ++v) {
    if (v != 2) EXPECT_EQ(p.mixer[v].solo, 0) << v;
  }
  Tap(kA);
  EXPECT_EQ(p.mixer[2].solo, 0);
  app().focus[kMix] = f_->Find(kCtlMixerCell, 2, 5);
  Tap(kA);
  EXPECT_EQ(p.mixer[2].mute, 1);
  EXPECT_EQ(p.mixer[2].solo, 0);
  Hold(kA, kUp);  // A+D-pad on S sets, not flips
  app().focus[kMix] = f_->Find(kCtlMixerCell, 2, 6);
  Hold(kA, kUp);
  Hold(kA, kUp);
  EXPECT_EQ(p.mixer[2].solo, 1);
}

}  // namespace
}  // namespace fent

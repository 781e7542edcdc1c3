// Golden screenshots of the pages: each page drawn into a 640x480 buffer at a
// fixed time from a fixed project, compared with a stored image within a
// small tolerance so that a drawing regression shows. The stored images are
// made again with FENTROLA_UPDATE_GOLDEN=1. Needs the interface fonts
// (scripts/fonts.sh); skipped without them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "ui/widgets/Palette.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "tests/support/TestImages.h"
#include "ui/pages/PageTestFixture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace fent {
namespace {

using pagetest::AllShapes;

constexpr int kW = 640;
constexpr int kH = 480;

std::string GoldenFolder() {
  const std::string here = __FILE__;  // <source>/ui/pages/PageGolden_test.cpp
  return here.substr(0, here.rfind('/')) + "/golden";
}

std::vector<uint8_t> ToRgb(const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> rgb(argb.size() * 3);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
  return rgb;
}

class PageGoldenTest : public ::testing::Test, public pagetest::PageFixture {
 protected:
  void SetUp() override {
    fonts_ = testfonts::RealFontFolder();
    if (fonts_.empty()) GTEST_SKIP() << "interface fonts missing (run scripts/fonts.sh)";
    ASSERT_TRUE(canvas_.LoadFonts(fonts_));
    BuildScene();
  }

  // A rack of every module shape, a few steps, locks and routes, and the
  // shown values the audio thread would have left.
  void BuildScene() {
    auto& s = AllShapes();
    Put(0, s.synth);
    Put(1, s.alt);
    Put(2, s.kit);
    Put(3, s.duo);  // spans V5
    Put(5, s.wide);
    Put(6, s.kit0);
    Put(7, s.styled);
    Put(8, s.synth);
    Put(9, s.alt);
    CopyText(project->name, "GOLDEN GROOVE");
    project->bpm = 124.0f;
    project->swing = 0.56f;
    project->mixer[8].mute = 1;
    for (int v = 0; v < kVoiceCount; ++v) {
      VoiceState& vs = engine->voices[v];
      vs.meter = 0.1f * static_cast<float>(v % 7);
      vs.lamp = v == 0 ? 0.8f : 0.0f;
      for (int i = 0; i < kVoiceScopePoints; ++i) {
        vs.scope[i] = 0.6f * std::sin(0.049f * static_cast<float>(i * (v + 1)));
      }
      for (int i = 0; i < kVoiceParamSlots; ++i) vs.shown_params[i] = project->voice[v].values[i];
    }
    for (int i = 0; i < 128; ++i) {
      engine->scope_snapshot[2 * i] = 0.7f * std::sin(0.15f * static_cast<float>(i));
      engine->scope_snapshot[2 * i + 1] = 0.0f;
    }
    engine->master_meter[0] = engine->master_meter[1] = 0.4f;

    // Steps: a four-on-the-floor on V1, a line on V2, drums on V3's lanes.
    Track& t0 = project->track[0][0];
    for (int s16 = 0; s16 < 16; s16 += 4) t0.steps[s16].on = 1;
    t0.steps[4].note = 67;
    t0.steps[6].on = 1;
    t0.steps[6].probability = 50;
    t0.steps[6].ratchet = 3;
    t0.steps[8].locks[2] = 40000;   // TIMBRE
    t0.steps[8].locks[1] = 12000;   // HARMONICS
    t0.steps[8].locks[6 + kCommonDrive] = 65534;
    t0.steps[8].velocity = 60;
    t0.steps[10].locks[3] = 20000;  // a lock on a step that is off
    t0.length = 32;
    Track& t1 = project->track[0][1];
    for (int s16 : {1, 3, 7, 11, 14}) {
      t1.steps[s16].on = 1;
      t1.steps[s16].note = static_cast<uint8_t>(48 + s16);
    }
    t1.length = 12;
    Track& t2 = project->track[0][2];
    for (int s16 = 0; s16 < 16; ++s16) {
      t2.lanes[0][s16].on = s16 % 4 == 0;
      t2.lanes[1][s16].on = s16 % 8 == 4;
      t2.lanes[2][s16].on = s16 % 2 == 1;
    }
    t2.lanes[1][4].locks[0] = 30000;
    project->track[3][5].steps[0].on = 1;  // pattern 4 has content

    // Routes of V1.
    LfoRoute* lfo = project->voice[0].lfo;
    lfo[0] = LfoRoute{0, 1, 0, 2, 0.5f, 0.4f, 0.0f};     // sine, synced, on TIMBRE
    lfo[1] = LfoRoute{7, 0, 1, kRouteDestPitch, 0.3f, -0.25f, 0.25f};  // marbles X1 on pitch
    lfo[2] = LfoRoute{3, 0, 0, kRouteDestNone, 0.35f, 0.0f, 0.0f};
    lfo[3] = LfoRoute{13, 0, 0, 4, 0.35f, 1.0f, 0.5f};   // stick on FINE
    engine->voices[0].lfo[0].phase = 0.3f;
    engine->voices[0].lfo[0].value = std::sin(6.2831853f * 0.3f);
    project->voice[0].values[6] = 1.0f;  // amp envelope on
    app->running_time = 1.25f;
  }

  void Expect(const char* name) {
    std::vector<uint32_t> pixels(kW * kH, 0);
    canvas_.SetTarget(pixels.data(), kW, kH, kW);
    app->RebuildControls();
    canvas_.Clear(kColBackground);
    app->DrawPage(canvas_);
    if (app->lock_page_open) app->DrawLockPage(canvas_);
    const std::vector<uint8_t> rgb = ToRgb(pixels);
    const std::string path = GoldenFolder() + "/" + name + ".png";
    const char* update = std::getenv("FENTROLA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
      ASSERT_TRUE(WriteTestPng(path, rgb.data(), kW, kH, 3)) << path;
      return;
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* golden = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(golden, nullptr) << path << " missing: run with FENTROLA_UPDATE_GOLDEN=1";
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    double total = 0.0;
    int far = 0;
    for (int i = 0; i < kW * kH; ++i) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(golden[3 * i + c]) - int(rgb[3 * i + c])));
      total += d;
      far += d > 40;
    }
    stbi_image_free(golden);
    const double mean = total / (kW * kH);
    if (mean > 0.5 || far > kW * kH / 400) {
      const std::string actual = std::string(name) + "_actual.png";
      WriteTestPng(actual, rgb.data(), kW, kH, 3);
      ADD_FAILURE() << name << ": mean difference " << mean << ", " << far
                    << " pixels far off; this run's image is " << actual;
    }
  }

  std::string fonts_;
  Canvas canvas_;
};

TEST_F(PageGoldenTest, Rack) {
  app->page = kRack;
  app->rack_tile = 2;
  Expect("rack");
}

TEST_F(PageGoldenTest, Voice) {
  app->page = kVoice;
  app->selected_voice = 0;
  app->RebuildControls();
  app->focus[kVoice] = Find(kCtlVoiceKnob, 2);
  Expect("voice");
}

TEST_F(PageGoldenTest, VoiceKitLane) {
  app->page = kVoice;
  app->selected_voice = 2;
  app->lane[2] = 1;
  app->RebuildControls();
  app->focus[kVoice] = Find(kCtlLfoCell, 0, 4);
  Expect("voice_kit");
}

TEST_F(PageGoldenTest, VoiceStyled) {
  app->page = kVoice;
  app->selected_voice = 7;
  app->RebuildControls();
  app->focus[kVoice] = Find(kCtlModuleChooser, 0);
  Expect("voice_styled");
}

TEST_F(PageGoldenTest, Seq) {
  engine->playing.store(true);
  for (auto& step : engine->voice_step) step.store(-1);
  engine->voice_step[0].store(6);
  engine->voice_step[1].store(3);
  app->page = kSeq;
  app->selected_voice = 0;
  app->RebuildControls();
  app->focus[kSeq] = Find(kCtlStep, 0, 8);
  Expect("seq");
}

TEST_F(PageGoldenTest, SeqKitLanes) {
  app->page = kSeq;
  app->selected_voice = 2;
  app->kit_lanes_open = true;
  app->focus_lane = 1;
  app->focus_lane_step = 4;
  app->RebuildControls();
  app->focus[kSeq] = Find(kCtlLaneStep, 1, 4);
  Expect("seq_kit");
}

TEST_F(PageGoldenTest, LockPage) {
  app->page = kSeq;
  app->selected_voice = 0;
  app->lock_page_open = true;
  app->lock_voice = 0;
  app->lock_step = 8;
  app->lock_lane = -1;
  app->lock_focus = 8;
  Expect("lock");
}

}  // namespace
}  // namespace fent

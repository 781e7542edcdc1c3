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
#include "core/module/SampleData.h"
#include "core/registry/EngineRegistry.h"
#include "modules/sampler/SamplerEngine.h"
#include "core/project/SharedValue.h"
#include "ui/widgets/Palette.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "tests/support/TestImages.h"
#include "ui/pages/PageTestFixture.h"
#include "ui/pages/TestModPlugin.h"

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

// The stored images must have exactly this size; ExpectPixels asserts it.
constexpr int kW = 640;
constexpr int kH = 480;

// The images live in golden/ beside this source file, found from __FILE__ up to its last '/'.
std::string GoldenFolder() {
  const std::string here = __FILE__;  // <source>/ui/pages/PageGolden_test.cpp
  return here.substr(0, here.rfind('/')) + "/golden";
}

// Drops the top byte of each pixel and keeps the next three as R, G, B: 0xFF102030 gives 0x10,
// 0x20, 0x30, the layout stbi_load returns for three channels.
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
  // Font loading must succeed once fonts are found; every test then starts from the same scene.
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
    // V5's own module is one of ours too, so that no built-in module's look
    // (its colour shows on the SONG, SCALE and IMAGE pages) moves the images.
    Put(4, s.synth);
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
    // Meters step through 0..0.6 every seven voices, only V1's lamp is lit, each voice's scope is
    // a sine whose frequency rises with the voice, and the shown values are copied from the
    // project so knobs draw what is stored.
    for (int v = 0; v < kVoiceCount; ++v) {
      VoiceState& vs = engine->voices[v];
      vs.meter = 0.1f * static_cast<float>(v % 7);
      vs.lamp = v == 0 ? 0.8f : 0.0f;
      for (int i = 0; i < kVoiceScopePoints; ++i) {
        vs.scope[i] = 0.6f * std::sin(0.049f * static_cast<float>(i * (v + 1)));
      }
      for (int i = 0; i < kVoiceParamSlots; ++i) vs.shown_params[i] = project->voice[v].values[i];
    }
    // The master scope is 128 interleaved pairs: a sine on the first channel, silence on the
    // second.
    for (int i = 0; i < 128; ++i) {
      engine->scope_snapshot[2 * i] = 0.7f * std::sin(0.15f * static_cast<float>(i));
      engine->scope_snapshot[2 * i + 1] = 0.0f;
    }
    engine->master_meter[0] = engine->master_meter[1] = 0.4f;

    // Steps: a four-on-the-floor on V1, a line on V2, drums on V3's lanes.
    Track& t0 = project->track[0][0];
    // Steps 0, 4, 8 and 12 are on.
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
    // Lengths of 32 and 12 differ from the 16 steps filled in, so the pages show tracks of uneven
    // length.
    t0.length = 32;
    Track& t1 = project->track[0][1];
    for (int s16 : {1, 3, 7, 11, 14}) {
      t1.steps[s16].on = 1;
      t1.steps[s16].note = static_cast<uint8_t>(48 + s16);
    }
    t1.length = 12;
    Track& t2 = project->track[0][2];
    for (int s16 = 0; s16 < 16; ++s16) {
      // Lane 0 plays every fourth step, lane 1 steps 4 and 12, lane 2 the odd steps.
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
    // A fixed running time keeps animated icons and glows the same in every run.
    app->running_time = 1.25f;
  }

  // Each image starts from a zeroed buffer, and controls are rebuilt so the layout follows what
  // the test set; the lock page and help are drawn over the page when open.
  void Expect(const char* name) {
    std::vector<uint32_t> pixels(kW * kH, 0);
    canvas_.SetTarget(pixels.data(), kW, kH, kW);
    app->RebuildControls();
    canvas_.Clear(kColBackground);
    app->DrawPage(canvas_);
    if (app->lock_page_open) app->DrawLockPage(canvas_);
    if (app->help_open) app->DrawHelp(canvas_);
    ExpectPixels(name, pixels);
  }

  // FENTROLA_UPDATE_GOLDEN must be exactly "1" to write the image instead of comparing; a missing
  // or wrongly sized stored image fails at once.
  void ExpectPixels(const char* name, const std::vector<uint32_t>& pixels) {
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
    // A pixel's difference is its largest channel difference; far counts pixels more than 40 off.
    for (int i = 0; i < kW * kH; ++i) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(golden[3 * i + c]) - int(rgb[3 * i + c])));
      total += d;
      far += d > 40;
    }
    stbi_image_free(golden);
    const double mean = total / (kW * kH);
    // Drawing is deterministic: the allowance covers rounding between
    // compilers, not a moved, missing or recoloured element.
    if (mean > 0.05 || far > 24) {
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
  // Controls are rebuilt for the page before Find looks up the one to focus.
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
  // Playing with every voice step at -1 except V1 at 6 and V2 at 3, so only two playheads show.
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

TEST_F(PageGoldenTest, Mix) {
  // With V3 and V6 soloed, the others show dimmed names and empty meters.
  project->mixer[2].solo = 1;
  project->mixer[5].solo = 1;
  project->mixer[5].pan = 0.2f;
  project->mixer[5].send[1] = 0.7f;
  project->mixer[1].level = 0.3f;
  engine->voices[6].meter = 1.2f;  // clipping: red, full height
  engine->fx_rack.meter[0].store(0.5f);
  app->page = kMix;
  app->selected_voice = 5;
  app->RebuildControls();
  app->focus[kMix] = Find(kCtlMixerCell, 5, 2);
  Expect("mix");
}

TEST_F(PageGoldenTest, Fx) {
  engine->fx_rack.meter[1].store(0.3f);
  app->page = kFx;
  app->RebuildControls();
  app->focus[kFx] = Find(kCtlFxChooser, 1);
  Expect("fx");
}

TEST_F(PageGoldenTest, Song) {
  project->song_mode = 1;
  project->song_length = 15;
  // Fifteen rows repeating 1 to 4 times; a voice's cell is -1 where (row + voice) % 5 is 0, else
  // row % 3: row 0 of V1 is -1, row 1 of V1 is 1.
  for (int r = 0; r < 15; ++r) {
    project->song[r].repeats = static_cast<uint8_t>(1 + r % 4);
    for (int v = 0; v < kVoiceCount; ++v) project->song[r].pattern[v] = static_cast<int8_t>((r + v) % 5 == 0 ? -1 : r % 3);
  }
  engine->playing.store(true);
  engine->song_row.store(2);
  engine->song_bar.store(1);
  app->page = kSong;
  app->RebuildControls();
  app->focus[kSong] = Find(kCtlSongRow, 2, 4);
  Expect("song");
}

TEST_F(PageGoldenTest, Scale) {
  project->scale[3].root = 4;
  project->scale[3].scale = 5;
  project->scale[3].snap_notes = 1;
  settings.midi_in_ch[3] = 17;
  settings.midi_out_ch[1] = 9;
  app->page = kScale;
  app->RebuildControls();
  app->focus[kScale] = Find(kCtlScaleRow, 3, 1);
  Expect("scale");
}

TEST_F(PageGoldenTest, Image) {
  // A picture of four grey stripes, as the loader leaves it.
  ImageScan picture;
  picture.loaded = 1;
  picture.thumbnail_width = 64;
  picture.thumbnail_height = 48;
  picture.thumbnail.resize(64 * 48);
  // Each 16-pixel column band is one grey: 40, 90, 140 and 190 from left to right.
  for (int i = 0; i < 64 * 48; ++i) picture.thumbnail[i] = static_cast<uint8_t>(40 + 50 * ((i % 64) / 16));
  ImageScan::TakeImage(engine->image_scan, picture);
  engine->image_scan.scan_position = 0.4f;
  // Band b of the last control step shows 0.1 b.
  for (int b = 0; b < kImageBandCount; ++b) engine->image_out[kControlSteps - 1][b] = 0.1f * static_cast<float>(b);
  CopyText(project->image_file, "stripes.png");
  project->voice[1].lfo[0] = LfoRoute{16 + 3, 0, 0, 2, 0.5f, 0.5f, 0.0f};
  project->voice[5].lfo[2] = LfoRoute{16 + 3, 0, 0, kRouteDestPitch, 0.5f, 0.3f, 0.0f};
  app->page = kImage;
  app->RebuildControls();
  app->focus[kImage] = Find(kCtlImageRow, 2);
  Expect("image");
}

TEST_F(PageGoldenTest, Marbles) {
  engine->marbles_lamps[1] = 1.0f;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < kMarblesHistory; ++i)
      engine->marbles_history[j][i] = std::sin(0.1f * static_cast<float>(i * (j + 1)));
  app->page = kMarbles;
  app->RebuildControls();
  app->focus[kMarbles] = Find(kCtlMarblesKnob, 7);
  Expect("marbles");
}

TEST_F(PageGoldenTest, ModWithAPlugin) {
  // Static so the plug-in lives for the rest of the run; Start takes it, and the scene is built
  // again on what Start leaves.
  static pagetest::TestModPlugin plugin;
  Start("", &plugin);
  BuildScene();
  project->mod_values[0][1] = 0.7f;
  project->mod_values[0][0] = 1.0f;
  engine->mod_output_copy[0] = 0.6f;
  engine->mod_output_copy[1] = -0.4f;
  app->page = kMod;
  app->RebuildControls();
  app->focus[kMod] = Find(kCtlModParam, 0, 1);
  Expect("mod");
}

TEST_F(PageGoldenTest, ModWithoutAPlugin) {
  app->page = kMod;
  Expect("mod_none");
}

TEST_F(PageGoldenTest, Sys) {
  settings.record_stems = 1;
  settings.midi_clock_in = 1;
  settings.joystick_mod = 1;
  app->stick_moved = true;
  engine->stick[0].store(0.7f);
  engine->stick[1].store(-0.45f);
  app->page = kSys;
  app->current_slot = 4;
  app->RebuildControls();
  app->focus[kSys] = Find(kCtlSysRow, 22);
  Expect("sys");
}

TEST_F(PageGoldenTest, HelpOverTheRack) {
  app->page = kRack;
  app->help_open = true;
  Expect("help_rack");
}

TEST_F(PageGoldenTest, HelpOfAnEffect) {
  app->page = kFx;
  app->help_open = true;
  app->RebuildControls();
  app->focus[kFx] = Find(kCtlFxKnob, 2, 1);
  Expect("help_fx");
}

// Ten voices' worth of setup for the sampler: a one-second stereo sine that decays to about 0.018,
// with its overview built before the sampler takes it.
TEST_F(PageGoldenTest, VoiceSamplerAndRecording) {
  const int sampler = FindEngine("sampler");
  ASSERT_GE(sampler, 0);
  Engine* module = List()[sampler].factory();
  module->Init();
  auto sample = std::make_shared<SampleData>();
  sample->frames = 48000;
  sample->stereo = true;
  sample->left.resize(48000);
  for (int i = 0; i < 48000; ++i) sample->left[i] = 0.8f * std::sin(0.01f * i) * std::exp(-i / 12000.0f);
  sample->right = sample->left;
  BuildOverview(*sample);
  dynamic_cast<SamplerEngine*>(module)->SetSample(sample);
  Engine* old;
  {
    // The module is swapped under the engine's mutex, and the old one is deleted only after the
    // lock is released.
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    old = engine->SetVoiceEngine(9, sampler, module);
    CopyText(project->module_id[9], "sampler");
    ResetVoiceParamsFor(9, sampler);
  }
  delete old;
  // The shown values are copied after the reset, then the window start alone is moved to 0.25 so
  // the window draws away from the start.
  for (int i = 0; i < kVoiceParamSlots; ++i) engine->voices[9].shown_params[i] = project->voice[9].values[i];
  engine->voices[9].shown_params[kSamplerWindowStart] = 0.25f;
  app->page = kVoice;
  app->selected_voice = 9;
  app->RebuildControls();
  app->focus[kVoice] = Find(kCtlModuleChooser, 0);
  Expect("voice_sampler");

  app->recording_open = true;
  app->recording_voice = 9;
  engine->sample_recorder.written.store(240000);
  engine->sample_recorder.peak.store(0.5f);
  // The recording overlay is compared on its own: a zeroed buffer, no clear and no page beneath
  // it.
  std::vector<uint32_t> pixels(kW * kH, 0);
  canvas_.SetTarget(pixels.data(), kW, kH, kW);
  app->DrawRecordingOverlay(canvas_);  // over an empty screen: the overlay alone
  ExpectPixels("recording", pixels);
}

}  // namespace
}  // namespace fent

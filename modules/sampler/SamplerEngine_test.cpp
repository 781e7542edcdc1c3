/*
 * Tests SamplerEngine through its public interface: its texts and knob descriptors, the window cut
 * by the knobs, pitch, play modes, retrigger fades, edge fades, both crushers, the tone filter,
 * short or missing samples, what stops playback, and hostile input. Samples are built in memory
 * from a function of channel and frame. Tests either hand an engine factory to
 * harness::PlayModule, which places the note at a chosen block, or call NoteOn on an engine and
 * drive Render with RenderLeft, which also samples play_position after each 24-frame block.
 */
#include "modules/sampler/SamplerEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/registry/EngineRegistry.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr double kPi = 3.14159265358979323846;

using SampleFn = std::function<float(int channel, int frame)>;

// Fills both channels by calling fn once per channel and frame, and runs BuildOverview on the
// finished data before it is shared as const.
std::shared_ptr<const SampleData> MakeSample(float rate, int frames, const SampleFn& fn,
                                             const char* name = "test.wav") {
  auto s = std::make_shared<SampleData>();
  s->name = name;
  s->rate = rate;
  s->frames = frames;
  s->stereo = true;
  for (int i = 0; i < frames; ++i) {
    s->left.push_back(fn(0, i));
    s->right.push_back(fn(1, i));
  }
  BuildOverview(*s);
  return s;
}

// A sine of hz at the sample's own rate, for seconds; right a little quieter.
std::shared_ptr<const SampleData> Sine(float rate, double hz, double seconds) {
  // The frame count is truncated: Sine(11025, 440, 2) has 22050 frames, and Sine(48000, 440, 4)
  // has 192000.
  return MakeSample(rate, static_cast<int>(rate * seconds), [=](int c, int i) {
    return static_cast<float>((c == 0 ? 0.8 : 0.6) * std::sin(2.0 * kPi * hz * i / rate));
  });
}

// Each call builds a new engine that holds the same shared sample, so two PlayModule runs share
// sample data but no playback state.
std::function<Engine*()> MakeWith(std::shared_ptr<const SampleData> sample) {
  return [sample] {
    auto* e = new SamplerEngine();
    e->SetSample(sample);
    return static_cast<Engine*>(e);
  };
}

// start must not pass the end of x; From(r.left, 24000) skips the first half second at 48 kHz.
std::span<const float> From(const std::vector<float>& x, size_t start) {
  return std::span<const float>(x).subspan(start);
}

// The module's own knob block at its defaults with overrides.
std::vector<float> Knobs(std::initializer_list<std::pair<int, float>> overrides = {}) {
  // Starts from each descriptor's default; an override index must be below kSamplerParamCount.
  std::vector<float> k;
  for (int i = 0; i < kSamplerParamCount; ++i) k.push_back(SamplerParams()[i].default_value);
  for (const auto& [i, v] : overrides) k[static_cast<size_t>(i)] = v;
  return k;
}

// Renders n frames 24 at a time; returns the left channel.
std::vector<float> RenderLeft(SamplerEngine& e, const std::vector<float>& knobs, int n,
                              float pitch = 60.0f, std::vector<float>* positions = nullptr) {
  std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
  // With n = 50000 this makes 2083 full blocks of 24 and a last block of 8, so the render is cut
  // at exactly n frames.
  for (int at = 0; at < n; at += 24) {
    const int m = std::min(24, n - at);
    e.Render(knobs.data(), left.data() + at, right.data() + at, m, pitch);
    // One position per block, read after it, so positions.front() is where the head stands after
    // the first 24 frames.
    if (positions) positions->push_back(e.play_position.load());
  }
  return left;
}

TEST(SamplerEngine, WhatTheInterfaceSees) {
  SamplerEngine e;
  EXPECT_STREQ(e.Name(), "SAMPLER");
  EXPECT_STREQ(e.Subtitle(), "WINDOWED SAMPLE PLAYER");
  EXPECT_STREQ(e.Description(), "PLAYS A 0-5 S WINDOW OF A WAV\nCHROMATICALLY, WITH BIT / RATE CRUSH");
  EXPECT_EQ(e.Identity().colour, 0xFF9A8Bu);
  EXPECT_STREQ(e.Identity().id, "sampler");
  EXPECT_EQ(e.ParamCount(), 9);
  EXPECT_EQ(e.ReservedInt(), 6);
  EXPECT_TRUE(e.UsesAmpEnvelope());
  EXPECT_TRUE(e.IsSampler());
  const std::string help = e.Help();
  // rfind with a start of 0 can only match at position 0, so this checks that the help begins with
  // these lines.
  EXPECT_EQ(help.rfind("A|ON THE SAMPLE NAME: SAMPLE LIST\n|  WAVS FROM samples/ OF THE BASE DIR\n"
                       "|  * RECORD THE MIX / THE INPUT\nSTART|",
                       0),
            0u);
  EXPECT_NE(help.find("\nMODE|ONE SHOT/REVERSE/LOOP/PING-PONG\n|C4 PLAYS THE ORIGINAL PITCH\n"),
            std::string::npos);
  // The text after the last newline is the last help line.
  EXPECT_EQ(help.substr(help.rfind('\n') + 1), "REC|A KEEPS (SAVES REC_NNN.WAV), B DROPS");

  const struct {
    const char* name;
    const char* short_name;
    uint8_t kind;
    float value;
    int options;
    const char* text;  // value text at the default
  } knobs[] = {
      {"PLAY MODE", "MODE", kParamList, 0.0f, 4, "ONE SHOT"},
      {"WINDOW START", "START", kParamPercentFine, 0.0f, 0, "0.0%"},
      {"WINDOW WIDTH", "WINDOW", kParamTime5s, 0.2f, 0, "1.00s"},
      {"BIT DEPTH", "BITS", kParamList, 0.0f, 7, "16 BIT"},
      {"SAMPLE RATE", "RATE", kParamList, 0.0f, 8, "48 KHZ"},
      {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, "+0st"},
      {"FINE TUNE", "FINE", kParamCents, 0.5f, 0, "+0c"},
      {"TONE", "TONE", kParamPercent, 1.0f, 0, "100"},
      {"EDGE FADE", "FADE", kParamPercent, 0.05f, 0, "5"},
  };
  // ParamValueText at each default must give the table's text, for example WINDOW WIDTH 0.2 of 5 s
  // shows "1.00s".
  for (int i = 0; i < 9; ++i) {
    const ParamDesc& d = e.Params()[i];
    EXPECT_STREQ(d.name, knobs[i].name);
    EXPECT_STREQ(d.short_name, knobs[i].short_name);
    EXPECT_EQ(d.kind, knobs[i].kind) << d.name;
    EXPECT_EQ(d.default_value, knobs[i].value) << d.name;
    EXPECT_EQ(d.option_count, knobs[i].options) << d.name;
    EXPECT_EQ(ParamValueText(d, d.default_value), knobs[i].text) << d.name;
  }
  // Label 3 is the fourth mode, matching kSamplerPingPong = 3 in the enum.
  EXPECT_STREQ(e.Params()[kSamplerPlayMode].option_labels[3], "PING-PONG");
  EXPECT_STREQ(e.Params()[kSamplerBitDepth].option_labels[6], "2 BIT");
  EXPECT_STREQ(e.Params()[kSamplerSampleRate].option_labels[4], "11 KHZ");
}

TEST(SamplerEngine, TheRegistryMakesIt) {
  const int index = FindEngine("sampler");
  ASSERT_GE(index, 0);
  // The registry's factory returns a new engine, owned here by the unique_ptr.
  std::unique_ptr<Engine> e(List()[static_cast<size_t>(index)].factory());
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->IsSampler());
  EXPECT_STREQ(e->Identity().id, "sampler");
}

TEST(SamplerEngine, DisplayTextIsTheSampleName) {
  SamplerEngine e;
  // With no sample installed the display reads "NO SAMPLE" whatever the knobs.
  EXPECT_EQ(e.DisplayText(nullptr), "NO SAMPLE");
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {{"kick.wav", "KICK"},
               {"Pad_Warm-2.WAV", "PAD_WARM-2"},
               {"abcdefghijklmnopqrst.wav", "ABCDEFGHIJKLMNO."},
               {"abcdefghijklmnop.wav", "ABCDEFGHIJKLMNOP"},
               {"a.b.c.wav", "A.B.C"},
               {"noext", "NOEXT"},
               {"caf\xC3\xA9.wav", "CAF\xC3\xA9"},
               // Sixteen two-byte characters stay whole; seventeen are cut
               // after the fifteenth character, not the fifteenth byte.
               {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84"
                "\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\xC3\x96.wav",
                "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84"
                "\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\xC3\x96"},
               {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84"
                "\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\xC3\x96X.wav",
                "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84"
                "\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84."},
               {"\xE2\x82\xAC" "bcdefghijklmnopq.wav", "\xE2\x82\xAC" "BCDEFGHIJKLMNO."}};
  // The cases show the rules: the last extension is dropped, ASCII letters are upper-cased, other
  // bytes pass unchanged, and a name longer than 16 characters becomes its first 15 and a '.',
  // counting multi-byte characters as one.
  for (const auto& c : cases) {
    // A 16-frame silent sample only carries the name; each SetSample replaces the one before.
    e.SetSample(MakeSample(48000.0f, 16, [](int, int) { return 0.0f; }, c.name));
    EXPECT_EQ(e.DisplayText(nullptr), c.shown) << c.name;
  }
}

TEST(SamplerEngine, WindowFromTheKnobs) {
  const struct {
    int frames;
    float rate;
    float start_knob;
    float width_knob;
    double start;
    double end;
  } cases[] = {
      {480000, 48000.0f, 0.0f, 0.2f, 0.0, 48000.0},          // 1 s
      {480000, 48000.0f, 0.5f, 1.0f, 240000.0, 480000.0},    // 5 s, cut at the end
      {480000, 24000.0f, 0.25f, 0.1f, 120000.0, 132000.0},   // 0.5 s of a 24 kHz file
      {480000, 48000.0f, 0.0f, 0.0f, 0.0, 240.0},            // at least 5 ms
      {1000, 48000.0f, 1.0f, 0.5f, 996.0, 1000.0},           // moved back to 4 frames
      {6, 48000.0f, 0.0f, 0.0f, 0.0, 6.0},                   // a sample's first frames
      {2, 1000.0f, 0.0f, 0.0f, 0.0, 2.0},
      {480000, 48000.0f, 2.0f, -1.0f, 479996.0, 480000.0},   // knobs held to 0..1
  };
  // The cases show the rules: start = start knob x frames, width = width knob x 5 s x the sample's
  // rate with a 5 ms floor, and the end is cut at the sample's end. When that leaves fewer than 4
  // frames the start moves back: start knob 1.0 on 1000 frames gives 996..1000. A sample shorter
  // than 4 frames is played whole.
  for (const auto& c : cases) {
    const auto s = MakeSample(c.rate, c.frames, [](int, int) { return 0.0f; });
    // Only the start and width knobs are read; the rest stay zero.
    float knobs[9] = {};
    knobs[kSamplerWindowStart] = c.start_knob;
    knobs[kSamplerWindowWidth] = c.width_knob;
    const SampleWindow w = SamplerWindow(*s, knobs);
    // Knob values are floats: 0.2f is a hair above 0.2.
    EXPECT_NEAR(w.start, c.start, 0.01) << c.frames << " " << c.start_knob << " " << c.width_knob;
    EXPECT_NEAR(w.end, c.end, 0.01) << c.frames << " " << c.start_knob << " " << c.width_knob;
  }
}

TEST(SamplerEngine, SilentUntilANoteThenPlaysAtThePitchOfTheNote) {
  const struct {
    float rate;     // the sample's rate; its content is 440 Hz at that rate
    float pitch;
    float tune;
    float fine;
    double hz;
  } cases[] = {
      {48000.0f, 60.0f, 0.5f, 0.5f, 440.0},
      {48000.0f, 72.0f, 0.5f, 0.5f, 880.0},
      {48000.0f, 60.0f, 0.0f, 0.5f, 110.0},
      {48000.0f, 55.0f, 0.75f, 1.0f, 440.0 * std::pow(2.0, 7.5 / 12.0)},
      {24000.0f, 60.0f, 0.5f, 0.5f, 440.0},
      {96000.0f, 67.0f, 0.5f, 0.5f, 440.0 * std::pow(2.0, 7.0 / 12.0)},
      {11025.0f, 48.0f, 0.5f, 0.0f, 440.0 * std::pow(2.0, -12.5 / 12.0)},
  };
  for (const auto& c : cases) {
    harness::ModulePlay play;
    // The four modes are spread over 0..1 in steps of 1/3, so 2/3 is LOOP; the full 5 s width is
    // cut to the 2 s sample.
    play.knobs = {{kSamplerPlayMode, 2.0f / 3.0f},  // LOOP
                  {kSamplerWindowWidth, 1.0f},
                  {kSamplerTune, c.tune},
                  {kSamplerFineTune, c.fine}};
    play.pitch = c.pitch;
    play.note_on_block = 20;
    play.blocks = 2200;
    const auto r = harness::PlayModule(MakeWith(Sine(c.rate, 440.0, 2.0)), play);
    const harness::Listening l = harness::Listen(r.left);
    EXPECT_TRUE(l.finite);
    // The note starts in block 20, so the first sound falls within frames 480..503.
    EXPECT_GE(l.first_sound, 20 * 24) << "silence before the note";
    EXPECT_LT(l.first_sound, 21 * 24);
    EXPECT_NEAR(harness::Cents(l.pitch_hz, c.hz), 0.0, 3.0) << c.rate << " Hz file, pitch " << c.pitch;
    // A sine of amplitude a has RMS a/sqrt(2): 0.8 gives about 0.566; measuring from frame 24000
    // keeps the start out of it.
    EXPECT_NEAR(harness::Rms(From(r.left, 24000)), 0.8f / std::sqrt(2.0f), 0.05f);
    EXPECT_NEAR(harness::Rms(From(r.right, 24000)), 0.6f / std::sqrt(2.0f), 0.05f);
    // Block edges are checked from the note's block on, in both channels.
    EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(From(r.left, 21 * 24))));
    EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(From(r.right, 21 * 24))));
  }
}

TEST(SamplerEngine, WindowStartChoosesThePartPlayed) {
  // First second 440 Hz, second second 660 Hz.
  const auto s = MakeSample(48000.0f, 96000, [](int, int i) {
    const double hz = i < 48000 ? 440.0 : 660.0;
    return static_cast<float>(0.7 * std::sin(2.0 * kPi * hz * i / 48000.0));
  });
  // Width 0.16 x 5 s = 38400 frames; start 0.55 x 96000 = 52800 puts the whole window,
  // 52800..91200, in the 660 Hz half.
  for (const auto& [start, hz] : {std::pair{0.0f, 440.0}, std::pair{0.55f, 660.0}}) {
    harness::ModulePlay play;
    play.knobs = {{kSamplerPlayMode, 2.0f / 3.0f}, {kSamplerWindowStart, start},
                  {kSamplerWindowWidth, 0.16f}};  // 0.8 s
    play.blocks = 2000;
    const auto r = harness::PlayModule(MakeWith(s), play);
    EXPECT_NEAR(harness::Cents(harness::PitchHz(r.left), hz), 0.0, 5.0) << start;
  }
}

TEST(SamplerEngine, OneShotLastsTheWindowAtTheNotesSpeed) {
  const auto s = Sine(48000.0f, 440.0, 4.0);
  // The window is 0.1 x 5 s = 24000 frames; pitch 72 reads twice as fast (12000 frames = 0.25 s)
  // and pitch 48 half as fast (1 s). Speed follows Render's pitch, not the note passed to NoteOn.
  for (const auto& [pitch, seconds] : {std::pair{60.0f, 0.5}, std::pair{72.0f, 0.25},
                                       std::pair{48.0f, 1.0}}) {
    SamplerEngine e;
    e.SetSample(s);
    e.Init();
    e.NoteOn(60, 1.0f);
    std::vector<float> positions;
    const auto out = RenderLeft(e, Knobs({{kSamplerWindowWidth, 0.1f}}), 72000, pitch, &positions);
    // The index of the last frame that is not silent.
    int last = -1;
    for (int i = 0; i < 72000; ++i) {
      if (out[i] != 0.0f) last = i;
    }
    EXPECT_NEAR(last, seconds * 48000.0, 2.0) << pitch;
    EXPECT_EQ(positions.back(), -1.0f) << "stopped";
    // After 24 frames at pitch 60 the head has moved 24 of the sample's 192000 frames, a fraction
    // of 0.000125.
    EXPECT_GT(positions.front(), 0.0f);
    EXPECT_LT(positions.front(), 0.01f);
  }
}

TEST(SamplerEngine, PlayModesMoveThroughTheWindow) {
  // A ramp sample: the value tells the frame.
  const auto ramp = MakeSample(48000.0f, 48000, [](int, int i) { return i / 48000.0f; });
  // The 5 s width is cut to the 1 s ramp, so the window is 48000 frames.
  const std::vector<float> full = Knobs({{kSamplerWindowWidth, 1.0f}});

  // REVERSE starts at the window's last frame (scaled by the edge gain of
  // one frame into a 2 ms fade) and ends at its beginning.
  SamplerEngine e;
  e.SetSample(ramp);
  e.NoteOn(60, 1.0f);
  std::vector<float> k = full;
  // 1/3 selects REVERSE.
  k[kSamplerPlayMode] = 1.0f / 3.0f;
  std::vector<float> pos;
  auto out = RenderLeft(e, k, 50000, 60.0f, &pos);
  EXPECT_FLOAT_EQ(out[0], (47999.0f / 48000.0f) / 1200.0f);  // fade 0.05 x half of 1 s
  // REVERSE moves back one frame per output frame, so frame 20000 reads 47999 - 20000.
  EXPECT_NEAR(out[20000], (47999.0f - 20000.0f) / 48000.0f, 1e-4);
  EXPECT_EQ(out[48000], 0.0f);
  EXPECT_EQ(pos.back(), -1.0f);

  // LOOP wraps to the start and keeps going.
  e.NoteOn(60, 1.0f);
  k[kSamplerPlayMode] = 2.0f / 3.0f;
  pos.clear();
  // One note-on per mode: LOOP and PING-PONG keep sounding after their first pass.
  out = RenderLeft(e, k, 60000, 60.0f, &pos);
  EXPECT_NEAR(out[10000], 10000.0f / 48000.0f, 1e-4);
  // LOOP repeats every 48000 frames: 58000 - 48000 = 10000, past the 1200-frame fade.
  EXPECT_NEAR(out[58000], 10000.0f / 48000.0f, 1e-4);
  EXPECT_GT(pos.back(), 0.0f);

  // PING-PONG turns at the end and comes back.
  e.NoteOn(60, 1.0f);
  // 1.0 selects PING-PONG.
  k[kSamplerPlayMode] = 1.0f;
  out = RenderLeft(e, k, 100000, 60.0f);
  EXPECT_NEAR(out[40000], 40000.0f / 48000.0f, 1e-4);
  // Turning at 48000, output frame 56000 reads 48000 - 8000 = 40000; the wider tolerance covers
  // the exact turning point.
  EXPECT_NEAR(out[56000], 40000.0f / 48000.0f, 1e-3);
  // The head returns to the start at 96000 and has gone 2000 frames forward again by 98000.
  EXPECT_NEAR(out[98000], 2000.0f / 48000.0f, 1e-3) << "and turns again at the start";

  // A new note restarts from the window's beginning (the old one fades out
  // beside it: RetriggerFadesTheOldNoteAndStartsTheNewOneAtOnce).
  e.NoteOn(60, 1.0f);
  out = RenderLeft(e, k, 24);
  // 24 frames into the 48000-frame ramp is a fraction of 0.0005.
  EXPECT_LT(e.play_position.load(), 0.001f);
}

using harness::LargestStep;

// A note that retriggers a sounding voice: the old note fades out over 2 ms
// beside the new one, so the largest step at the retrigger stays within 1.5
// times the steady sound's own; and the new note starts at once: from 2 ms
// on it is exactly a fresh note started at the same moment.
TEST(SamplerEngine, RetriggerFadesTheOldNoteAndStartsTheNewOneAtOnce) {
  // A tone of 110 Hz with its third and a slow swell: loud points and quiet ones.
  const auto tone = MakeSample(48000.0f, 96000, [](int c, int i) {
    // The swell at 0.7 Hz moves the loudness, so a retrigger can land on a loud point or a quiet
    // one.
    const double t = i / 48000.0;
    const double swell = 0.75 + 0.25 * std::sin(2.0 * kPi * 0.7 * t);
    return static_cast<float>((c == 0 ? 1.0 : 0.9) * swell *
                              (0.8 * std::sin(2.0 * kPi * 110.0 * t) +
                               0.15 * std::sin(2.0 * kPi * 330.0 * t + 0.3)));
  });
  struct Case {
    const char* name;
    float mode;
    float width;  // WINDOW WIDTH knob (x 5 s)
    int around;   // the retrigger falls on the loudest block edge near this frame
  };
  const Case cases[] = {
      {"one shot, mid-sample", 0.0f, 0.3f, 24000},
      {"loop window", 2.0f / 3.0f, 0.05f, 30000},
      {"ping-pong window", 1.0f, 0.05f, 40000},
  };
  // One second at 48 kHz.
  constexpr int kFrames = 48000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The one-shot window is 0.3 x 5 s = 72000 of the 96000 frames; the repeating ones are 0.05 x
    // 5 s = 12000 frames.
    const std::vector<float> k = Knobs({{kSamplerPlayMode, c.mode}, {kSamplerWindowWidth, c.width}});
    SamplerEngine steady;
    steady.SetSample(tone);
    steady.NoteOn(60, 1.0f);
    const std::vector<float> plain = RenderLeft(steady, k, kFrames);
    int at = c.around;
    // Looks at every 24th frame within 480 frames of around for the largest magnitude in the
    // steady render, where a hard cut would jump most.
    for (int e = c.around - 24 * 20; e <= c.around + 24 * 20; e += 24) {
      if (std::fabs(plain[e]) > std::fabs(plain[at])) at = e;
    }
    ASSERT_GT(std::fabs(plain[at]), 0.6f) << "a loud point";

    SamplerEngine again;
    again.SetSample(tone);
    again.NoteOn(60, 1.0f);
    // Renders exactly at frames before the new note, so the retrigger lands on that frame even
    // when it is not a multiple of 24.
    std::vector<float> out = RenderLeft(again, k, at);
    again.NoteOn(60, 1.0f);
    const std::vector<float> after = RenderLeft(again, k, kFrames - at);
    out.insert(out.end(), after.begin(), after.end());

    // The steady sound's largest step over the 9600 frames (200 ms) before the retrigger sets the
    // bound.
    const float own = LargestStep(plain, at - 9600, at);
    // From one frame before the retrigger through two fade lengths.
    const float retrigger = LargestStep(out, at - 1, at + 2 * kRetriggerFadeFrames);
    std::printf("%-22s largest step: steady %.4f, at the retrigger %.4f (%.2fx)\n", c.name, own,
                retrigger, retrigger / own);
    EXPECT_LE(retrigger, 1.5f * own);

    SamplerEngine fresh;
    fresh.SetSample(tone);
    fresh.NoteOn(60, 1.0f);
    const std::vector<float> alone = RenderLeft(fresh, k, kFrames - at);
    // From frame kRetriggerFadeFrames on, the old head adds nothing and the output matches a fresh
    // note within 1e-6.
    for (int i = kRetriggerFadeFrames; i < kFrames - at; ++i) {
      ASSERT_NEAR(out[at + i], alone[i], 1e-6f) << i;
    }
    // A fast roll (a retrigger every 25 ms) stays as smooth.
    SamplerEngine roll;
    roll.SetSample(tone);
    roll.NoteOn(60, 1.0f);
    std::vector<float> rolled = RenderLeft(roll, k, at);
    // Eight retriggers 1200 frames (25 ms at 48 kHz) apart.
    for (int n = 0; n < 8; ++n) {
      roll.NoteOn(60, 1.0f);
      const std::vector<float> piece = RenderLeft(roll, k, 1200);
      rolled.insert(rolled.end(), piece.begin(), piece.end());
    }
    EXPECT_LE(LargestStep(rolled, at - 1, rolled.size()), 1.5f * own);
  }
}

// A 4-frame window at the end of the sample played almost three octaves up
// steps about 7.6 frames a sample: LOOP and PING-PONG must stay inside it and
// keep sounding (quietly: the shortest edge fade is 96 frames).
TEST(SamplerEngine, RepeatingModesStayInsideAWindowShorterThanOneStep) {
  // Values 0.5..0.75 keep every frame away from silence.
  const auto ramp = MakeSample(48000.0f, 1000, [](int, int i) { return 0.5f + i / 4000.0f; });
  for (float mode : {2.0f / 3.0f, 1.0f}) {
    SCOPED_TRACE(mode);
    SamplerEngine e;
    e.SetSample(ramp);
    // Note 95 is 35 semitones above 60, a step of 2^(35/12), about 7.6 frames.
    e.NoteOn(95, 1.0f);
    const std::vector<float> k = Knobs({{kSamplerWindowStart, 1.0f}, {kSamplerPlayMode, mode},
                                        {kSamplerEdgeFade, 0.0f}});
    std::vector<float> pos;
    const auto out = RenderLeft(e, k, 4800, 95.0f, &pos);
    for (float p : pos) {
      // Positions are fractions of the whole sample, so they must lie in 0.996..1.
      ASSERT_GE(p, 996.0f / 1000.0f);
      ASSERT_LE(p, 1.0f);
    }
    float loudest = 0.0f;
    // From frame 4000 on, well after the start.
    for (size_t i = 4000; i < out.size(); ++i) loudest = std::max(loudest, std::fabs(out[i]));
    EXPECT_GT(loudest, 0.002f) << "still sounding after 100 ms";
  }
}

TEST(SamplerEngine, EdgesFadeForAtLeastTwoMilliseconds) {
  const auto dc = MakeSample(48000.0f, 48000, [](int, int) { return 0.5f; });
  // The fade lasts EDGE FADE x half the window, at least 96 frames: 0.05 x 12000 = 600, and knob 0
  // gives the 96-frame floor.
  for (const auto& [fade_knob, fade_frames] : {std::pair{0.0f, 96.0}, std::pair{0.05f, 600.0}}) {
    SamplerEngine e;
    e.SetSample(dc);
    e.NoteOn(60, 1.0f);
    // Window 0.5 s = 24000 frames; EDGE FADE 0.05 is 600 frames.
    const auto out =
        RenderLeft(e, Knobs({{kSamplerWindowWidth, 0.1f}, {kSamplerEdgeFade, fade_knob}}), 24000);
    // The gain is 0 on the window's first frame.
    EXPECT_EQ(out[0], 0.0f);
    // The fade is linear: halfway through it a level of 0.5 comes out as 0.25.
    EXPECT_NEAR(out[static_cast<int>(fade_frames / 2)], 0.25f, 1e-5) << fade_knob;
    EXPECT_NEAR(out[static_cast<int>(fade_frames)], 0.5f, 1e-6) << fade_knob;
    EXPECT_NEAR(out[12000], 0.5f, 1e-6);
    EXPECT_NEAR(out[24000 - static_cast<int>(fade_frames / 2)], 0.25f, 1e-4) << fade_knob;
  }
}

TEST(SamplerEngine, RateReducerHoldsAndBitCrusherQuantizes) {
  // Three cycles over 96000 frames, so the input changes a little on every frame.
  const auto ramp = MakeSample(48000.0f, 96000, [](int, int i) {
    return static_cast<float>(std::sin(2.0 * kPi * 3.0 * i / 96000.0));
  });
  // 2 kHz holds each new value for 24 output frames (the open tone filter
  // passes it within a rounding step).
  SamplerEngine e;
  e.SetSample(ramp);
  e.NoteOn(60, 1.0f);
  // RATE 1.0 is the last of eight options; its 24-frame holds match 48000 / 2000.
  auto out = RenderLeft(e, Knobs({{kSamplerWindowWidth, 1.0f}, {kSamplerSampleRate, 1.0f}}), 48000);
  std::vector<int> runs;
  int run = 1;
  // Counts runs of equal neighbours; the run still open at frame 47000 is never added.
  for (int i = 1000; i < 47000; ++i) {
    if (std::fabs(out[i] - out[i - 1]) < 1e-6f) {
      ++run;
    } else {
      runs.push_back(run);
      run = 1;
    }
  }
  runs.erase(runs.begin());  // the first run started before the range
  // 46000 frames hold about 1916 runs of 24; the bound proves the holds were counted.
  ASSERT_GT(runs.size(), 1500u);
  for (int r : runs) ASSERT_EQ(r, 24);

  // 2 BIT: every value one of -1, -0.5, 0, 0.5, 1, and all of them appear.
  e.NoteOn(60, 1.0f);
  // BITS 1.0 is the last of seven options, "2 BIT"; a full-scale sine reaches each of the five
  // levels.
  out = RenderLeft(e, Knobs({{kSamplerWindowWidth, 1.0f}, {kSamplerBitDepth, 1.0f}}), 48000);
  std::set<float> values(out.begin(), out.end());
  EXPECT_EQ(values, (std::set<float>{-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}));

  // 8 BIT: steps of 1/128.
  e.NoteOn(60, 1.0f);
  // BITS 0.5 is option 3 of 0..6.
  out = RenderLeft(e, Knobs({{kSamplerWindowWidth, 1.0f}, {kSamplerBitDepth, 0.5f}}), 4800);
  // A value on a 1/128 step times 128 is a whole number.
  for (float v : out) ASSERT_EQ(v * 128.0f, std::round(v * 128.0f));
}

TEST(SamplerEngine, ToneDarkensTheSound) {
  // 6 kHz, high enough for the one-pole filter to cut it.
  const auto bright = Sine(48000.0f, 6000.0, 1.0);
  const auto rms = [&](float tone) {
    harness::ModulePlay play;
    play.knobs = {{kSamplerPlayMode, 2.0f / 3.0f}, {kSamplerWindowWidth, 1.0f}, {kSamplerTone, tone}};
    play.blocks = 1000;
    const auto r = harness::PlayModule(MakeWith(bright), play);
    EXPECT_TRUE(harness::AllFinite(r.left));
    // Measured from frame 4800 so the filter state has settled.
    return harness::Rms(From(r.left, 4800));
  };
  const float open = rms(1.0f), mid = rms(0.5f), closed = rms(0.0f);
  EXPECT_NEAR(open, 0.8f / std::sqrt(2.0f), 0.02f);
  EXPECT_LT(mid, open * 0.5f);
  // Each step down must lose most of what is left: mid under half of open, closed under a fifth of
  // mid.
  EXPECT_LT(closed, mid * 0.2f);
}

TEST(SamplerEngine, ShortSamplesAndNoSample) {
  // An 8-frame sample sounds and a 7-frame one stays silent in LOOP.
  for (const auto& [frames, sounds] : {std::pair{8, true}, std::pair{7, false}}) {
    SamplerEngine e;
    e.SetSample(MakeSample(48000.0f, frames, [](int, int i) { return i % 2 ? 0.9f : -0.9f; }));
    e.NoteOn(60, 1.0f);
    const auto out = RenderLeft(e, Knobs({{kSamplerPlayMode, 2.0f / 3.0f}}), 480);
    EXPECT_EQ(harness::Peak(out) > 0.0f, sounds) << frames;
    EXPECT_TRUE(harness::AllFinite(out));
  }
  SamplerEngine none;
  none.NoteOn(60, 1.0f);
  // Filling with 5.0 shows that Render writes silence into the buffers rather than leaving them
  // alone.
  std::vector<float> l(24, 5.0f), r(24, 5.0f);
  none.Render(Knobs().data(), l.data(), r.data(), 24, 60.0f);
  EXPECT_EQ(harness::Peak(l) + harness::Peak(r), 0.0f);
  EXPECT_EQ(none.play_position.load(), -1.0f);
}

TEST(SamplerEngine, InstallingASampleOrInitStopsPlayback) {
  const auto s = Sine(48000.0f, 440.0, 1.0);
  SamplerEngine e;
  e.SetSample(s);
  e.NoteOn(60, 1.0f);
  RenderLeft(e, Knobs({{kSamplerPlayMode, 2.0f / 3.0f}}), 240);
  EXPECT_GT(e.play_position.load(), 0.0f);
  e.SetSample(Sine(48000.0f, 220.0, 1.0));
  EXPECT_EQ(e.play_position.load(), -1.0f);
  EXPECT_EQ(harness::Peak(RenderLeft(e, Knobs(), 240)), 0.0f);
  // Only the local s still holds the first sample, so the engine keeps no reference to it.
  EXPECT_EQ(s.use_count(), 1) << "the old sample is let go";

  e.NoteOn(60, 1.0f);
  RenderLeft(e, Knobs({{kSamplerPlayMode, 2.0f / 3.0f}}), 240);
  // Init stops a sounding voice as SetSample does.
  e.Init();
  EXPECT_EQ(e.play_position.load(), -1.0f);
  EXPECT_EQ(harness::Peak(RenderLeft(e, Knobs(), 240)), 0.0f);
}

TEST(SamplerEngine, HostileKnobsAndPitchStayFiniteAndDeterministic) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto s = Sine(44100.0f, 300.0, 0.5);
  harness::ModulePlay play;
  play.blocks = 600;
  // Every knob NaN, far above or far below its range, pitch NaN or huge, and
  // the play mode stepping through all four.
  play.automation = [nan](int block, std::vector<float>& knobs, float& pitch) {
    // Every 50 blocks all knobs switch among NaN, 7 and -3, while pitch cycles NaN, 1e30, -1e30
    // and 200 on its own period of four phases.
    const int phase = block / 50;
    for (size_t k = 0; k < kSamplerParamCount; ++k) {
      knobs[k] = phase % 3 == 0 ? nan : (phase % 3 == 1 ? 7.0f : -3.0f);
    }
    // Every 37th block sets the mode to one of 0, 1/3, 2/3, 1.
    if (block % 37 == 0) knobs[kSamplerPlayMode] = static_cast<float>(block % 4) / 3.0f;
    pitch = phase % 4 == 0 ? nan : (phase % 4 == 1 ? 1e30f : (phase % 4 == 2 ? -1e30f : 200.0f));
  };
  play.note_on_block = 0;
  const auto a = harness::PlayModule(MakeWith(s), play);
  EXPECT_TRUE(harness::AllFinite(a.left));
  EXPECT_TRUE(harness::AllFinite(a.right));
  // A loose ceiling: the output may be loud but stays bounded.
  EXPECT_LE(harness::Peak(a.left), 4.0f);

  harness::ModulePlay normal;
  normal.knobs = {{kSamplerPlayMode, 1.0f}, {kSamplerBitDepth, 0.5f}, {kSamplerSampleRate, 0.6f},
                  {kSamplerTone, 0.4f}};
  normal.pitch = 63.3f;
  normal.blocks = 800;
  // Two engines built the same way must give identical output.
  EXPECT_TRUE(harness::Identical(harness::PlayModule(MakeWith(s), normal),
                                 harness::PlayModule(MakeWith(s), normal)));
}

}  // namespace
}  // namespace fent

/*
 * Checks the built demo through its saved text, its raw step data and the helper functions. The
 * first test round-trips the saved text through ReadProjectText and saves it again, which must
 * give identical text. RegisterProjectTestModules and SetTestModule put a test module on one voice
 * so that SetParamOption and SetParamByName can be checked against a known descriptor.
 */
#include "core/project/DemoProject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "core/project/ProjectReader.h"
#include "core/project/ProjectWriter.h"
#include "tests/support/RichProject.h"

namespace fent {
namespace {

// Counts the lines that start with prefix; rfind at position 0 matches only at the start of a
// line.
int CountLines(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
  return n;
}

TEST(DemoProject, SongTracksSamplesAndPicture) {
  auto p = std::make_unique<ProjectState>();
  BuildDemoProject(*p);
  EXPECT_STREQ(p->name, "FIRST LIGHT");
  EXPECT_EQ(p->bpm, 112.0f);
  EXPECT_FLOAT_EQ(p->swing, 0.56f);

  const std::string text = SaveProjectText(*p);
  EXPECT_EQ(CountLines(text, "song "), 5);
  // Every "track " line must belong to pattern 0 or pattern 1, so no other pattern was written.
  EXPECT_EQ(CountLines(text, "track "), CountLines(text, "track 0 ") + CountLines(text, "track 1 "));
  EXPECT_EQ(CountLines(text, "track 1 "), 10);
  EXPECT_NE(text.find("track_sample 8 glass_bell.wav\n"), std::string::npos);
  EXPECT_NE(text.find("track_sample 9 chord_pad.wav\n"), std::string::npos);
  EXPECT_EQ(CountLines(text, "track_sample "), 2);
  EXPECT_NE(text.find("image_file horizon.png\n"), std::string::npos);
  // Row 0 repeats twice; only voices 6 and 7 play pattern 0, and all other voices rest (-1).
  EXPECT_NE(text.find("song 0 2 -1 -1 -1 -1 -1 -1 0 0 -1 -1\n"), std::string::npos);
  EXPECT_NE(text.find("song 3 2 -1 -1 0 0 -1 0 -1 0 -1 1\n"), std::string::npos);
  EXPECT_NE(text.find("song 4 4 1 1 1 1 1 1 1 1 1 1\n"), std::string::npos);
  EXPECT_NE(text.find("song_mode 0 1 5\n"), std::string::npos);

  auto q = std::make_unique<ProjectState>();
  // Saving the reread project must reproduce the text exactly, so nothing in the demo is lost or
  // changed by a save-and-load round trip.
  ASSERT_TRUE(ReadProjectText(text.c_str(), *q));
  EXPECT_EQ(SaveProjectText(*q), text);
}

TEST(DemoProject, PatternOneIsPatternZeroPlusTheSampleVoices) {
  auto p = std::make_unique<ProjectState>();
  BuildDemoProject(*p);
  for (int v = 0; v < kVoiceCount; ++v) {
    for (int s = 0; s < kStepCount; ++s) {
      const Step& a = p->track[0][v].steps[s];
      const Step& b = p->track[1][v].steps[s];
      // Voices 8 and 9 play only in pattern 1, so their pattern 0 steps must all be off. Voices 0
      // through 7 must match byte for byte, locks included.
      if (v >= 8) {
        EXPECT_EQ(a.on, 0) << v << " " << s;
      } else {
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << v << " " << s;
      }
    }
  }
  // The kit voice's drum lanes, including the hat-decay lock, must also be copied into pattern 1.
  EXPECT_EQ(std::memcmp(p->track[0][6].lanes, p->track[1][6].lanes, sizeof p->track[0][6].lanes), 0);
  const Step& bass = p->track[0][0].steps[8];
  EXPECT_EQ(bass.on, 1);
  EXPECT_EQ(bass.note, 39);
  EXPECT_EQ(bass.velocity, 120);
  EXPECT_EQ(bass.length, 2);
  EXPECT_EQ(p->track[0][3].steps[0].length, 60);
  EXPECT_EQ(p->track[1][9].steps[8].note, 58);
  EXPECT_EQ(p->track[1][9].steps[8].length, 32);
  EXPECT_EQ(p->track[1][8].steps[14].note, 70);
  int hats = 0;
  // The hat lane holds the eight odd steps, 1 through 15.
  for (int s = 0; s < 16; ++s) hats += p->track[0][6].lanes[2][s].on;
  EXPECT_EQ(hats, 8);
  EXPECT_EQ(p->track[0][6].lanes[3][14].velocity, 80);
  EXPECT_EQ(p->track[0][6].lanes[0][12].velocity, 110);
  for (const VoiceScale& sc : p->scale) {
    EXPECT_EQ(sc.root, 0);
    EXPECT_EQ(sc.scale, 2);
    EXPECT_EQ(sc.snap_notes, 0);
  }
}

TEST(DemoProject, MixerRoutesMarblesAndClouds) {
  auto p = std::make_unique<ProjectState>();
  BuildDemoProject(*p);
  EXPECT_FLOAT_EQ(p->mixer[1].level, 0.55f);
  EXPECT_FLOAT_EQ(p->mixer[1].pan, 0.35f);
  EXPECT_FLOAT_EQ(p->mixer[1].send[1], 0.45f);
  EXPECT_FLOAT_EQ(p->mixer[1].send[2], 0.2f);
  // Voice 4's last send was passed as -1, so it keeps its reset value of 0.15.
  EXPECT_FLOAT_EQ(p->mixer[4].send[2], 0.15f);  // kept from the reset
  EXPECT_FLOAT_EQ(p->mixer[9].send[0], 0.25f);
  // V5 follows marbles output 1 in pitch; a knob a module lacks is no target.
  EXPECT_EQ(p->voice[4].lfo[0].source, 8);
  EXPECT_EQ(p->voice[4].lfo[0].dest, kRouteDestPitch);
  EXPECT_EQ(p->voice[4].lfo[0].depth, 1.0f);
  EXPECT_EQ(p->voice[5].lfo[1].source, 21);
  // The destination is whatever index FindParam gives for "TIMBRE" on voice 5's module.
  EXPECT_EQ(p->voice[5].lfo[1].dest, FindParam(*p, 5, "TIMBRE"));
  EXPECT_EQ(p->voice[0].lfo[0].sync, 1);
  EXPECT_EQ(p->voice[0].lfo[0].dest, FindParam(*p, 0, "MORPH"));
  // Indices 6, 9, 12, 14 and 15 are where the named knobs sit in the Marbles table. The 1.0 and
  // 0.0 values are exact and need no float tolerance.
  EXPECT_FLOAT_EQ(p->marbles[6], 0.35f);
  EXPECT_EQ(p->marbles[9], 1.0f);
  EXPECT_FLOAT_EQ(p->marbles[12], 0.75f);
  EXPECT_EQ(p->marbles[14], 0.0f);
  EXPECT_FLOAT_EQ(p->marbles[15], 0.2f);
  // SIZE, DENSITY and TEXTURE sit at indices 1, 3 and 4 of the slot 0 effect's table.
  EXPECT_FLOAT_EQ(p->fx[0].params[1], 0.55f);
  EXPECT_FLOAT_EQ(p->fx[0].params[3], 0.62f);
  EXPECT_FLOAT_EQ(p->fx[0].params[4], 0.6f);
  // The demo never writes returns, so this is the value from the reset.
  EXPECT_FLOAT_EQ(p->returns[0], 0.8f);
}

TEST(DemoProject, KnobsAndOptionsAreSetByName) {
  RegisterProjectTestModules();
  auto p = std::make_unique<ProjectState>();
  ResetProjectData(*p);
  SetTestModule(*p, 2, "tsynth");
  SetParamOption(*p, 2, "MODEL", "CLASSIC VCF");
  // The test module's MODEL list has three options, with CLASSIC VCF at index 2, which gives 1.0.
  // SQUARE, at index 1, gives 0.5.
  EXPECT_EQ(p->voice[2].values[0], 1.0f);
  SetParamOption(*p, 2, "MODEL", "SQUARE");
  EXPECT_EQ(p->voice[2].values[0], 0.5f);
  // An unknown label, a knob that is not a list, and an unknown knob must all leave the values
  // unchanged.
  SetParamOption(*p, 2, "MODEL", "NO SUCH");
  SetParamOption(*p, 2, "HARMONICS", "SQUARE");  // not a list
  SetParamOption(*p, 2, "NO KNOB", "SQUARE");
  EXPECT_EQ(p->voice[2].values[0], 0.5f);
  EXPECT_EQ(p->voice[2].values[1], 0.5f);
  // The common AMP ENVELOPE knob sits at index 5, right after the test module's own knobs, and can
  // be found by name like them.
  SetParamOption(*p, 2, "AMP ENVELOPE", "OFF");
  EXPECT_EQ(p->voice[2].values[5], 0.0f);
  // A name containing '|' matches only as the exact full string.
  SetParamByName(*p, 2, "WAVE|FOLD", 0.7f);
  EXPECT_FLOAT_EQ(p->voice[2].values[4], 0.7f);
}

}  // namespace
}  // namespace fent

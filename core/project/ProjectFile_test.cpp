// Project files: the writer's text, the reader's limits and conversions, and
// save-load-save giving the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectKeptLines.h"
#include "core/project/ProjectModPlugin.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectState.h"
#include "core/project/ProjectWriter.h"
#include "tests/support/Fnv1a.h"
#include "tests/support/MaximalProject.h"
#include "tests/support/ProjectTestModules.h"
#include "tests/support/ProjectText.h"
#include "tests/support/RichProject.h"

namespace fent {
namespace {

using testing::FreshProject;
using testing::Lines;

// Collects the lines whose first word is exactly key. The comparison takes key plus one blank, so
// key "song" picks "song 2 1 ..." but not "song_mode 1 0 3", and "mod" skips every "modp" line. A
// line shorter than key plus the blank never matches.
std::vector<std::string> LinesWithKey(const std::string& text, const std::string& key) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text)) {
    if (line.compare(0, key.size() + 1, key + " ") == 0) found.push_back(line);
  }
  return found;
}

// A project text: the header, the given lines, "end".
std::string Text(const std::string& lines) { return "FENTROLA 1\n" + lines + "end\n"; }

// Save, read back into a second record, save again: the two texts.
std::pair<std::string, std::string> SaveLoadSave(const ProjectState& p) {
  // The first save is kept so it can be compared with the save of what the reader rebuilt; equal
  // texts mean nothing changed on the way through.
  const std::string first = SaveProjectText(p);
  auto q = std::make_unique<ProjectState>();
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void and
  // this one returns the pair.
  EXPECT_TRUE(ReadProjectText(first.c_str(), *q));
  return {first, SaveProjectText(*q)};
}

// Each expected text is what %.6g gives. 123456.7 rounds to six significant digits as 123457, and
// 0.00001 and 1e6 switch to exponent form because their exponents fall below -4 or reach 6.
// Trailing zeros go (120, not 120.000), and -0.0 keeps its sign.
TEST(ProjectWriter, FloatTextTable) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.5f, "0.5"},     {0.15f, "0.15"},        {120.0f, "120"},     {0.05f, "0.05"},
      {0.00001f, "1e-05"}, {0.0001f, "0.0001"},  {1e6f, "1e+06"},     {123456.7f, "123457"},
      {0.0f, "0"},       {1.0f, "1"},            {-0.25f, "-0.25"},   {7.0f / 13.0f, "0.538462"},
      {0.46666667f, "0.466667"}, {-0.0f, "-0"},
  };
  // Streaming c.text labels a failure with the expected text.
  for (const auto& c : cases) EXPECT_EQ(ProjectFloatText(c.value), c.text) << c.text;
}

// Files saved before keep their bytes: the writer's numbers are printf's
// "%.6g" for floats across the whole range, both signs, subnormals and
// infinities included.
TEST(ProjectWriter, FloatTextIsSixSignificantDigitsAcrossTheWholeRange) {
  // Fixed cases come first: both infinities, the largest float and the smallest subnormal. Values
  // such as 999999.5 and 0.000099999995 round up into the next power of ten, where %g picks fixed
  // or exponent form only after rounding.
  std::vector<float> values = {std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               999999.5f, 9999995.0f, 0.000099999995f, 1e-5f, 123456.5f};
  // The 64-bit counter lets the loop pass 0xFFFFFFFF and stop instead of wrapping. The stride of
  // 65521 visits about 65,550 bit patterns spread over every exponent and both signs.
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 65521) {
    float x;
    const uint32_t b = static_cast<uint32_t>(bits);
    // memcpy turns the bit pattern into a float without breaking C++ aliasing rules.
    std::memcpy(&x, &b, sizeof x);
    // NaN bit patterns are left out of the comparison.
    if (!std::isnan(x)) values.push_back(x);
  }
  for (float x : values) {
    char expected[32];
    // The reference is the C library's own %.6g on the value widened to double, which is what
    // printf receives for a float argument anyway.
    std::snprintf(expected, sizeof expected, "%.6g", static_cast<double>(x));
    // ASSERT stops at the first mismatch, so one broken rule reports one value instead of
    // thousands.
    ASSERT_EQ(ProjectFloatText(x), expected) << expected;
  }
}

// The fresh project's text without its "param" and "sub" lines (those follow
// whatever knob tables the default modules publish).
const char kFreshGolden[] =
    "FENTROLA 1\n"
    "name UNTITLED\n"
    "bpm 120\n"
    "swing 0.5\n"
    "master 0.8\n"
    "engine 0 plaits\n"
    "engine 1 braids\n"
    "engine 2 rings\n"
    "engine 3 elements\n"
    "engine 4 tides\n"
    "engine 5 warps\n"
    "engine 6 peaks\n"
    "engine 7 stages\n"
    "engine 8 sampler\n"
    "engine 9 sampler\n"
    "@VOICES@"
    "fx_slot 0 clouds\n"
    "fx 0 POSITION|0.3\n"
    "fx 0 SIZE|0.5\n"
    "fx 0 PITCH|0.5\n"
    "fx 0 DENSITY|0.6\n"
    "fx 0 TEXTURE|0.5\n"
    "fx 0 BLEND|1\n"
    "fx 0 SPREAD|0.6\n"
    "fx 0 FEEDBACK|0.2\n"
    "fx 0 REVERB|0.3\n"
    "fx 0 MODE|0\n"
    "fx 0 FREEZE|0\n"
    "fx 0 QUALITY|0\n"
    "fx_slot 1 delay\n"
    "fx 1 TIME|0.538462\n"
    "fx 1 FEEDBACK|0.45\n"
    "fx 1 TONE|0.4\n"
    "fx 1 PING-PONG|0.6\n"
    "fx 1 WOW|0.15\n"
    "fx_slot 2 reverb\n"
    "fx 2 TIME|0.6\n"
    "fx 2 DAMPING|0.4\n"
    "fx 2 DIFFUSION|0.6\n"
    "fx 2 INPUT|0.5\n"
    "returns 0.8 0.7 0.7\n"
    "marbles T MODEL|0\n"
    "marbles T RATE|0.5\n"
    "marbles T RANGE|0.5\n"
    "marbles T BIAS|0.5\n"
    "marbles T JITTER|0\n"
    "marbles CLOCK|0.4\n"
    "marbles DEJA VU|0.5\n"
    "marbles LOOP LENGTH|0.466667\n"
    "marbles T DEJA VU|0\n"
    "marbles X DEJA VU|0\n"
    "marbles X SPREAD|0.5\n"
    "marbles X BIAS|0.5\n"
    "marbles X STEPS|0.5\n"
    "marbles X MODE|0\n"
    "marbles X RANGE|1\n"
    "marbles SCALE|0\n"
    "marbles X CLOCK|0\n"
    "marbles Y DIVIDER|0.727273\n"
    "scale 0 0 0 0 0\n"
    "scale 1 0 0 0 0\n"
    "scale 2 0 0 0 0\n"
    "scale 3 0 0 0 0\n"
    "scale 4 0 0 0 0\n"
    "scale 5 0 0 0 0\n"
    "scale 6 0 0 0 0\n"
    "scale 7 0 0 0 0\n"
    "scale 8 0 0 0 0\n"
    "scale 9 0 0 0 0\n"
    "image_bands 0 1 2 3 4 5 6 7 8 9\n"
    "image SCAN LENGTH|0.571429\n"
    "image DIRECTION|0\n"
    "image SMOOTHING|0.25\n"
    "image RANGE|0\n"
    "image INVERT|0\n"
    "song_mode 0 1 1\n"
    "song 0 4 0 0 0 0 0 0 0 0 0 0\n"
    "end\n";

TEST(ProjectWriter, GoldenTextOfAFreshProject) {
  auto p = FreshProject();
  const std::string text = SaveProjectText(*p);
  std::string filtered;
  for (const std::string& line : Lines(text)) {
    // rfind with position 0 only looks for the prefix at the very start of the line, so it serves
    // as a starts-with test.
    if (line.rfind("param ", 0) == 0 || line.rfind("sub ", 0) == 0) continue;
    filtered += line + "\n";
  }
  std::string voices;
  // Voices are written in voice order: for each, four lfo lines numbered 0 to 3, then one mix
  // line. The whole block takes the place of the marker between the engine and fx_slot lines.
  for (int v = 0; v < kVoiceCount; ++v) {
    const std::string n = std::to_string(v);
    voices += "lfo " + n + " 0 0 0 0 0.35 0 0 @NONE\n";
    voices += "lfo " + n + " 1 0 0 0 0.55 0 0 @NONE\n";
    voices += "lfo " + n + " 2 6 0 0 0.35 0 0 @NONE\n";
    voices += "lfo " + n + " 3 0 1 0 0.5 0 0 @NONE\n";
    voices += "mix " + n + " 0.75 0.5 0 0 0.15 0 0\n";
  }
  std::string golden = kFreshGolden;
  // 8 is the length of "@VOICES@", so exactly the marker is replaced.
  golden.replace(golden.find("@VOICES@"), 8, voices);
  EXPECT_EQ(filtered, golden);

  // Each voice's knobs by name, in order, ending with the seven common ones.
  for (int v = 0; v < kVoiceCount; ++v) {
    const std::vector<std::string> params = LinesWithKey(text, "param");
    std::vector<std::string> mine;
    for (const std::string& line : params) {
      // The blank after the voice number keeps voice 1's prefix from also matching a voice
      // numbered 10 or more.
      if (line.rfind("param " + std::to_string(v) + " ", 0) == 0) mine.push_back(line);
    }
    const int index = VoiceModuleIndex(*p, v);
    // The number of param lines must equal the knob count of the module the voice actually runs,
    // as EngineParamCount reports it for VoiceModuleIndex.
    ASSERT_EQ(static_cast<int>(mine.size()), EngineParamCount(index));
    EXPECT_EQ(mine.back(), "param " + std::to_string(v) + " DRIVE|0");
  }
  // A fresh project has no filled tracks and no modulation plug-in, so it writes neither kind of
  // line.
  EXPECT_TRUE(LinesWithKey(text, "track").empty());
  EXPECT_TRUE(LinesWithKey(text, "mod").empty());
}

TEST(ProjectWriter, RichProjectLines) {
  auto p = std::make_unique<ProjectState>();
  BuildRichProject(*p);
  const std::string text = SaveProjectText(*p);
  const std::vector<std::string> lines = Lines(text);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // lines[1] is the line right after the header. The name is written as held, with its bar and its
  // two trailing blanks.
  EXPECT_EQ(lines[1], "name NIGHT | DRIVE  ");
  EXPECT_TRUE(has("engine 0 tsynth"));
  EXPECT_TRUE(has("param 0 MODEL|1"));
  EXPECT_TRUE(has("param 0 HARMONICS|0.123457"));
  // A knob name may itself contain a bar. ReadBackHoldsTheValues reads 0.9 back into knob 4, so
  // the value is the text after the last bar.
  EXPECT_TRUE(has("param 0 WAVE|FOLD|0.9"));
  EXPECT_TRUE(has("param 0 AMP ENVELOPE|1"));
  // Route line fields, as the clamp test reads them: voice, route, source, two further numbers,
  // rate, depth, phase, then the destination. Here the destination is the knob name WAVE|FOLD, bar
  // included.
  EXPECT_TRUE(has("lfo 0 0 1 1 1 0.5 -0.35 0.125 WAVE|FOLD"));
  // A destination is either a knob name or an @ word such as @PITCH, @AMP or @NONE.
  EXPECT_TRUE(has("lfo 0 1 21 0 0 0.2 1 0 @PITCH"));
  EXPECT_TRUE(has("lfo 0 2 33 0 1 1 -1 1 @AMP"));
  EXPECT_TRUE(has("lfo 0 3 0 1 0 0.5 0 0 DRIVE"));
  EXPECT_TRUE(has("lfo 1 1 0 0 0 0.55 0 0 K17"));
  EXPECT_TRUE(has("sub 6 HAT DECAY|0.95"));
  EXPECT_TRUE(has("lfo 6 2 6 0 0 0.35 0 0 HAT DECAY"));
  EXPECT_TRUE(has("mix 2 1 0 0.33 0 0.15 1 0"));
  EXPECT_TRUE(has("fx_slot 2 ensemble"));
  EXPECT_TRUE(has("fx 2 DEPTH|0.05"));
  EXPECT_TRUE(has("image_file sky at dusk.png"));
  EXPECT_TRUE(has("track_sample 9 my bell.wav"));
  EXPECT_TRUE(has("image_bands -1 1 2 3 4 5 6 7 8 0"));
  EXPECT_TRUE(has("song_mode 1 0 3"));
  EXPECT_TRUE(has("song 2 1 -1 0 0 0 0 0 0 0 0 15"));
  // Three song rows; the blank in LinesWithKey keeps song_mode out of the count.
  EXPECT_EQ(LinesWithKey(text, "song").size(), 3u);
  // Pattern 3, voice 0: the track, its steps in order, each followed by its locks.
  const std::string track[] = {
      "track 3 0 32 4",
      "step 3 0 0 1 127 1 60 0 4 -11",
      "lock 3 0 0 MODEL|0",
      "lock 3 0 0 DRIVE|65534",
      "step 3 0 5 0 60 100 4 100 1 0",
      "lock 3 0 5 WAVE|FOLD|12345",
      "step 3 0 31 1 60 100 4 100 1 11",
  };
  // The track line is found first, and the lines after it must match the list one by one. Steps
  // therefore stay in order, each with its locks straight after it. DRIVE|65534 is the full-scale
  // lock that ReadBackHoldsTheValues reads back as kLockFullScale.
  auto at = std::find(lines.begin(), lines.end(), track[0]);
  ASSERT_NE(at, lines.end());
  // at moves on once per expected line, so a missing or extra line shifts every later comparison.
  for (const std::string& line : track) EXPECT_EQ(*at++, line);
  // The kit's lanes; a lock beyond the sub-track's knobs writes no llock line.
  EXPECT_TRUE(has("track 0 6 16 2"));
  // A lane line names pattern, voice, lane and step, then carries a step line's fields without the
  // note: on, velocity, and the rest as for steps.
  EXPECT_TRUE(has("lane 0 6 0 0 1 110 4 100 1 0"));
  EXPECT_TRUE(has("lane 0 6 2 15 1 100 4 100 1 0"));
  // 62257 reads back unchanged into lanes[2][15].locks[1] in ReadBackHoldsTheValues.
  EXPECT_TRUE(has("llock 0 6 2 15 HAT DECAY|62257"));
  EXPECT_TRUE(has("lane 0 6 3 7 0 100 4 100 1 0"));
  EXPECT_TRUE(has("llock 0 6 3 7 CLAP DECAY|1"));
  EXPECT_TRUE(has("lane 0 6 11 63 1 100 4 100 1 0"));
  EXPECT_TRUE(has("track 7 4 16 0"));
  EXPECT_TRUE(has("step 15 9 63 1 0 100 4 100 1 0"));
  // The text must close with the end line.
  EXPECT_EQ(lines.back(), "end");
}

TEST(ProjectWriter, OnlyFilledTracksAndStepsAreWritten) {
  auto p = FreshProject();
  // Notes and velocities of steps that are off change nothing.
  p->track[2][3].steps[4].note = 12;
  p->track[2][3].steps[4].velocity = 5;
  // A lane's probability alone does not make a hit either. With nothing turned on, pattern 2's
  // track for voice 3 writes nothing.
  p->track[2][3].lanes[1][2].probability = 3;
  EXPECT_TRUE(LinesWithKey(SaveProjectText(*p), "track").empty());
  // An empty name still writes its line.
  CopyText(p->name, "");
  // Lines(...)[1] is the name line. An empty name still writes "name " with its separating blank.
  EXPECT_EQ(Lines(SaveProjectText(*p))[1], "name ");
  // A route to a knob index the voice does not have is written as @NONE.
  p->voice[2].lfo[0].dest = 24;
  // This uses the 200 + 12 * a + b form that ReadBackHoldsTheValues expects for a kit knob route,
  // here with 11 and 11, and it names nothing on this voice either.
  p->voice[2].lfo[1].dest = 200 + 12 * 11 + 11;
  const std::vector<std::string> lfo = LinesWithKey(SaveProjectText(*p), "lfo");
  // Each voice writes four lfo lines, so voice 2's routes 0 and 1 are entries 2 * 4 + 0 = 8 and 9.
  // All fields but the destination keep their defaults.
  EXPECT_EQ(lfo[8], "lfo 2 0 0 0 0 0.35 0 0 @NONE");
  EXPECT_EQ(lfo[9], "lfo 2 1 0 0 0 0.55 0 0 @NONE");
}

// Both the rich project and the fresh default project must give identical text after a save, a
// load and a second save.
TEST(ProjectFile, SaveLoadSaveGivesTheSameText) {
  auto rich = std::make_unique<ProjectState>();
  BuildRichProject(*rich);
  const auto [first, second] = SaveLoadSave(*rich);
  EXPECT_EQ(first, second);

  auto fresh = FreshProject();
  const auto [a, b] = SaveLoadSave(*fresh);
  EXPECT_EQ(a, b);
}

// Spot checks of the rebuilt record against BuildRichProject's values; each appears in a line that
// RichProjectLines checks.
TEST(ProjectFile, ReadBackHoldsTheValues) {
  auto p = std::make_unique<ProjectState>();
  BuildRichProject(*p);
  auto q = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(SaveProjectText(*p).c_str(), *q));
  EXPECT_STREQ(q->name, "NIGHT | DRIVE  ");
  EXPECT_FLOAT_EQ(q->bpm, 97.5f);
  EXPECT_STREQ(q->module_id[0], "tsynth");
  // Knob 4 is WAVE|FOLD, saved as "param 0 WAVE|FOLD|0.9".
  EXPECT_FLOAT_EQ(q->voice[0].values[4], 0.9f);
  EXPECT_EQ(q->voice[0].lfo[0].dest, 4);
  // Route 3 names DRIVE, and the full-scale DRIVE lock lands in locks[11] just below, so DRIVE is
  // knob 11 of this module.
  EXPECT_EQ(q->voice[0].lfo[3].dest, 11);
  // The route to HAT DECAY on kit voice 6 reads back in the 200 + 12 * a + b form.
  EXPECT_EQ(q->voice[6].lfo[2].dest, 200 + 12 * 2 + 1);
  EXPECT_EQ(q->track[3][0].steps[0].micro, -11);
  // The lock saved as DRIVE|65534 reads back as kLockFullScale.
  EXPECT_EQ(q->track[3][0].steps[0].locks[11], kLockFullScale);
  EXPECT_EQ(q->track[3][0].steps[5].locks[4], 12345);
  EXPECT_EQ(q->track[0][6].lanes[2][15].locks[1], 62257);
  EXPECT_EQ(q->mixer[2].mute, 1);
  EXPECT_STREQ(q->fx[2].id, "ensemble");
  // The -1 that opens the image_bands line survives reading.
  EXPECT_EQ(q->image_bands[0], -1);
  // In "song 2 1 -1 0 0 0 0 0 0 0 0 15", the row number and the repeat count come first. The ten
  // entries after them fill pattern[0] to pattern[9].
  EXPECT_EQ(q->song[2].pattern[9], 15);
}

TEST(ProjectReader, HeaderTable) {
  const struct {
    const char* text;
    bool loads;
  } cases[] = {
      {"FENTROLA 1\nname A\n", true},
      {"MIREDUNE 3\nname A\n", true},
      {"FENTROLA\nname A", true},
      {"FENTROLA 1\r\nname A\r\n", true},
      {"FENTROL\nname A\n", false},
      {"fentrola 1\nname A\n", false},
      {"\nFENTROLA 1\nname A\n", false},
      {"", false},
      {" FENTROLA 1\n", false},
  };
  // before holds a byte copy of the record taken just before each read, so a refused text can be
  // shown to have changed no byte.
  auto p = std::make_unique<ProjectState>();
  auto before = std::make_unique<ProjectState>();
  for (const auto& c : cases) {
    // Each case starts from the rich project and one kept mod line, so a refusal has real data to
    // leave alone.
    BuildRichProject(*p);
    KeptProjectLines().kept_mod_lines.assign(1, "mod kept");
    // The cast to void* lets memcpy take the record's bytes as plain memory.
    std::memcpy(static_cast<void*>(before.get()), p.get(), sizeof *p);
    // Accepted: two header words, an optional number after the word, and CRLF line ends. Refused:
    // a shortened word, lower case, and anything before the word on the first line.
    EXPECT_EQ(ReadProjectText(c.text, *p), c.loads) << c.text;
    if (c.loads) {
      EXPECT_STREQ(p->name, "A") << c.text;
    } else {
      // A refused text must leave both the record and the kept lines exactly as they were.
      EXPECT_EQ(std::memcmp(p.get(), before.get(), sizeof *p), 0) << c.text;
      EXPECT_EQ(KeptProjectLines().kept_mod_lines.size(), 1u);
    }
  }
  // A null text is refused as well.
  EXPECT_FALSE(ReadProjectText(nullptr, *p));
}

// The name read from the start of a text alone is the name the whole text
// loads with, and a text the reader refuses gives no name.
TEST(ProjectReader, TheNameFromTheStartIsTheNameTheTextLoadsWith) {
  const std::string long_name(40, 'N');
  const char* const texts[] = {
      "FENTROLA 1\nname MY SONG\nbpm 100\nend\n",
      "FENTROLA 1\r\nname   MY SONG  \r\nend\r\n",  // leading blanks go, trailing ones stay
      "FENTROLA 1\nname\nend\n",                      // an empty name
      "FENTROLA 1\nname A\nname B\nend\n",           // the last one counts
      "MIREDUNE 1\nbpm 90\nend\n",                    // none: the default
      "FENTROLA 1\nnamed X\nend\n",                   // another key
      "FENTROLA 1\nname LAST LINE",                     // no line end at all
      "fentrola 1\nname A\n",
      "\nFENTROLA 1\nname A\n",
      "",
  };
  auto p = std::make_unique<ProjectState>();
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Sentinel value; when the text is refused, the name is not compared.
    std::string name = "unchanged";
    // true marks the text as complete, so a last line without a line end still counts, as for
    // "name LAST LINE". The cut cases below pass false.
    const bool read = ProjectNameFromStart(text, true, name);
    // The start reader must refuse exactly the texts that the full reader refuses.
    EXPECT_EQ(read, ReadProjectText(text, *p));
    if (read) EXPECT_EQ(name, p->name);
  }
  std::string name;
  ASSERT_TRUE(ProjectNameFromStart("FENTROLA 1\nname " + long_name + "\n", true, name));
  // A name longer than the field is cut to its size minus the terminating NUL. With the 23 chars
  // seen in EnormousAndBinaryTextsLoadWithoutHarm, 40 'N' become 23.
  EXPECT_EQ(name, long_name.substr(0, sizeof(ProjectState::name) - 1));

  // A start cut inside a line does not read that line: its rest is unknown.
  const struct {
    const char* start;
    const char* name;
  } cut[] = {
      {"FENTROLA 1\nname MY SONG\nbpm 1", "MY SONG"},
      {"FENTROLA 1\nname MY SO", kDefaultProjectName},
      {"FENTROLA 1\nname A\nname B", "A"},
      {"FENTROLA", kDefaultProjectName},
  };
  for (const auto& c : cut) {
    // With false, the last unterminated line is not read. "name MY SO" gives the default name, and
    // in "name A\nname B" the second line is ignored, so A stays.
    ASSERT_TRUE(ProjectNameFromStart(c.start, false, name)) << c.start;
    EXPECT_EQ(name, c.name) << c.start;
  }
}

// Every \n gains a \r before it. Loading that and saving again must give the LF text, so no \r
// ends up inside a stored value.
TEST(ProjectReader, CarriageReturnsLoadLikeLineFeeds) {
  auto p = std::make_unique<ProjectState>();
  BuildRichProject(*p);
  const std::string text = SaveProjectText(*p);
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  auto q = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(crlf.c_str(), *q));
  EXPECT_EQ(SaveProjectText(*q), text);
}

// One line read into a fresh project, one value checked.
struct ClampCase {
  const char* line;
  // Captureless lambdas convert to this plain function pointer, which picks the field a case
  // checks.
  float (*value)(const ProjectState&);
  float expected;
};

TEST(ProjectReader, ValuesAreHeldToTheirRangesAndNeverNonFinite) {
  RegisterProjectTestModules();
  // Finite values beyond a range are pulled to its nearest end (bpm 5 becomes 20, bpm 400 becomes
  // 300). nan, inf and 1e39, which overflows a float to infinity, fall back to the field's default
  // (bpm 120, master 0.8). Short lines leave the fields they lack at their defaults.
  const ClampCase cases[] = {
      {"bpm 1e39", [](const ProjectState& p) { return p.bpm; }, 120.0f},
      {"bpm nan", [](const ProjectState& p) { return p.bpm; }, 120.0f},
      {"bpm 5", [](const ProjectState& p) { return p.bpm; }, 20.0f},
      {"bpm 400", [](const ProjectState& p) { return p.bpm; }, 300.0f},
      {"bpm 133.5", [](const ProjectState& p) { return p.bpm; }, 133.5f},
      {"swing 0.2", [](const ProjectState& p) { return p.swing; }, 0.5f},
      {"swing 0.9", [](const ProjectState& p) { return p.swing; }, 0.75f},
      {"swing inf", [](const ProjectState& p) { return p.swing; }, 0.5f},
      {"master -1", [](const ProjectState& p) { return p.master; }, 0.0f},
      {"master 1e39", [](const ProjectState& p) { return p.master; }, 0.8f},
      {"returns 2 nan -1", [](const ProjectState& p) { return p.returns[0]; }, 1.0f},
      {"returns 2 nan -1", [](const ProjectState& p) { return p.returns[1]; }, 0.7f},
      {"returns 0.1 0.2 -1", [](const ProjectState& p) { return p.returns[2]; }, 0.0f},
      {"mix 3 1e39 2 -1 0.5 nan 0 0", [](const ProjectState& p) { return p.mixer[3].level; }, 0.75f},
      {"mix 3 1e39 2 -1 0.5 0.2 0 0", [](const ProjectState& p) { return p.mixer[3].pan; }, 1.0f},
      {"mix 3 1e39 2 -1 0.5 0.2 0 0", [](const ProjectState& p) { return p.mixer[3].send[0]; }, 0.0f},
      {"mix 3 0.5 0.5", [](const ProjectState& p) { return p.mixer[3].send[2]; }, 0.15f},
      {"mix 3 0.5 0.5 0 0 0 257 3", [](const ProjectState& p) { return float(p.mixer[3].mute); }, 1.0f},
      {"param 3 DRIVE|1.7", [](const ProjectState& p) { return p.voice[3].values[FindParam(p, 3, "DRIVE")]; }, 1.0f},
      {"param 3 DRIVE|-2", [](const ProjectState& p) { return p.voice[3].values[FindParam(p, 3, "DRIVE")]; }, 0.0f},
      {"param 3 SUSTAIN|nan", [](const ProjectState& p) { return p.voice[3].values[FindParam(p, 3, "SUSTAIN")]; }, 0.7f},
      {"param 3 SUSTAIN|1e39", [](const ProjectState& p) { return p.voice[3].values[FindParam(p, 3, "SUSTAIN")]; }, 0.7f},
      {"param 3 SUSTAIN|0.25", [](const ProjectState& p) { return p.voice[3].values[FindParam(p, 3, "SUSTAIN")]; }, 0.25f},
      {"param 12 DRIVE|0.5", [](const ProjectState& p) { return p.voice[9].values[FindParam(p, 9, "DRIVE")]; }, 0.0f},
      {"fx 1 FEEDBACK|nan", [](const ProjectState& p) { return p.fx[1].params[1]; }, 0.45f},
      {"fx 1 FEEDBACK|3", [](const ProjectState& p) { return p.fx[1].params[1]; }, 1.0f},
      {"delay 0.1 nan 2", [](const ProjectState& p) { return p.fx[1].params[0]; }, 0.1f},
      {"delay 0.1 1e39 2", [](const ProjectState& p) { return p.fx[1].params[1]; }, 0.45f},
      {"delay 0.1 0.2 -2", [](const ProjectState& p) { return p.fx[1].params[2]; }, 0.0f},
      {"reverb 0.9", [](const ProjectState& p) { return p.fx[2].params[0]; }, 0.9f},
      {"marbles DEJA VU|inf", [](const ProjectState& p) { return p.marbles[6]; }, 0.5f},
      {"marbles DEJA VU|7", [](const ProjectState& p) { return p.marbles[6]; }, 1.0f},
      {"image SMOOTHING|1e39", [](const ProjectState& p) { return p.image[2]; }, 0.25f},
      {"image SMOOTHING|-1", [](const ProjectState& p) { return p.image[2]; }, 0.0f},
      {"lfo 0 1 40 2 3 1e39 -5 2 @PITCH", [](const ProjectState& p) { return float(p.voice[0].lfo[1].source); }, 33.0f},
      {"lfo 0 1 40 2 3 1e39 -5 2 @PITCH", [](const ProjectState& p) { return p.voice[0].lfo[1].rate; }, 0.55f},
      {"lfo 0 1 40 2 3 1e39 -5 2 @PITCH", [](const ProjectState& p) { return p.voice[0].lfo[1].depth; }, -1.0f},
      {"lfo 0 1 40 2 3 1e39 -5 2 @PITCH", [](const ProjectState& p) { return p.voice[0].lfo[1].phase; }, 1.0f},
      {"lfo 0 1 40 2 3 1e39 -5 2 @PITCH", [](const ProjectState& p) { return float(p.voice[0].lfo[1].dest); }, 100.0f},
      {"lfo 0 1 4 2 3 0.1 0.2 0.3 NOSUCH", [](const ProjectState& p) { return float(p.voice[0].lfo[1].dest); }, -1.0f},
      {"lfo 0 1 4 2 3 0.1 0.2 0.3 @NONE", [](const ProjectState& p) { return float(p.voice[0].lfo[1].dest); }, -1.0f},
      {"lfo 0 1 4 2 3 0.1 0.2 0.3 DRIVE", [](const ProjectState& p) { return float(p.voice[0].lfo[1].dest - FindParam(p, 0, "DRIVE")); }, 0.0f},
      {"lfo 0 1 4 2 3 nan 0.2 0.3 DRIVE", [](const ProjectState& p) { return float(p.voice[0].lfo[1].source); }, 0.0f},
      {"lfo 0 1 4 2 3 0.1 0.2", [](const ProjectState& p) { return float(p.voice[0].lfo[1].source); }, 0.0f},
      {"scale 2 14 -3 5", [](const ProjectState& p) { return float(p.scale[2].root); }, 11.0f},
      {"scale 2 14 -3 5", [](const ProjectState& p) { return float(p.scale[2].snap_notes); }, 1.0f},
      {"scale 2 14 -3 5", [](const ProjectState& p) { return float(p.scale[2].snap_mod); }, 0.0f},
      {"song_mode 1 0 99", [](const ProjectState& p) { return float(p.song_length); }, 64.0f},
      {"song_mode 1 0 99", [](const ProjectState& p) { return float(p.song_loop); }, 0.0f},
      {"song_mode 1", [](const ProjectState& p) { return float(p.song_loop); }, 1.0f},
      {"song 70 2 3", [](const ProjectState& p) { return float(p.song[6].repeats); }, 4.0f},
      {"song 5 99 -3 22", [](const ProjectState& p) { return float(p.song[5].repeats); }, 16.0f},
      {"song 5 99 -3 22", [](const ProjectState& p) { return float(p.song[5].pattern[0]); }, -1.0f},
      {"song 5 99 -3 22", [](const ProjectState& p) { return float(p.song[5].pattern[1]); }, 15.0f},
      {"song 5", [](const ProjectState& p) { return float(p.song[5].repeats); }, 4.0f},
      {"track 2 3 0 9", [](const ProjectState& p) { return float(p.track[2][3].length); }, 1.0f},
      {"track 2 3 0 9", [](const ProjectState& p) { return float(p.track[2][3].rate); }, 4.0f},
      {"track 2 3 99999999999999999999999 -99999999999999999999", [](const ProjectState& p) { return float(p.track[2][3].length); }, 64.0f},
      {"track 2 3 99999999999999999999999 -99999999999999999999", [](const ProjectState& p) { return float(p.track[2][3].rate); }, 0.0f},
      {"step 0 0 5 1 200 0 4 300 9 -40", [](const ProjectState& p) { return float(p.track[0][0].steps[5].note); }, 127.0f},
      {"step 0 0 5 1 200 0 4 300 9 -40", [](const ProjectState& p) { return float(p.track[0][0].steps[5].velocity); }, 1.0f},
      {"step 0 0 5 1 200 0 4 300 9 -40", [](const ProjectState& p) { return float(p.track[0][0].steps[5].probability); }, 100.0f},
      {"step 0 0 5 1 200 0 4 300 9 -40", [](const ProjectState& p) { return float(p.track[0][0].steps[5].ratchet); }, 4.0f},
      {"step 0 0 5 1 200 0 4 300 9 -40", [](const ProjectState& p) { return float(p.track[0][0].steps[5].micro); }, -11.0f},
      {"step 0 0 5 1 60 100 4 100 1", [](const ProjectState& p) { return float(p.track[0][0].steps[5].on); }, 0.0f},
      {"step 16 0 5 1 60 100 4 100 1 0", [](const ProjectState& p) { return float(p.track[0][0].steps[5].on); }, 0.0f},
      {"lock 0 0 5 DRIVE|70000", [](const ProjectState& p) { return float(p.track[0][0].steps[5].locks[FindParam(p, 0, "DRIVE")]); }, 65534.0f},
      {"lock 0 0 5 DRIVE|-4", [](const ProjectState& p) { return float(p.track[0][0].steps[5].locks[FindParam(p, 0, "DRIVE")]); }, 0.0f},
      {"lock 0 0 5 DRIVE|nan", [](const ProjectState& p) { return float(p.track[0][0].steps[5].locks[FindParam(p, 0, "DRIVE")]); }, 0.0f},
      {"lane 1 2 3 4 9 0 4 100 1 0", [](const ProjectState& p) { return float(p.track[1][2].lanes[3][4].on); }, 1.0f},
      {"lane 1 2 3 4 9 0 4 100 1 0", [](const ProjectState& p) { return float(p.track[1][2].lanes[3][4].velocity); }, 1.0f},
      {"image_bands -5 1 2 3 4 5 6 7 8 20", [](const ProjectState& p) { return float(p.image_bands[0]); }, -1.0f},
      {"image_bands -5 1 2 3 4 5 6 7 8 20", [](const ProjectState& p) { return float(p.image_bands[9]); }, 9.0f},
      {"image_bands 3 x 5", [](const ProjectState& p) { return float(p.image_bands[2]); }, 2.0f},
  };
  auto p = std::make_unique<ProjectState>();
  // Some results: lfo source 40 clamps to 33 and depth -5 to -1, and both an unknown route name
  // and @NONE give dest -1. Step note 200 becomes 127 and micro -40 becomes -11, while a step line
  // one field short leaves the step off.
  for (const ClampCase& c : cases) {
    // p is reused across cases, so every load must start from defaults: "swing inf" expects 0.5
    // right after "swing 0.9" was clamped to 0.75.
    ASSERT_TRUE(ReadProjectText(Text(std::string(c.line) + "\n").c_str(), *p));
    EXPECT_EQ(c.value(*p), c.expected) << c.line;
  }
}

TEST(ProjectReader, FileNamesArePlainNamesInsideTheirFolders) {
  const struct {
    const char* line;
    const char* image;
    const char* sample9;
  } cases[] = {
      {"image_file horizon.png", "horizon.png", ""},
      // Blanks after the one that parts the key from the name are the name's.
      {"image_file   spaced name.png", "  spaced name.png", ""},
      {"image_file  ../secret.png", "", ""},
      {"image_file ../secret.png", "", ""},
      {"image_file /etc/passwd", "", ""},
      {"image_file sub\\x.png", "", ""},
      {"image_file ..", "", ""},
      {"image_file .", "", ""},
      {"image_file ...png", "...png", ""},
      {"track_sample 9 bell.wav", "", "bell.wav"},
      {"track_sample 9 ../../bell.wav", "", ""},
      {"track_sample 10 bell.wav", "", ""},
      {"sample_file 1 pad.wav", "", "pad.wav"},
      {"sample_file 1 a/pad.wav", "", ""},
  };
  // p is reused, so a refused name must leave the field empty rather than holding the previous
  // case's name. Only one blank separates key and name; every later blank belongs to the name.
  auto p = std::make_unique<ProjectState>();
  for (const auto& c : cases) {
    ASSERT_TRUE(ReadProjectText(Text(std::string(c.line) + "\n").c_str(), *p));
    // A name holding a slash or backslash is refused, as are the names . and .. on their own;
    // ...png is an ordinary name.
    EXPECT_STREQ(p->image_file, c.image) << c.line;
    // track_sample 9 and sample_file 1 both land in track_sample[9]; voice 10 is out of range.
    EXPECT_STREQ(p->track_sample[9], c.sample9) << c.line;
  }
  // Long names are cut to the field; a cut never ends in a carriage return.
  ASSERT_TRUE(ReadProjectText(Text("name " + std::string(22, 'N') + "\rX\n").c_str(), *p));
  // With 22 'N', the \r would be the field's 23rd and last stored char, so the cut stops before
  // it; the X after it is lost with the rest of the line.
  EXPECT_EQ(std::string(p->name), std::string(22, 'N'));
}

TEST(ProjectReader, EnormousAndBinaryTextsLoadWithoutHarm) {
  // A 1 MiB name, then 20000 repeats of two valid lines and three control bytes, then a file name
  // of 5004 chars.
  std::string text = "FENTROLA 1\nname " + std::string(1 << 20, 'Z') + "\n";
  for (int i = 0; i < 20000; ++i) text += "bpm 99\nsong 3 2 1\n\x01\x02\xff\n";
  text += "image_file " + std::string(5000, 'a') + ".png\n";
  auto p = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(text.c_str(), *p));
  // Only the first 23 chars of the huge name are stored.
  EXPECT_EQ(std::string(p->name), std::string(23, 'Z'));
  // The last bpm line counts, even after thousands of unreadable lines.
  EXPECT_EQ(p->bpm, 99.0f);
  // The image file name is cut to 63 chars, losing its .png.
  EXPECT_EQ(std::string(p->image_file), std::string(63, 'a'));
  std::string binary = "FENTROLA 1\n";
  // 1 + (i * 7919) % 255 lies in 1 to 255, so no byte is 0 and c_str hands all 4096 bytes to the
  // reader.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(1 + (i * 7919) % 255);
  ASSERT_TRUE(ReadProjectText(binary.c_str(), *p));
  // No name line survives among the bytes, so the default name stays.
  EXPECT_STREQ(p->name, "UNTITLED");
}

TEST(ProjectReader, KitStepsOfOlderFilesBecomeLaneHits) {
  RegisterProjectTestModules();
  const std::string base = "engine 6 tkit\n";
  auto p = std::make_unique<ProjectState>();
  // A step line on a kit voice is turned into lane hits. Note 5 turns on lanes 0 and 2 at step 3
  // with the step's velocity 90, and the main step stays off.
  ASSERT_TRUE(ReadProjectText(Text(base + "step 0 6 3 1 5 90 4 100 1 0\n").c_str(), *p));
  for (int lane = 0; lane < kLaneCount; ++lane) {
    EXPECT_EQ(p->track[0][6].lanes[lane][3].on, lane == 0 || lane == 2 ? 1 : 0) << lane;
  }
  EXPECT_EQ(p->track[0][6].lanes[2][3].velocity, 90);
  EXPECT_EQ(p->track[0][6].steps[3].on, 0);
  // Note 60 turns on lanes 2 and 3 of the first four instead.
  ASSERT_TRUE(ReadProjectText(Text(base + "step 0 6 3 1 60 90 4 100 1 0\n").c_str(), *p));
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(p->track[0][6].lanes[lane][3].on, lane >= 2) << lane;
  // A step that is off turns no lane on, whatever its note. p is reused, so this also shows that
  // earlier hits do not linger.
  ASSERT_TRUE(ReadProjectText(Text(base + "step 0 6 3 0 255 90 4 100 1 0\n").c_str(), *p));
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(p->track[0][6].lanes[lane][3].on, 0);
}

TEST(ProjectFile, MainStepsLeftOnAKitVoiceDoNotComeBackAsDrumHits) {
  RegisterProjectTestModules();
  auto p = FreshProject();
  SetTestModule(*p, 6, "tkit");
  p->track[0][6].steps[2].on = 1;  // left over from a melodic module
  p->track[0][6].steps[2].note = 63;
  const auto [first, second] = SaveLoadSave(*p);
  EXPECT_EQ(first, second);
  // The leftover step writes neither a step line nor a track line for the kit voice.
  EXPECT_TRUE(LinesWithKey(first, "step").empty());
  EXPECT_TRUE(LinesWithKey(first, "track").empty());
  auto q = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(first.c_str(), *q));
  // No lane hit at step 2 after reading, though step 2 was on before saving.
  for (int lane = 0; lane < kLaneCount; ++lane) EXPECT_EQ(q->track[0][6].lanes[lane][2].on, 0);
}

TEST(ProjectReader, LocksFollowTheirSteps) {
  RegisterProjectTestModules();
  auto p = std::make_unique<ProjectState>();
  // A "step" line clears the main step's locks; a "lane" line keeps the lane's.
  ASSERT_TRUE(ReadProjectText(Text("engine 6 tkit\n"
                                   "lock 0 6 4 HAT DECAY|777\n"
                                   "lane 0 6 2 4 1 90 4 100 1 0\n"
                                   "llock 0 6 1 4 HAT DECAY|5\n"
                                   "llock 0 6 3 4 CLAP DECAY|9\n"
                                   "lock 0 0 4 DRIVE|11\n"
                                   "step 0 0 4 1 60 100 4 100 1 0\n"
                                   "lock 0 0 5 DRIVE|12\n")
                                  .c_str(),
                              *p));
  // A lock line naming HAT DECAY on kit voice 6 goes to lane 2, which owns that knob, and the
  // later lane line keeps it.
  EXPECT_EQ(p->track[0][6].lanes[2][4].locks[1], 777);
  EXPECT_EQ(p->track[0][6].lanes[2][4].on, 1);
  EXPECT_EQ(p->track[0][6].lanes[1][4].locks[1], kLockNone);  // another lane's name
  // CLAP DECAY is knob 0 of lane 3.
  EXPECT_EQ(p->track[0][6].lanes[3][4].locks[0], 9);
  const int drive = FindParam(*p, 0, "DRIVE");
  // The DRIVE lock on step 4 came before its step line and was cleared by it. The lock on step 5
  // has no step line after it and stays.
  EXPECT_EQ(p->track[0][0].steps[4].locks[drive], kLockNone);
  EXPECT_EQ(p->track[0][0].steps[5].locks[drive], 12);
  // A "param" line naming a kit knob sets the kit value.
  ASSERT_TRUE(ReadProjectText(Text("engine 6 tkit\nparam 6 SD TONE|0.125\n").c_str(), *p));
  // SD TONE is sub knob 0 of lane 1.
  EXPECT_EQ(p->voice[6].sub_values[1][0], 0.125f);
  // Lines before a voice's "engine" line are overwritten by its defaults.
  ASSERT_TRUE(ReadProjectText(Text("param 6 LEVEL|0.1\nengine 6 tkit\n").c_str(), *p));
  EXPECT_FLOAT_EQ(p->voice[6].values[0], 0.8f);
}

TEST(ProjectReader, OlderRouteSourceElevenFollowsTheImageBands) {
  auto p = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(Text("image_bands 0 1 2 3 -1 5 6 4 8 4\n"
                                   "lfo 4 0 11 0 0 0.3 0.5 0 @PITCH\n"
                                   "lfo 1 2 11 0 0 0.3 0.5 0 @PITCH\n")
                                  .c_str(),
                              *p));
  // Route source 11 is converted using the image_bands line: with this band list, voice 4 gets 23
  // and voice 1 gets 17.
  EXPECT_EQ(p->voice[4].lfo[0].source, 23);
  EXPECT_EQ(p->voice[1].lfo[2].source, 17);
  ASSERT_TRUE(ReadProjectText(Text("image_bands -1 -1 -1 -1 -1 -1 -1 -1 -1 -1\n"
                                   "lfo 4 0 11 0 0 0.3 0.5 0 @PITCH\n")
                                  .c_str(),
                              *p));
  // With every band at -1, the same line on voice 4 gets 20, so the result depends on the bands
  // and not on the voice alone.
  EXPECT_EQ(p->voice[4].lfo[0].source, 20);
}

TEST(ProjectReader, OlderEffectLinesFillTheirSlot) {
  auto p = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(Text("fx_slot 0 shift\nclouds 0.1 0.2 0.3\nfx_slot 2 clouds\n"
                                   "fx_slot 1 nosuch\nfx 2 MODE|1\n")
                                  .c_str(),
                              *p));
  // Slot 0 ends up as clouds, and the bare clouds line filled its first three knobs. Knob 3 keeps
  // the clouds default 0.6.
  EXPECT_STREQ(p->fx[0].id, "clouds");
  EXPECT_FLOAT_EQ(p->fx[0].params[2], 0.3f);
  EXPECT_FLOAT_EQ(p->fx[0].params[3], 0.6f);
  // fx_slot 1 nosuch leaves slot 1 with its default delay.
  EXPECT_STREQ(p->fx[1].id, "delay");
  EXPECT_STREQ(p->fx[2].id, "clouds");
  // MODE is the tenth clouds knob in the fresh text's order, so fx 2 MODE|1 sets params[9].
  EXPECT_EQ(p->fx[2].params[9], 1.0f);
}

TEST(ProjectFile, AMissingModuleKeepsItsLinesThroughEverySave) {
  const std::string id = "ghostsynth-of-the-north";  // longer than a registry id
  const std::string voice_lines =
      "param 3 CUTOFF|0.25\n"
      "sub 3 KICK|0.5\n"
      "lfo 3 0 1 0 0 0.5 0.5 0 CUTOFF\n"
      "lock 0 3 2 CUTOFF|300\n"
      "llock 0 3 1 2 KICK|5\n";
  // Every voice-3 line names knobs that cannot be looked up, since no module with this id is
  // registered.
  const std::string text = Text("engine 3 " + id + "\n" + voice_lines +
                                "track 0 3 16 2\nstep 0 3 2 1 64 100 4 100 1 0\n");
  auto p = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(text.c_str(), *p));
  // The voice is flagged as running a module that is not installed.
  EXPECT_TRUE(VoiceIsMissingPlugin(*p, 3));
  // The record keeps only 15 chars of the id, yet the save below writes it whole.
  EXPECT_EQ(std::string(p->module_id[3]), id.substr(0, 15));
  // The registry size is taken before the saves and loads and compared at the end; handling a
  // missing module must not add an entry.
  const size_t registry_size = List().size();
  std::string saved = SaveProjectText(*p);
  EXPECT_NE(saved.find("engine 3 " + id + "\n"), std::string::npos);
  // The kept lines come after the tracks, just before "end".
  EXPECT_NE(saved.find("step 0 3 2 1 64 100 4 100 1 0\n" + voice_lines + "end\n"),
            std::string::npos);
  // Three more rounds of load and save. Each must reproduce the text exactly, so kept lines are
  // neither lost nor doubled.
  for (int round = 0; round < 3; ++round) {
    auto q = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(saved.c_str(), *q));
    const std::string again = SaveProjectText(*q);
    EXPECT_EQ(again, saved) << round;
    saved = again;
  }
  EXPECT_EQ(List().size(), registry_size);
}

// A later engine line for the same voice replaces the module: the locks and
// kept lines read before it went with the old one, and what loaded saves
// and loads back the same.
TEST(ProjectFile, ASecondEngineLineDropsTheEarlierModulesLocks) {
  RegisterProjectTestModules();
  // The locks sit on steps that are off: such a step is written only for
  // its locks.
  const struct {
    const char* what;
    std::string text;
    const char* gone;  // the line that must not be saved
  } cases[] = {
      {"installed then missing",
       Text("engine 2 tsynth\ntrack 0 2 16 2\nstep 0 2 1 1 60 100 4 100 1 0\n"
            "lock 0 2 5 TIMBRE|500\nengine 2 not-installed\n"),
       "step 0 2 5 "},
      {"kit lanes then missing",
       Text("engine 6 tkit\ntrack 0 6 16 2\nlane 0 6 0 3 1 100 4 100 1 0\n"
            "llock 0 6 0 5 BD TONE|700\nengine 6 not-installed\n"),
       "lane 0 6 0 5 "},
      {"missing then installed",
       Text("engine 2 not-installed\nlock 0 2 5 CUTOFF|500\n"
            "engine 2 tsynth\ntrack 0 2 16 2\nstep 0 2 1 1 60 100 4 100 1 0\n"),
       "CUTOFF"},
  };
  // Each case reads and saves, checks that the dropped line is absent, then checks that the saved
  // text loads and saves back unchanged.
  for (const auto& c : cases) {
    auto p = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(c.text.c_str(), *p)) << c.what;
    const std::string first = SaveProjectText(*p);
    // In the third case the searched text is a knob name, so no line of the save may hold CUTOFF
    // at all, kept lines included.
    EXPECT_EQ(first.find(c.gone), std::string::npos) << c.what << "\n" << first;
    auto q = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(first.c_str(), *q)) << c.what;
    EXPECT_EQ(SaveProjectText(*q), first) << c.what;
  }
}

TEST(ProjectFile, ModulationLinesOfAnotherPlugInAreKept) {
  // Lines for a plug-in that is not loaded: a mod line, modp lines before and after it, and a modp
  // line with no bar. All must come back verbatim and in order.
  const std::string mod_lines = "modp EARLY|0.5\nmod othermod\nmodp RATE|0.25\nmodp broken\n";
  auto p = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(Text(mod_lines).c_str(), *p));
  const std::string saved = SaveProjectText(*p);
  // The kept lines sit together just before end.
  EXPECT_NE(saved.find(mod_lines + "end\n"), std::string::npos);
  auto q = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(saved.c_str(), *q));
  EXPECT_EQ(SaveProjectText(*q), saved);
}

// A modulation plug-in with two sections, the second wider than a project holds.
class TestModPlugin : public PluginExtension {
 public:
  const char* Name() override { return "TESTMOD"; }
  const char* Subtitle() override { return ""; }
  const char* Help() override { return ""; }
  uint32_t AccentColour() override { return 0; }
  fent::PageStyle PageStyle() override { return fent::PageStyle{{0, 0, 0, 0, 0}, 0, 2}; }
  int32_t OutputCount() override { return 1; }
  const char* OutputName(int32_t) override { return "OUT"; }
  int32_t SectionCount() override { return 9; }
  const char* SectionName(int32_t) override { return "S"; }
  // Only section 1 is wide, with 20 knobs against 2 for every other section.
  int32_t SectionParamCount(int32_t s) override { return s == 1 ? 20 : 2; }
  const ParamDesc* SectionParams(int32_t s) override { return s == 1 ? wide_ : narrow_; }
  void Start() override {}
  void Process(const float*, const ModPluginInputs*, float*, int32_t) override {}
  void ParamChanged(int32_t, int32_t, const float*, float) override {}
  void DrawSection(Painter&, const float*, const float*, int32_t, int32_t, float, float, float,
                   float) override {}
  bool DrawIcon(Painter&, uint32_t, float, float, float) override { return false; }

 private:
  ParamDesc narrow_[2] = {{"RATE", "RATE", kParamPercent, 0.3f, 0, nullptr},
                          {"AMOUNT", "AMT", kParamPercent, 0.6f, 0, nullptr}};
  // Value-initialised: all 20 rows have null names, a zero default and no labels.
  ParamDesc wide_[20] = {};
};

TEST(ProjectFile, TheLoadedModulationPlugInKeepsItsValuesByName) {
  TestModPlugin plugin;
  // From here on, the reader and writer treat "testmod" as this plug-in. The override is global,
  // so it is cleared at the end of the test.
  OverrideProjectModPlugin(&plugin, "testmod");
  auto p = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(Text("mod testmod\nmodp RATE|0.9\nmodp AMOUNT|nan\n").c_str(), *p));
  EXPECT_FLOAT_EQ(p->mod_values[0][0], 0.9f);
  // AMOUNT|nan keeps the plug-in's default 0.6.
  EXPECT_FLOAT_EQ(p->mod_values[0][1], 0.6f);
  // Section 7 also has a RATE knob, so the one modp line sets it too.
  EXPECT_FLOAT_EQ(p->mod_values[7][0], 0.9f);  // the same names in every section
  EXPECT_EQ(p->mod_values[8 - 1][17], 0.0f);
  const std::string saved = SaveProjectText(*p);
  // Exactly one mod line, naming the plug-in's id.
  EXPECT_EQ(LinesWithKey(saved, "mod"), std::vector<std::string>{"mod testmod"});
  // 7 sections of 2 and one of 18 (of 20); the ninth section is not stored.
  EXPECT_EQ(LinesWithKey(saved, "modp").size(), 7u * 2u + 18u);
  auto q = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(saved.c_str(), *q));
  EXPECT_EQ(SaveProjectText(*q), saved);
  // After a reset, section 2's AMOUNT holds the plug-in default 0.6.
  ResetProjectData(*q);
  EXPECT_FLOAT_EQ(q->mod_values[2][1], 0.6f);
  ClearProjectModPluginOverride();
}

// A knob name, a route destination, a module id or the modulation
// plug-in's id with a blank more at an end (a file edited by hand, or
// another tool's) is read as meant, and the next save writes it as this
// program does; a blank inside an id is kept. Each text is loaded and saved.
TEST(ProjectFile, BlanksAtTheEndsOfNamesAndIdsAreIgnored) {
  RegisterProjectTestModules();
  TestModPlugin plugin;
  OverrideProjectModPlugin(&plugin, "testmod");
  // Every case loads with tsynth on voice 0 and tkit on voice 3, so its knob names resolve.
  const std::string modules = "engine 0 tsynth\nengine 3 tkit\n";
  const struct {
    const char* what;
    std::string lines;
    std::vector<std::string> saved;  // each a whole line of the saved text
  } cases[] = {
      {"a knob name after two blanks", "param 0  HARMONICS|0.9\n", {"param 0 HARMONICS|0.9"}},
      {"a knob name after three blanks", "param 0   HARMONICS|0.9\n", {"param 0 HARMONICS|0.9"}},
      {"a knob name after two blanks and a TAB", "param 0  \tTIMBRE|0.8\n", {"param 0 TIMBRE|0.8"}},
      {"a knob name with a blank before its bar", "param 0 TIMBRE  |0.8\n", {"param 0 TIMBRE|0.8"}},
      {"a kit knob named on a param line", "param 3  SD SNAPPY|0.7\n", {"sub 3 SD SNAPPY|0.7"}},
      {"a kit knob", "sub 3 \tBD TONE |0.6\n", {"sub 3 BD TONE|0.6"}},
      {"an effect knob", "fx 0  SIZE|0.9\n", {"fx 0 SIZE|0.9"}},
      {"a marbles knob", "marbles  DEJA VU |0.25\n", {"marbles DEJA VU|0.25"}},
      {"an image-scanner knob", "image  SMOOTHING|0.75\n", {"image SMOOTHING|0.75"}},
      {"a route to the pitch", "lfo 0 0 0 0 0 0.35 0 0  @PITCH\n", {"lfo 0 0 0 0 0 0.35 0 0 @PITCH"}},
      {"a route after three blanks", "lfo 0 0 0 0 0 0.35 0 0   @PITCH\n", {"lfo 0 0 0 0 0 0.35 0 0 @PITCH"}},
      {"a route after two blanks and a TAB", "lfo 0 1 2 0 0 0.5 0.4 0  \tMORPH\n",
       {"lfo 0 1 2 0 0 0.5 0.4 0 MORPH"}},
      {"a route to a knob, blanks at both ends", "lfo 0 1 2 0 0 0.5 0.4 0  MORPH \n",
       {"lfo 0 1 2 0 0 0.5 0.4 0 MORPH"}},
      {"a route to a kit knob", "lfo 3 2 0 0 0 0.35 0.3 0 HAT DECAY \n", {"lfo 3 2 0 0 0 0.35 0.3 0 HAT DECAY"}},
      {"a step's lock", "step 0 0 4 1 60 100 4 100 1 0\nlock 0 0 4  TIMBRE|1000\n",
       {"step 0 0 4 1 60 100 4 100 1 0", "lock 0 0 4 TIMBRE|1000"}},
      {"a kit lane's lock", "lane 0 3 1 2 1 100 4 100 1 0\nllock 0 3 1 2  SD TONE |2000\n",
       {"lane 0 3 1 2 1 100 4 100 1 0", "llock 0 3 1 2 SD TONE|2000"}},
      {"a kit knob locked on a lock line", "lock 0 3 5 HAT TONE |3000\n",
       {"lane 0 3 2 5 0 100 4 100 1 0", "llock 0 3 2 5 HAT TONE|3000"}},
      {"a module id with a blank after it", "engine 8 tsynth \nparam 8 HARMONICS|0.9\n",
       {"engine 8 tsynth", "param 8 HARMONICS|0.9"}},
      {"a module id after two blanks", "engine 8  tsynth\nparam 8 MORPH|0.1\n", {"engine 8 tsynth", "param 8 MORPH|0.1"}},
      {"a module id after three blanks", "engine 8   tsynth\nparam 8 MORPH|0.1\n",
       {"engine 8 tsynth", "param 8 MORPH|0.1"}},
      {"a module id after two blanks and a TAB", "engine 8  \ttsynth\nparam 8 MORPH|0.1\n",
       {"engine 8 tsynth", "param 8 MORPH|0.1"}},
      {"a module not installed, its id holding a blank", "engine 5  gone plug \nparam 5 CUTOFF|0.3\n",
       {"engine 5 gone plug", "param 5 CUTOFF|0.3"}},
      {"the modulation plug-in's id", "mod  testmod \nmodp  RATE|0.9\n", {"mod testmod", "modp RATE|0.9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(Text(modules + c.lines).c_str(), *p));
    const std::string saved = SaveProjectText(*p);
    const std::vector<std::string> lines = Lines(saved);
    // Each expected line must appear whole in the save.
    for (const std::string& line : c.saved) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\nin\n" << saved;
    }
    // No line with its extra blank is kept aside to be written back as read.
    for (const std::string& line : Lines(c.lines)) {
      // Lines already in their saved form are skipped. Every other line that was read must be
      // absent, showing the loose form was parsed rather than kept aside.
      if (std::find(c.saved.begin(), c.saved.end(), line) != c.saved.end()) continue;
      EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
  }
  ClearProjectModPluginOverride();
}

// A plug-in whose knobs carry no names (null and empty): its knob lines must
// still read back, under stable stand-in names.
class NamelessKnobs : public Engine {
 public:
  const char* Name() override { return "NAMELESS"; }
  const char* Subtitle() override { return ""; }
  const char* Description() override { return ""; }
  EngineIdentity Identity() override { return {0x808080, "nameless"}; }
  const char* Help() override { return nullptr; }
  int ParamCount() override { return 3; }
  const ParamDesc* Params() override { return params_; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float*, float* left, float* right, int frames, float) override {
    // Silence: both channels are zeroed for every frame.
    for (int i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
  }
  std::string DisplayText(const float*) override { return ""; }

 private:
  // One knob with null names, one with empty names and one named DEPTH, all percent knobs with a
  // 0.5 default.
  ParamDesc params_[3] = {{nullptr, nullptr, kParamPercent, 0.5f, 0, nullptr},
                          {"", "", kParamPercent, 0.5f, 0, nullptr},
                          {"DEPTH", "DPT", kParamPercent, 0.5f, 0, nullptr}};
};

TEST(ProjectFile, KnobsWithoutNamesAreSavedUnderStandInNamesAndReadBack) {
  // Registers only once per process, so repeated runs do not add the engine twice.
  if (FindEngine("nameless") < 0) {
    RegisterEngine("nameless", "TEST", [] { return static_cast<Engine*>(new NamelessKnobs()); }, true,
                   6);
  }
  auto p = FreshProject();
  SetTestModule(*p, 3, "nameless");
  const int first = 0;  // the module's own knobs come first
  p->voice[3].values[first + 0] = 0.125f;
  p->voice[3].values[first + 1] = 0.25f;
  p->voice[3].values[first + 2] = 0.75f;
  // Saved under whatever names the writer gives the unnamed knobs, then read back into the same
  // slots.
  const std::string saved = SaveProjectText(*p);
  auto q = std::make_unique<ProjectState>();
  ASSERT_TRUE(ReadProjectText(saved.c_str(), *q));
  EXPECT_FLOAT_EQ(q->voice[3].values[first + 0], 0.125f);
  EXPECT_FLOAT_EQ(q->voice[3].values[first + 1], 0.25f);
  EXPECT_FLOAT_EQ(q->voice[3].values[first + 2], 0.75f);
  // Saving again gives the same text, so the names given to unnamed knobs do not change between
  // saves.
  EXPECT_EQ(SaveProjectText(*q), saved);
}

}  // namespace
}  // namespace fent

namespace fent {
namespace {

// Numbers in a file read as the C library reads them, odd spellings included.
TEST(ProjectReader, NumberSpellingsTable) {
  RegisterProjectTestModules();
  const struct {
    const char* text;  // value of knob HARMONICS of a test synth
    float value;
  } knobs[] = {
      {"0.25", 0.25f},   {"+0.5", 0.5f},  {" 0.75", 0.75f}, {"0x1p-2", 0.25f}, {"5e-1x", 0.5f},
      {"1e-60", 0.0f},   {"2", 1.0f},     {"-3", 0.0f},     {"abc", 0.0f},     {"inf", 0.5f},
      {".125", 0.125f},  {"1.", 1.0f},
  };
  // Knob values parse as the C library parses floats: a leading blank or plus sign, a hex float
  // and a junk tail after a number are accepted, and 1e-60 underflows to 0. Results clamp to 0..1,
  // text with no number gives 0, and inf falls back to the default 0.5.
  for (const auto& c : knobs) {
    auto p = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(
        Text(std::string("engine 0 tsynth\nparam 0 HARMONICS|") + c.text + "\n").c_str(), *p));
    // values[1] is HARMONICS in the test synth.
    EXPECT_FLOAT_EQ(p->voice[0].values[1], c.value) << c.text;
  }
  const struct {
    const char* text;  // a lock of HARMONICS on step 3
    uint16_t lock;
  } locks[] = {
      {"12345", 12345},  {"+42", 42},  {" 7", 7},  {"0x10", 0},  {"-5", 0},
      {"99999999999999999999999", kLockFullScale},  {"65534", kLockFullScale},
  };
  // Locks read as base-10 integers: 0x10 stops after its 0 and -5 clamps to 0. Anything at or
  // above 65534, even past 64-bit range, becomes kLockFullScale.
  for (const auto& c : locks) {
    auto p = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(
        Text(std::string("engine 0 tsynth\nlock 0 0 3 HARMONICS|") + c.text + "\n").c_str(), *p));
    // locks[1] is the HARMONICS lock on step 3 of pattern 0, voice 0.
    EXPECT_EQ(p->track[0][0].steps[3].locks[1], c.lock) << c.text;
  }
  const struct {
    const char* text;
    float bpm;
  } tempos[] = {{"+97.5", 97.5f}, {"1.5e2", 150.0f}, {"9.75e+1", 97.5f}, {"88.", 88.0f}};
  // Tempos take the same float spellings: a sign, an exponent with or without its plus, and a
  // trailing point.
  for (const auto& c : tempos) {
    auto p = std::make_unique<ProjectState>();
    ASSERT_TRUE(ReadProjectText(Text(std::string("bpm ") + c.text + "\n").c_str(), *p));
    EXPECT_FLOAT_EQ(p->bpm, c.bpm) << c.text;
  }
}

TEST(ProjectFile, AFullProjectSavesLoadsAndSavesTheSameText) {
  auto p = std::make_unique<ProjectState>();
  BuildRichProject(*p);
  // FillMaximalProject builds on the rich project, with 2024 as its seed.
  testing::FillMaximalProject(*p, 2024, 1);
  const auto [first, second] = SaveLoadSave(*p);
  EXPECT_GT(first.size(), 100000u);  // every line kind, many times over
  // The first line that differs, not a diff of two huge texts.
  const std::vector<std::string> a = Lines(first), b = Lines(second);
  // Equal line counts first, then ASSERT stops at the first difference.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "line " << i + 1;
}

// 64-bit FNV-1a: a fingerprint of a whole text, so a golden text of
// megabytes need not be committed.
uint64_t TextHash(const std::string& text) {
  testing::Fnv1a hash;
  hash.Text(text);
  return hash.value();
}

// The writer's text of the largest projects, byte for byte as the writer made
// it before it was tuned for speed: a faster writer must not change a file.
TEST(ProjectWriter, MaximalProjectTextIsUnchanged) {
  struct Case {
    const char* what;
    bool rich;
    uint32_t seed;
    size_t bytes;
    uint64_t hash;
  } cases[] = {
      {"default modules", false, 7, 9063967, 7112740182427856000ull},
      {"test modules, kit lanes, every line kind", true, 2024, 8563303, 12516842063078925184ull},
  };
  // Each case starts from a fixed record and seed, so the same text comes out on every run, and
  // its length and hash are pinned.
  for (const Case& c : cases) {
    auto p = std::make_unique<ProjectState>();
    if (c.rich) {
      BuildRichProject(*p);
    } else {
      // The default-modules case starts from the reset record instead of the rich project.
      ResetProjectData(*p);
    }
    testing::FillMaximalProject(*p, c.seed);
    const std::string text = SaveProjectText(*p);
    // The length is checked apart from the hash, so a change in size shows up as a number.
    EXPECT_EQ(text.size(), c.bytes) << c.what;
    // The failure message also prints the hash actually computed.
    EXPECT_EQ(TextHash(text), c.hash) << c.what << " " << TextHash(text);
  }
}

}  // namespace
}  // namespace fent

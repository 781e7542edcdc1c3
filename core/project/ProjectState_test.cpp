/*
 * Checks the record's construction values, the default project that ResetProjectData makes, knob
 * resets by module type, name lookups, missing plug-in detection and CopyText. Records are made
 * with make_unique rather than on the stack. Tests that need the test modules call
 * RegisterProjectTestModules first. Several tests change the shared KeptProjectLines store and
 * depend on ResetProjectData to clear it.
 */
#include "core/project/ProjectState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/registry/EngineRegistry.h"
#include "core/project/ImageScanParams.h"
#include "core/project/MarblesParams.h"
#include "core/project/ProjectKeptLines.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "tests/support/ProjectTestModules.h"

namespace fent {
namespace {

// Checks every field DefaultStep sets, including all 25 locks at kLockNone.
void ExpectDefaultStep(const Step& s) {
  EXPECT_EQ(s.on, 0);
  EXPECT_EQ(s.note, 60);
  EXPECT_EQ(s.velocity, 100);
  EXPECT_EQ(s.length, 4);
  EXPECT_EQ(s.probability, 100);
  EXPECT_EQ(s.ratchet, 1);
  EXPECT_EQ(s.micro, 0);
  for (uint16_t lock : s.locks) EXPECT_EQ(lock, kLockNone);
}

// Route defaults after ResetVoiceParams: route 2 takes source 6 and route 3 is synced at rate 0.5.
// No route has a destination, depth or phase.
void ExpectDefaultRoutes(const VoiceParams& v) {
  const struct {
    int source, sync;
    float rate;
  } expected[4] = {{0, 0, 0.35f}, {0, 0, 0.55f}, {6, 0, 0.35f}, {0, 1, 0.5f}};
  for (int r = 0; r < kRouteCount; ++r) {
    EXPECT_EQ(v.lfo[r].source, expected[r].source) << r;
    EXPECT_EQ(v.lfo[r].sync, expected[r].sync) << r;
    EXPECT_EQ(v.lfo[r].retrigger, 0);
    EXPECT_EQ(v.lfo[r].dest, -1);
    EXPECT_FLOAT_EQ(v.lfo[r].rate, expected[r].rate);
    EXPECT_EQ(v.lfo[r].depth, 0.0f);
    EXPECT_EQ(v.lfo[r].phase, 0.0f);
  }
}

TEST(ProjectState, ConstructionGivesTheRecordItsFirstValues) {
  auto p = std::make_unique<ProjectState>();
  EXPECT_STREQ(p->name, "UNTITLED");
  EXPECT_EQ(p->bpm, 120.0f);
  // Construction gives route 2 source 0, unlike the reset's source 6.
  EXPECT_EQ(p->voice[3].lfo[2].source, 0);
  EXPECT_FLOAT_EQ(p->voice[3].lfo[2].rate, 0.35f);
  EXPECT_EQ(p->voice[3].lfo[2].dest, -1);
  EXPECT_EQ(p->voice[3].values[0], 0.0f);
  // Construction leaves ids empty; only the reset fills them.
  EXPECT_STREQ(p->module_id[0], "");
  EXPECT_STREQ(p->fx[0].id, "");
  EXPECT_EQ(p->image_bands[7], 7);
  EXPECT_EQ(p->song_loop, 1);
  EXPECT_EQ(p->song[63].repeats, 4);
  // The last track and the last lane step of the last pattern show that every track got the
  // default copy.
  EXPECT_EQ(p->track[15][9].length, 16);
  ExpectDefaultStep(p->track[15][9].lanes[11][63]);
}

TEST(ProjectState, ResetMakesTheDefaultProject) {
  auto p = std::make_unique<ProjectState>();
  // Scribble over it first: the reset must restore every field it owns.
  std::memset(static_cast<void*>(p.get()), 0x5A, sizeof *p);
  // Filled beforehand so the checks at the end show the reset clears them.
  KeptProjectLines().kept_mod_lines.push_back("mod other");
  KeptProjectLines().kept_voice_lines[2].push_back("param 2 X|1");
  KeptProjectLines().missing_module_ids[2] = "other";
  ResetProjectData(*p);

  EXPECT_STREQ(p->name, "UNTITLED");
  EXPECT_EQ(p->bpm, 120.0f);
  EXPECT_EQ(p->swing, 0.5f);
  EXPECT_EQ(p->master, 0.8f);
  // The default module of each voice; voices 8 and 9 share the sampler.
  const char* ids[] = {"plaits", "braids", "rings",  "elements", "tides",
                       "warps",  "peaks",  "stages", "sampler",  "sampler"};
  for (int v = 0; v < kVoiceCount; ++v) {
    EXPECT_STREQ(p->module_id[v], ids[v]);
    EXPECT_STREQ(p->track_sample[v], "");
    const int index = VoiceModuleIndex(*p, v);
    // own counts the module's own knobs, before the seven common ones. The first common knob is 1
    // only when the module uses the amp envelope.
    const int own = EngineParamCount(index) - kCommonVoiceParamCount;
    const bool amp = EnginePrototype(index)->UsesAmpEnvelope();
    EXPECT_EQ(p->voice[v].values[own], amp ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(p->voice[v].values[own + 1], 0.05f);
    EXPECT_FLOAT_EQ(p->voice[v].values[own + 3], 0.7f);
    // Slots past the common knobs must stay zero.
    for (int i = own + kCommonVoiceParamCount; i < kVoiceParamSlots; ++i) {
      EXPECT_EQ(p->voice[v].values[i], 0.0f);
    }
    ExpectDefaultRoutes(p->voice[v]);
    const MixerStrip& m = p->mixer[v];
    EXPECT_EQ(m.level, 0.75f);
    EXPECT_EQ(m.pan, 0.5f);
    EXPECT_EQ(m.send[0], 0.0f);
    EXPECT_EQ(m.send[1], 0.0f);
    EXPECT_FLOAT_EQ(m.send[2], 0.15f);
    EXPECT_EQ(m.mute, 0);
    EXPECT_EQ(m.solo, 0);
    EXPECT_EQ(p->scale[v].root, 0);
    EXPECT_EQ(p->scale[v].scale, 0);
    EXPECT_EQ(p->scale[v].snap_notes, 0);
    EXPECT_EQ(p->scale[v].snap_mod, 0);
    EXPECT_EQ(p->image_bands[v], v);
  }
  EXPECT_STREQ(p->fx[0].id, "clouds");
  EXPECT_STREQ(p->fx[1].id, "delay");
  EXPECT_STREQ(p->fx[2].id, "reverb");
  for (int j = 0; j < kFxSlotCount; ++j) {
    const FxDescriptor& row = FxRegistry()[static_cast<size_t>(FindFx(p->fx[j].id))];
    for (int k = 0; k < kFxParamSlots; ++k) {
      // Knob slots past the effect's param_count must be zero.
      EXPECT_EQ(p->fx[j].params[k], k < row.param_count ? row.params[k].default_value : 0.0f);
    }
  }
  EXPECT_FLOAT_EQ(p->returns[0], 0.8f);
  EXPECT_FLOAT_EQ(p->returns[1], 0.7f);
  EXPECT_FLOAT_EQ(p->returns[2], 0.7f);
  for (int i = 0; i < kMarblesParamCount; ++i) {
    EXPECT_EQ(p->marbles[i], MarblesParams()[i].default_value);
  }
  EXPECT_FLOAT_EQ(p->marbles[5], 0.4f);  // CLOCK: SEQ 1/8
  for (int i = 0; i < kImageParamCount; ++i) EXPECT_EQ(p->image[i], ImageScanParams()[i].default_value);
  EXPECT_STREQ(p->image_file, "");
  // Expected zero because ResetProjectData fills defaults only when a modulation plug-in is
  // loaded.
  for (auto& section : p->mod_values) {
    for (float value : section) EXPECT_EQ(value, 0.0f);
  }
  EXPECT_EQ(p->song_mode, 0);
  EXPECT_EQ(p->song_loop, 1);
  EXPECT_EQ(p->song_length, 1);
  for (const SongRow& row : p->song) {
    EXPECT_EQ(row.repeats, 4);
    for (int8_t pattern : row.pattern) EXPECT_EQ(pattern, 0);
  }
  for (auto& pattern : p->track) {
    for (const Track& t : pattern) {
      EXPECT_EQ(t.length, 16);
      EXPECT_EQ(t.rate, 2);
    }
  }
  ExpectDefaultStep(p->track[0][0].steps[0]);
  ExpectDefaultStep(p->track[15][9].lanes[11][63]);
  EXPECT_TRUE(KeptProjectLines().kept_mod_lines.empty());
  EXPECT_TRUE(KeptProjectLines().kept_voice_lines[2].empty());
  EXPECT_TRUE(KeptProjectLines().missing_module_ids[2].empty());
}

TEST(ProjectState, VoiceParamsResetFollowsTheModuleType) {
  RegisterProjectTestModules();
  VoiceParams v;
  // Filling every byte with 0x7F shows that the reset writes each slot.
  std::memset(&v, 0x7F, sizeof v);
  ResetVoiceParams(FindEngine("tsynth"), v);
  EXPECT_EQ(v.values[0], 0.0f);
  EXPECT_EQ(v.values[1], 0.5f);
  EXPECT_EQ(v.values[4], 0.25f);
  EXPECT_EQ(v.values[5], 1.0f);  // AMP ENVELOPE: ADSR, the module uses it
  EXPECT_FLOAT_EQ(v.values[7], 0.55f);
  EXPECT_EQ(v.values[12], 0.0f);
  // A module without kit sub-tracks leaves every sub-track value at zero.
  for (auto& row : v.sub_values) {
    for (float x : row) EXPECT_EQ(x, 0.0f);
  }
  ExpectDefaultRoutes(v);

  ResetVoiceParams(FindEngine("tkit"), v);
  EXPECT_FLOAT_EQ(v.values[0], 0.8f);
  EXPECT_EQ(v.values[1], 0.0f);  // AMP ENVELOPE: OFF
  // Kit values sit in sub_values by sub-track and knob. Sub-track 3 knob 1 and sub-track 4 get
  // zero.
  EXPECT_FLOAT_EQ(v.sub_values[0][0], 0.3f);
  EXPECT_FLOAT_EQ(v.sub_values[2][1], 0.2f);
  EXPECT_FLOAT_EQ(v.sub_values[3][0], 0.45f);
  EXPECT_EQ(v.sub_values[3][1], 0.0f);
  EXPECT_EQ(v.sub_values[4][0], 0.0f);

  // An index with no module still gives the common knobs.
  ResetVoiceParams(-1, v);
  EXPECT_EQ(v.values[0], 0.0f);
  EXPECT_FLOAT_EQ(v.values[2], 0.55f);
}

TEST(ProjectState, AModuleWithEighteenKnobsFillsTheBlock) {
  RegisterProjectTestModules();
  auto p = std::make_unique<ProjectState>();
  ResetProjectData(*p);
  CopyText(p->module_id[4], "twide");
  ResetVoiceParams(FindEngine("twide"), p->voice[4]);
  // Eighteen own knobs and seven common ones fill all the slots. AMP ENVELOPE lands at 18 and
  // DRIVE at 24.
  EXPECT_EQ(EngineParamCount(VoiceModuleIndex(*p, 4)), kVoiceParamSlots);
  EXPECT_EQ(FindParam(*p, 4, "K17"), 17);
  EXPECT_EQ(FindParam(*p, 4, "AMP ENVELOPE"), 18);
  EXPECT_EQ(FindParam(*p, 4, "DRIVE"), 24);
  EXPECT_EQ(FindParam(*p, 4, std::string("DRIVE")), 24);
  // The name must match exactly: an embedded NUL, another case or a trailing blank finds nothing.
  EXPECT_EQ(FindParam(*p, 4, std::string("DRIVE\0X", 7)), -1);
  EXPECT_EQ(FindParam(*p, 4, "drive"), -1);
  EXPECT_EQ(FindParam(*p, 4, "DRIVE "), -1);
  EXPECT_FLOAT_EQ(p->voice[4].values[17], 1.0f);
  EXPECT_FLOAT_EQ(p->voice[4].values[22], 0.5f);  // RELEASE
  // The knob at 24 is the seventh common descriptor itself, not a copy.
  EXPECT_EQ(&VoiceParamDesc(EnginePrototype(FindEngine("twide")), 24), &CommonVoiceParams()[6]);
}

TEST(ProjectState, ModuleLookupFallsBackToTheVoiceDefault) {
  RegisterProjectTestModules();
  auto p = std::make_unique<ProjectState>();
  ResetProjectData(*p);
  CopyText(p->module_id[2], "nosuchmodule");
  // An unknown id gives the voice's default module.
  EXPECT_EQ(VoiceModuleIndex(*p, 2), FindEngine("rings"));
  // An unterminated id still resolves through the 17-byte copy, here to voice 3's default.
  std::memset(p->module_id[3], 'x', sizeof p->module_id[3]);  // no terminator
  EXPECT_EQ(VoiceModuleIndex(*p, 3), FindEngine("elements"));
  // FindParam uses the fallback module's table, where DRIVE is the last knob.
  EXPECT_EQ(FindParam(*p, 2, "DRIVE"), EngineParamCount(FindEngine("rings")) - 1);

  CopyText(p->module_id[6], "tkit");
  int sub = -1, param = -1;
  // HAT DECAY is knob 1 of sub-track 2 in the kit module.
  EXPECT_TRUE(FindSubParam(*p, 6, "HAT DECAY", &sub, &param));
  EXPECT_EQ(sub, 2);
  EXPECT_EQ(param, 1);
  EXPECT_FALSE(FindSubParam(*p, 6, "LEVEL", &sub, &param));
  // Voice 0's module has no sub-track knob of that name.
  EXPECT_FALSE(FindSubParam(*p, 0, "HAT DECAY", &sub, &param));
}

TEST(ProjectState, MissingPluginNeedsThePlaceholderAndTheIdReadFromTheFile) {
  auto p = std::make_unique<ProjectState>();
  ResetProjectData(*p);
  // Adds the registry placeholder that a missing module id resolves to.
  const int placeholder = FindOrAddMissingEngine("gonemod");
  ASSERT_GE(placeholder, 0);
  CopyText(p->module_id[1], "gonemod");
  EXPECT_FALSE(VoiceIsMissingPlugin(*p, 1));  // not what the file said
  KeptProjectLines().missing_module_ids[1] = "gonemod";
  EXPECT_TRUE(VoiceIsMissingPlugin(*p, 1));
  EXPECT_EQ(VoiceModuleIndex(*p, 1), placeholder);
  // Replaced by an installed module after loading: no longer missing.
  CopyText(p->module_id[1], "plaits");
  EXPECT_FALSE(VoiceIsMissingPlugin(*p, 1));
  // Voice 10 is out of range, so it is never missing.
  EXPECT_FALSE(VoiceIsMissingPlugin(*p, 10));
  // Clears the kept id so later tests start without it.
  ResetProjectData(*p);
}

TEST(ProjectState, CopyTextTruncatesAndTerminates) {
  char field[8];
  std::memset(field, 'z', sizeof field);
  // An 8-byte field keeps 7 characters and the terminator.
  CopyText(field, "ABCDEFGHIJ");
  EXPECT_STREQ(field, "ABCDEFG");
  CopyText(field, nullptr);
  EXPECT_STREQ(field, "");
  for (char c : field) EXPECT_EQ(c, '\0');
}

}  // namespace
}  // namespace fent

/*
 * Silent engines over fixed knob tables. TestModule answers the Engine interface from a name, a
 * table and a count given to its constructor, and writes zeros on Render. TestSynth adds use of
 * the amp envelope. TestKit adds four sub-tracks, reached from notes 36 to 39. The Create
 * functions hand back new instances that the caller owns.
 */
#include "tests/support/ProjectTestModules.h"

#include <cstring>

namespace fent {
namespace {

// Labels of the MODEL list; the 3 in the MODEL row is their count.
const char* const kModels[] = {"SAW", "SQUARE", "CLASSIC VCF"};

// The counts passed to TestModule (5, 18 and 1) must match these array lengths, since ParamCount
// returns the count as given.
const ParamDesc kSynthParams[] = {
    {"MODEL", "MODEL", kParamList, 0.0f, 3, kModels},
    {"HARMONICS", "HARM", kParamPercent, 0.5f, 0, nullptr},
    {"TIMBRE", "TIMB", kParamPercent, 0.5f, 0, nullptr},
    {"MORPH", "MORPH", kParamPercent, 0.5f, 0, nullptr},
    {"WAVE|FOLD", "FOLD", kParamPercent, 0.25f, 0, nullptr},
};

// Defaults i/17 spread evenly from exactly 0 for K00 to exactly 1 for K17.
const ParamDesc kWideParams[18] = {
    {"K00", "K00", kParamPercent, 0.0f / 17, 0, nullptr},
    {"K01", "K01", kParamPercent, 1.0f / 17, 0, nullptr},
    {"K02", "K02", kParamPercent, 2.0f / 17, 0, nullptr},
    {"K03", "K03", kParamPercent, 3.0f / 17, 0, nullptr},
    {"K04", "K04", kParamPercent, 4.0f / 17, 0, nullptr},
    {"K05", "K05", kParamPercent, 5.0f / 17, 0, nullptr},
    {"K06", "K06", kParamPercent, 6.0f / 17, 0, nullptr},
    {"K07", "K07", kParamPercent, 7.0f / 17, 0, nullptr},
    {"K08", "K08", kParamPercent, 8.0f / 17, 0, nullptr},
    {"K09", "K09", kParamPercent, 9.0f / 17, 0, nullptr},
    {"K10", "K10", kParamPercent, 10.0f / 17, 0, nullptr},
    {"K11", "K11", kParamPercent, 11.0f / 17, 0, nullptr},
    {"K12", "K12", kParamPercent, 12.0f / 17, 0, nullptr},
    {"K13", "K13", kParamPercent, 13.0f / 17, 0, nullptr},
    {"K14", "K14", kParamPercent, 14.0f / 17, 0, nullptr},
    {"K15", "K15", kParamPercent, 15.0f / 17, 0, nullptr},
    {"K16", "K16", kParamPercent, 16.0f / 17, 0, nullptr},
    {"K17", "K17", kParamPercent, 17.0f / 17, 0, nullptr},
};

const ParamDesc kKitParams[] = {{"LEVEL", "LEVEL", kParamPercent, 0.8f, 0, nullptr}};
const ParamDesc kBd[] = {{"BD TONE", "TONE", kParamPercent, 0.3f, 0, nullptr},
                         {"BD DECAY", "DECAY", kParamPercent, 0.5f, 0, nullptr}};
const ParamDesc kSd[] = {{"SD TONE", "TONE", kParamPercent, 0.4f, 0, nullptr},
                         {"SD SNAPPY", "SNAP", kParamPercent, 0.6f, 0, nullptr}};
const ParamDesc kHh[] = {{"HAT TONE", "TONE", kParamPercent, 0.7f, 0, nullptr},
                         {"HAT DECAY", "DECAY", kParamPercent, 0.2f, 0, nullptr}};
const ParamDesc kClap[] = {{"CLAP DECAY", "DECAY", kParamPercent, 0.45f, 0, nullptr}};
// Parallel tables indexed by sub-track; each entry of kSubCounts is the length of the matching
// table.
const ParamDesc* const kSubTables[] = {kBd, kSd, kHh, kClap};
const int kSubCounts[] = {2, 2, 2, 1};
const char* const kSubNames[] = {"BD", "SD", "HH", "CLAP"};

class TestModule : public Engine {
 public:
  TestModule(const char* name, const ParamDesc* params, int count)
      : name_(name), params_(params), count_(count) {}
  const char* Name() override { return name_; }
  const char* Subtitle() override { return "TEST"; }
  const char* Description() override { return "TEST MODULE"; }
  EngineIdentity Identity() override { return EngineIdentity{0x808080, "test"}; }
  const char* Help() override { return ""; }
  int ParamCount() override { return count_; }
  const ParamDesc* Params() override { return params_; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  // Writes exactly frames zeros per channel and ignores knobs and pitch; non-positive frames leave
  // the buffers untouched.
  void Render(const float*, float* left, float* right, int frames, float) override {
    if (frames <= 0) return;
    std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
  }
  // The display shows only the name, whatever the knobs are.
  std::string DisplayText(const float*) override { return name_; }

 private:
  const char* name_;
  const ParamDesc* params_;
  int count_;
};

class TestSynth : public TestModule {
 public:
  TestSynth() : TestModule("TSYNTH", kSynthParams, 5) {}
  bool UsesAmpEnvelope() override { return true; }
};

class TestKit : public TestModule {
 public:
  TestKit() : TestModule("TKIT", kKitParams, 1) {}
  int SubtrackCount() override { return 4; }
  // Sub-track indices outside 0..3 get an empty name, zero knobs and a null table.
  const char* SubtrackName(int s) override { return Valid(s) ? kSubNames[s] : ""; }
  int SubtrackParamCount(int s) override { return Valid(s) ? kSubCounts[s] : 0; }
  const ParamDesc* SubtrackParams(int s) override { return Valid(s) ? kSubTables[s] : nullptr; }
  // Notes 36, 37, 38 and 39 pick BD, SD, HH and CLAP; any other note gives -1.
  int SubtrackForNote(int note) override { return (note >= 36 && note < 40) ? note - 36 : -1; }

 private:
  // The bound 4 matches SubtrackCount.
  static bool Valid(int s) { return s >= 0 && s < 4; }
};

}  // namespace

// Each call allocates a new engine, and the caller must delete it; PlayModule does this through a
// unique_ptr.
Engine* CreateTestSynth() { return new TestSynth(); }
Engine* CreateTestWide() { return new TestModule("TWIDE", kWideParams, 18); }
Engine* CreateTestKit() { return new TestKit(); }

}  // namespace fent

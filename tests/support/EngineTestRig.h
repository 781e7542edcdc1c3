// A project, settings and audio engine for tests of the engine, with the test
// modules of EngineProbe.h registered under their own ids. Header-only; the
// test programs that include it link the rack core.
//
// Threads: a test drives the engine from its own thread (RenderBlock or
// Process), as the audio thread would; no worker threads unless asked for.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "core/project/VoiceParamsReset.h"
#include "tests/support/EngineProbe.h"
#include "tests/support/StepUntil.h"

namespace fent::testing {

// Registers (once) and returns the registry index of a test module type.
//   "probe"      4 knobs, no kit              "probe_env"  the same, amp envelope on reset
//   "probe18"    18 knobs (a full 25-knob voice)
//   "probe_kit"  4 knobs, 16 kit lanes (12 used)
//   "probe_span" span 3 with 2 extra outputs (built-in version)
//   "probe_v5"   span 3 with 2 extra outputs, registered as a version-5 plug-in
//   "testsynth"  the realistic-cost module      "testnoise"  the same with noise
inline int TestModuleIndex(const char* id) {
  const int found = FindEngine(id);
  if (found >= 0) return found;
  const std::string name = id;
  EngineFactory factory;
  int abi = kBuiltinAbi;
  bool plugin = false;
  if (name == "probe") {
    factory = [] { return static_cast<Engine*>(new ProbeModule()); };
  } else if (name == "probe18") {
    factory = [] { return static_cast<Engine*>(new ProbeModule(ProbeShape{18, 0, 1, 0, false, -1})); };
  } else if (name == "probe_env") {
    factory = [] { return static_cast<Engine*>(new ProbeModule(ProbeShape{4, 0, 1, 0, true, -1})); };
  } else if (name == "probe_kit") {
    factory = [] { return static_cast<Engine*>(new ProbeModule(ProbeShape{4, 16, 1, 0, false, -1})); };
  } else if (name == "probe_span") {
    factory = [] { return static_cast<Engine*>(new ProbeModule(ProbeShape{4, 0, 3, 2, false, -1})); };
  } else if (name == "probe_v5") {
    factory = [] { return static_cast<Engine*>(new ProbeModule(ProbeShape{4, 0, 3, 2, false, -1})); };
    abi = 5;
    plugin = true;
  } else if (name == "testsynth") {
    factory = [] { return static_cast<Engine*>(new TestSynth()); };
  } else if (name == "testnoise") {
    factory = [] { return static_cast<Engine*>(new TestNoise()); };
  } else {
    return -1;
  }
  RegisterEngine(id, "TEST", factory, plugin, abi);
  return FindEngine(id);
}

struct EngineTestRig {
  std::unique_ptr<ProjectState> project = std::make_unique<ProjectState>();
  Settings settings;
  std::unique_ptr<AudioEngine> engine;
  float left[kBlockFrames] = {};
  float right[kBlockFrames] = {};

  explicit EngineTestRig(PluginExtension* mod_plugin = nullptr) {
    ResetProjectData(*project);
    settings.midi_clock_out = 0;  // tests that want clock out switch it on
    engine = std::make_unique<AudioEngine>(*project, settings, mod_plugin);
    engine->SyncEnginesToProject();
  }

  // Puts module `id` on voice v with its default knobs (engine mutex not
  // needed: nothing renders concurrently in a test).
  void Put(int v, const char* id) {
    const int index = TestModuleIndex(id);
    CopyText(project->module_id[v], id);
    engine->SyncEnginesToProject();
    ResetVoiceParams(index, project->voice[v]);
  }
  ProbeModule& Probe(int v) { return *static_cast<ProbeModule*>(engine->voices[v].engine); }

  void Render(int blocks = 1) {
    for (int b = 0; b < blocks; ++b) engine->RenderBlock(left, right);
  }
  // Renders block after block until `done()` holds, calling `each(t0)`
  // after every block with the clock at its start. The bound lies far
  // beyond what the slowest tempo needs to cross a song, so only a clock
  // that stands still (or code that never gets there) fails, naming what it
  // waited for and where the clock stands.
  static constexpr int kRenderBound = 200000;
  template <typename Done, typename Each>
  ::testing::AssertionResult RenderUntil(std::string_view what, Done&& done, Each&& each) {
    ::testing::AssertionResult reached = StepUntil(what, kRenderBound, done, [&] {
      const double t0 = engine->tick();
      Render();
      each(t0);
    });
    if (!reached) reached << " (the clock stands at tick " << engine->tick() << ")";
    return reached;
  }
  // Renders until the clock reaches `tick`.
  ::testing::AssertionResult RenderUntilTick(double tick) {
    return RenderUntil("the clock to reach tick " + std::to_string(tick), [&] { return engine->tick() >= tick; },
                       [](double) {});
  }
  void Push(uint8_t kind, int voice = 0, int a = 0, int b = 0, int c = 0) {
    engine->PushEvent(AudioEvent{kind, static_cast<uint8_t>(voice), static_cast<uint8_t>(a),
                                 static_cast<uint8_t>(b), static_cast<uint8_t>(c)});
  }
  // Messages the engine sent out, drained.
  std::vector<uint32_t> MidiOut() {
    std::vector<uint32_t> out;
    uint32_t m;
    while (engine->midi_out.Pop(&m)) out.push_back(m);
    return out;
  }
  // Silences every voice's mixer strip but v's.
  void SoloMix(int v) {
    for (int u = 0; u < kVoiceCount; ++u) project->mixer[u].mute = u == v ? 0 : 1;
  }
};

}  // namespace fent::testing

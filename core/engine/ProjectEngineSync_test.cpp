// Whole-project changes reach the running engine: its voices and effect slots
// follow the project's ids after a reset, a load and the demo.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "core/engine/AudioEngine.h"
#include "core/project/DemoProject.h"
#include "core/project/ProjectReader.h"
#include "core/fx/FxRegistry.h"
#include "tests/support/ProjectTestModules.h"

namespace fent {
namespace {

struct Rig {
  std::unique_ptr<ProjectState> project = std::make_unique<ProjectState>();
  Settings settings;
  std::unique_ptr<AudioEngine> engine;
  Rig() {
    RegisterProjectTestModules();
    engine = std::make_unique<AudioEngine>(*project, settings, nullptr);
    engine->Start(0);
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    ResetProject(*project, *engine);
  }
};

TEST(ProjectEngineSync, LoadResetAndDemoPutTheNamedModulesAndEffectsOnTheRack) {
  Rig rig;
  AudioEngine& engine = *rig.engine;
  std::lock_guard<std::mutex> lock(engine.engine_mutex);
  ASSERT_TRUE(LoadProjectText("FENTROLA 1\nengine 2 tsynth\nfx_slot 1 shift\n", *rig.project, engine));
  EXPECT_EQ(engine.voices[2].registry_index, FindEngine("tsynth"));
  EXPECT_EQ(engine.fx_rack.type[1], FindFx("shift"));

  // A refused text changes neither the project nor the engine.
  EXPECT_FALSE(LoadProjectText("NOTAPROJECT\nengine 2 plaits\n", *rig.project, engine));
  EXPECT_EQ(engine.voices[2].registry_index, FindEngine("tsynth"));

  ResetProject(*rig.project, engine);
  EXPECT_EQ(engine.voices[2].registry_index, FindEngine("rings"));
  EXPECT_EQ(engine.fx_rack.type[1], FindFx("delay"));

  ASSERT_TRUE(LoadProjectText("FENTROLA 1\nengine 4 tkit\n", *rig.project, engine));
  LoadDemoProject(*rig.project, engine);
  EXPECT_STREQ(rig.project->name, "FIRST LIGHT");
  for (int v = 0; v < kVoiceCount; ++v) {
    EXPECT_EQ(engine.voices[v].registry_index, FindEngine(DefaultModuleId(static_cast<unsigned>(v))));
  }
}

}  // namespace
}  // namespace fent

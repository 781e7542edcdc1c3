// The screenshot tour as the tests replay it: an App over a scratch base
// directory, either bare (a new user: no sample, no picture, no plug-in) or
// as a user with the demo's samples and picture and the test modulation
// plug-in installed, with the displays the audio thread would fill (the
// marbles outputs, the plug-in's outputs) at full swing, so that every trace
// reaches the edges of its box. Used by the tests only.
#pragma once

#include <cmath>
#include <string>

#include "tools/DemoAssets.h"
#include "ui/app/AppTestFixture.h"
#include "ui/pages/TestModPlugin.h"
#include "ui/shots/ShotScenes.h"

namespace fent::pagetest {

struct TourSetting {
  const char* name;
  bool installed;  // the demo's files and the modulation plug-in
  int width, height;
};

inline PluginExtension* TourPlugin(bool installed) {
  static TestModPlugin plugin;
  return installed ? &plugin : nullptr;
}

class TourRig : public AppFixture {
 public:
  explicit TourRig(bool installed) : AppFixture(TourPlugin(installed)) {
    if (installed) WriteDemoAssets(dir, false);
    app->custom_layout = nullptr;  // the real pages
  }

  // Loads the start-up state (the demo) and plays every scene, calling
  // each(scene) once it is set up.
  template <typename Each>
  void Play(Each each) {
    app->LoadStartupState();
    ArmShots(*app);
    const ShotScene* table = ShotSceneTable();
    for (int k = 0; k < kShotSceneCount; ++k) {
      ApplyShotScene(*app, table[k].page, table[k].voice, table[k].kind);
      app->Update(0.05f);
      FullSwing();
      each(table[k]);
    }
  }

  // Each marbles output sweeps -1..1 over its history; the plug-in's outputs
  // sit at their ends.
  void FullSwing() {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < kMarblesHistory; ++i)
        engine->marbles_history[j][i] = std::sin(0.07f * static_cast<float>(i * (j + 1)));
    for (int i = 0; i < kModPluginOutputs; ++i) engine->mod_output_copy[i] = i % 2 == 0 ? 1.0f : -1.0f;
  }
};

}  // namespace fent::pagetest

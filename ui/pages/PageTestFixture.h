// An App over a fresh project and a real audio engine that is never started,
// with the pages' own layouts, for the page and assignment tests. Modules are
// put on voices directly (as a loaded project would) or through the
// assignment under test. Used by the tests only.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "core/project/VoiceParamsReset.h"
#include "ui/app/App.h"
#include "ui/pages/PageTestModules.h"

namespace fent::pagetest {

class PageFixture {
 public:
  // Without a base directory the App writes no files.
  explicit PageFixture(const std::string& base_dir = "") { Start(base_dir); }

  // A fresh project, engine and App over the base directory (a restart),
  // with the given modulation plug-in (none by default).
  void Start(const std::string& base_dir, PluginExtension* mod_plugin = nullptr) {
    app.reset();
    engine.reset();
    project = std::make_unique<ProjectState>();
    settings = Settings();
    engine = std::make_unique<AudioEngine>(*project, settings, mod_plugin);
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      ResetProject(*project, *engine);
    }
    app = std::make_unique<App>(project.get(), &settings, engine.get(), nullptr, nullptr,
                                base_dir.empty() ? std::string("/nonexistent-fentrola-test") : base_dir);
    app->writes_enabled = !base_dir.empty();
  }

  // Puts a module on a voice the way a project load does: the module, its
  // id and its default knob values, no toast and no kept values.
  void Put(int voice, ModuleShape& shape) {
    const int index = ShapeIndex(shape);
    Engine* module = List()[index].factory();
    module->Init();
    Engine* old;
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      old = engine->SetVoiceEngine(voice, index, module);
      CopyText(project->module_id[voice], List()[index].id);
      ResetVoiceParamsFor(voice, index);
    }
    delete old;
  }

  void ResetVoiceParamsFor(int voice, int index) {
    VoiceParams fresh;
    ResetVoiceParams(index, fresh);
    std::memcpy(project->voice[voice].values, fresh.values, sizeof fresh.values);
    std::memcpy(project->voice[voice].sub_values, fresh.sub_values, sizeof fresh.sub_values);
  }

  // The controls of a page as its layout builds them.
  std::vector<Control> Layout(int page) {
    app->lock_page_open = false;
    app->page = page;
    app->RebuildControls();
    return app->controls;
  }

  static std::vector<Control> OfType(const std::vector<Control>& controls, int type) {
    std::vector<Control> out;
    for (const Control& c : controls) {
      if (c.type == type) out.push_back(c);
    }
    return out;
  }

  // Index in app->controls of the first control of that type, index and param.
  int Find(int type, int index, int param = 0) const {
    for (size_t i = 0; i < app->controls.size(); ++i) {
      const Control& c = app->controls[i];
      if (c.type == type && c.index == index && c.param == param) return static_cast<int>(i);
    }
    return -1;
  }

  std::unique_ptr<ProjectState> project;
  Settings settings;
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<App> app;
};

}  // namespace fent::pagetest


// Drives the App headlessly in tests: a fresh project, default settings, a
// real audio engine that is never started (events pushed are recorded, not
// rendered), a scratch base directory, and controls laid out by the test.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/io/FileUtil.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "core/io/MixRecorder.h"
#include "tests/support/StepUntil.h"
#include "ui/app/App.h"

namespace fent {

// A module with the knob kinds the interface treats differently: lists of 3
// and 12 options, a semitone knob and a percent knob. Optionally a kit with
// two sub-tracks.
class TestModule : public Engine {
 public:
  explicit TestModule(bool kit) : kit_(kit) {}
  const char* Name() override { return kit_ ? "TESTKIT" : "TESTMOD"; }
  const char* Subtitle() override { return nullptr; }  // plug-ins may return null
  const char* Description() override { return ""; }
  EngineIdentity Identity() override { return {0x123456, kit_ ? "testkit" : "testmod"}; }
  const char* Help() override { return nullptr; }
  int ParamCount() override { return 4; }
  const ParamDesc* Params() override;
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float*, float* left, float* right, int frames, float) override {
    for (int i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
  }
  std::string DisplayText(const float*) override { return ""; }
  int SubtrackCount() override { return kit_ ? 2 : 0; }
  const char* SubtrackName(int s) override { return s == 0 ? "KICK" : "SNARE"; }
  const char* SubtrackShortName(int s) override { return s == 0 ? "BD" : "SD"; }
  int SubtrackParamCount(int) override { return kit_ ? 2 : 0; }
  const ParamDesc* SubtrackParams(int) override;

 private:
  bool kit_;
};

inline const ParamDesc* TestModule::Params() {
  static const char* const kThree[] = {"ONE", "TWO", "THREE"};
  static const char* const kTwelve[] = {"M1", "M2", "M3", "M4", "M5",  "M6",
                                        "M7", "M8", "M9", "M10", "M11", "M12"};
  static const ParamDesc kParams[4] = {
      {"MODE", "MODE", kParamList, 0.0f, 3, kThree},
      {"MODEL", "MODL", kParamList, 0.0f, 12, kTwelve},
      {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
      {"LEVEL", "LEVL", kParamPercent, 0.5f, 0, nullptr},
  };
  return kParams;
}

inline const ParamDesc* TestModule::SubtrackParams(int) {
  static const ParamDesc kLane[2] = {
      {"DECAY", "DEC", kParamPercent, 0.5f, 0, nullptr},
      {"TONE", "TONE", kParamPercent, 0.5f, 0, nullptr},
  };
  return kLane;
}

// Registry index of the test module (registered once per test program).
inline int TestModuleIndex(bool kit) {
  static const int plain = RegisterEngine("testmod", "TEST", [] { return new TestModule(false); },
                                          false, kBuiltinAbi) ? FindEngine("testmod") : -1;
  static const int kit_index = RegisterEngine("testkit", "TEST", [] { return new TestModule(true); },
                                              false, kBuiltinAbi) ? FindEngine("testkit") : -1;
  return kit ? kit_index : plain;
}

class AppFixture {
 public:
  // With a modulation plug-in when one is given (it must outlive the fixture).
  explicit AppFixture(PluginExtension* mod_plugin = nullptr) {
    char pattern[] = "/tmp/fent_app_XXXXXX";
    dir = mkdtemp(pattern);
    project = std::make_unique<ProjectState>();
    engine = std::make_unique<AudioEngine>(*project, settings, mod_plugin);
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      ResetProject(*project, *engine);
    }
    MakeApp();
  }
  ~AppFixture() {
    app.reset();
    if (recorder) recorder->Stop();
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }

  // A new App over the same project, engine and folder (a restart).
  void MakeApp() {
    app = std::make_unique<App>(project.get(), &settings, engine.get(), recorder.get(), nullptr, dir);
    app->custom_layout = [this](App& a) { a.controls = layout; };
    app->event_tap = [this](const AudioEvent& e) { events.push_back(e); };
  }

  // What a file holds ("" when it cannot be read).
  static std::string Read(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
  }

  // Puts a module of the registry on a voice (as the module picker would).
  void PutModule(int voice, int registry_index) {
    Engine* module = List()[registry_index].factory();
    module->Init();
    Engine* old;
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      old = engine->SetVoiceEngine(voice, registry_index, module);
      CopyText(project->module_id[voice], List()[registry_index].id);
    }
    delete old;
  }

  // A sampler take in the engine's recorder: silence with `sound` frames of
  // signal after `lead` nearly silent frames and `tail` silent ones.
  void FillSampleRecorder(int lead, int sound, int tail) {
    SampleRecorder& r = engine->sample_recorder;
    r.buffer.assign(2 * 1440000, 0.0f);
    int n = 0;
    for (int i = 0; i < lead; ++i, ++n) r.buffer[2 * n] = r.buffer[2 * n + 1] = 0.001f;
    for (int i = 0; i < sound; ++i, ++n) r.buffer[2 * n + (i & 1)] = 0.3f;
    n += tail;
    r.written.store(n);
  }

  void Press(int b) { app->Button(b, true); }
  void Release(int b) { app->Button(b, false); }
  void Tap(int b) {
    Press(b);
    Release(b);
  }

  // Moves the open list's highlight down to the row that reads `row`, as
  // the D-pad would; a failure saying so when no row reads so or DOWN never
  // gets there.
  ::testing::AssertionResult HighlightListRow(const std::string& row) {
    const auto at = std::find(app->list.items.begin(), app->list.items.end(), row);
    if (at == app->list.items.end()) return ::testing::AssertionFailure() << "no list row reads \"" << row << "\"";
    const int index = static_cast<int>(at - app->list.items.begin());
    return testing::StepUntil("the highlight on \"" + row + "\"", static_cast<int>(app->list.items.size()),
                              [&] { return app->list.selection == index; }, [&] { Tap(kDown); });
  }

  // Puts the focus on the shown page's control of that type, index and
  // param, as the D-pad would; false when the page has none.
  bool FocusOn(int type, int index, int param = 0) {
    for (size_t i = 0; i < app->controls.size(); ++i) {
      const Control& c = app->controls[i];
      // -1 takes any index or param.
      if (c.type != type || (index >= 0 && c.index != index) || (param >= 0 && c.param != param)) continue;
      app->focus[app->page] = static_cast<int>(i);
      return true;
    }
    return false;
  }

  static Control Make(int type, int index, int param, float x, float y, float w = 20,
                      float h = 20) {
    Control c;
    c.type = type;
    c.index = index;
    c.param = param;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    return c;
  }

  int Count(int kind) const {
    int n = 0;
    for (const AudioEvent& e : events) n += e.kind == kind;
    return n;
  }

  std::string dir;
  std::unique_ptr<ProjectState> project;
  Settings settings;
  std::unique_ptr<AudioEngine> engine;
  std::unique_ptr<MixRecorder> recorder;  // made by tests that record (then MakeApp)
  std::unique_ptr<App> app;
  std::vector<Control> layout;
  std::vector<AudioEvent> events;
};

}  // namespace fent

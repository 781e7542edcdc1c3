// The footer names what the keys do where the focus is: on every page and
// overlay, at every control (two with the same footer text can still do
// different things), each key the footer names is pressed from the same
// starting point and must change something a user would notice; where the footer leaves out A, A + D-pad or X, pressing it
// must change nothing (a message saying why may still appear).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/io/MixRecorder.h"
#include "core/project/SharedValue.h"
#include "core/registry/EngineRegistry.h"
#include "ui/app/AppTestFixture.h"
#include "ui/pages/FocusWalk.h"
#include "ui/pages/TestModPlugin.h"

namespace fent {
namespace footer_promise_test {

using Presses = std::vector<std::pair<int, bool>>;  // (button, down) in order

Presses Tapped(int b) { return {{b, true}, {b, false}}; }
Presses Held(int holder, int b) { return {{holder, true}, {b, true}, {b, false}, {holder, false}}; }

// The ways to press what a footer key names; pressing any one of them must
// change something (A + D-pad at an end of its range turns one way only).
std::vector<Presses> WaysToPress(const std::string& key) {
  static const int kDirections[4] = {kUp, kDown, kLeft, kRight};
  std::vector<Presses> ways;
  if (key == "A+DPAD" || key == "DPAD") {
    for (int d : kDirections) ways.push_back(key == "DPAD" ? Tapped(d) : Held(kA, d));
  } else if (key == "L1/R1") {
    ways = {Tapped(kL1), Tapped(kR1)};
  } else if (key == "L2/R2") {
    ways = {Tapped(kL2), Tapped(kR2)};
  } else if (key == "SEL+X") {
    ways = {Held(kSelect, kX)};
  } else if (key == "SEL+A") {
    ways = {Held(kSelect, kA)};
  } else {
    const std::pair<const char*, int> plain[] = {{"A", kA}, {"B", kB}, {"X", kX}, {"Y", kY},
                                                 {"START", kStart}, {"SELECT", kSelect}};
    for (const auto& [name, button] : plain) {
      if (key == name) ways = {Tapped(button)};
    }
  }
  return ways;
}

// What a press leaves that a user would notice, apart from the message.
struct Seen {
  std::string state;
  std::string message;
};

using pagetest::WalkScene;

class FooterPromiseTest : public ::testing::Test, public AppFixture {
 protected:
  // A recorder, so that the mix recording keys work as in the program, and
  // optionally a modulation plug-in.
  void Start(PluginExtension* plugin) {
    app.reset();
    recorder = std::make_unique<MixRecorder>();
    engine = std::make_unique<AudioEngine>(*project, settings, plugin);
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      ResetProject(*project, *engine);
    }
    MakeApp();
  }

  // Marks the world as arranged: every press starts from it.
  void Keep() {
    kept_project = std::make_unique<ProjectState>();
    std::memcpy(static_cast<void*>(kept_project.get()), project.get(), sizeof(ProjectState));
    kept_settings = settings;
    project_touched = false;
  }

  // The project (megabytes of patterns) is compared whole after every press,
  // and copied back only after a press that changed it.
  bool ProjectKept() {
    const bool kept = std::memcmp(project.get(), kept_project.get(), sizeof(ProjectState)) == 0;
    project_touched |= !kept;
    return kept;
  }

  // A fresh App over the arranged world, brought to the scene's stop i.
  void Reset(const WalkScene& scene, size_t stop) {
    app.reset();
    if (recorder->recording.load()) recorder->Stop();
    engine->sample_recorder.armed.store(false);
    engine->sample_recorder.source.store(0);
    engine->live_record.store(false);
    engine->song_start_row.store(0);
    if (project_touched) {
      std::memcpy(static_cast<void*>(project.get()), kept_project.get(), sizeof(ProjectState));
      project_touched = false;
    }
    settings = kept_settings;
    events.clear();
    MakeApp();
    app->custom_layout = nullptr;
    scene.open(*app);
    pagetest::FocusOnStop(*app, scene, stop);
  }

  Seen Look() {
    std::string s;
    auto put = [&s](long long v) { s += std::to_string(v) + ","; };
    s += ProjectKept() ? "project kept," : "project changed,";
    s += std::string(reinterpret_cast<const char*>(&settings), sizeof settings) ==
                 std::string(reinterpret_cast<const char*>(&kept_settings), sizeof kept_settings)
             ? "settings kept,"
             : "settings changed,";
    for (long long v : {app->page, pagetest::FocusOf(*app), static_cast<int>(app->lock_page_open),
                        static_cast<int>(app->kit_lanes_open), app->selected_voice, app->mod_tab, app->current_slot,
                        app->step_page, static_cast<int>(app->clipboard_valid), static_cast<int>(app->quit),
                        static_cast<int>(app->list.open), app->list.selection, static_cast<int>(app->help_open),
                        static_cast<int>(app->recording_open), static_cast<int>(events.size()),
                        static_cast<int>(engine->live_record.load()), engine->song_start_row.load(),
                        static_cast<int>(recorder->recording.load())})
      put(v);
    for (int l : app->lane) put(l);
    s += app->list.title + "|" + app->confirm_prompt;
    return {s, app->message_timer > 0.0f ? app->message : ""};
  }

  void Do(const Presses& presses) {
    for (const auto& [button, down] : presses) app->Button(button, down);
  }

  // Walks the scene: at every focus stop, each key its footer names (one way
  // of pressing it that changes something is enough), and A, A + D-pad and X
  // where it leaves them out (no way of pressing them may change anything).
  // Every press starts from a fresh App at the stop, which the footer and
  // the state before the press are read from once.
  std::string Check(const WalkScene& scene) {
    std::string report;
    Reset(scene, 0);
    const size_t stops = pagetest::FocusStops(*app, scene);
    for (size_t i = 0; i < stops; ++i) {
      Reset(scene, i);
      const Control* c = app->SelectedControl();
      const int type = c ? c->type : kCtlNone;
      std::vector<std::pair<std::string, std::string>> hints = app->HintPairs();
      if (app->HelpHintShown()) hints.push_back({"SELECT", "HELP"});
      const Seen before = Look();
      char where[96];
      std::snprintf(where, sizeof where, "%s, control %zu (type %d, index %d, param %d)", scene.name, i, type,
                    c ? c->index : 0, c ? c->param : 0);

      // Whether pressing changed the state (first) or the message (second).
      auto press = [&](const Presses& way) {
        Reset(scene, i);
        Do(way);
        const Seen after = Look();
        return std::make_pair(after.state != before.state, after.message != before.message);
      };
      std::set<std::string> named;
      for (const auto& [key, action] : hints) {
        named.insert(key);
        const std::vector<Presses> ways = WaysToPress(key);
        if (ways.empty()) report += std::string(where) + ": no way to press " + key + "\n";
        bool changed = false;
        for (size_t w = 0; w < ways.size() && !changed; ++w) {
          const auto [state, message] = press(ways[w]);
          changed = state || message;
        }
        if (!changed) report += std::string(where) + ": footer offers \"" + key + " " + action + "\", which does nothing\n";
      }
      if (!scene.walk) continue;
      for (const char* key : {"A", "A+DPAD", "X"}) {
        if (named.count(key)) continue;
        for (const Presses& way : WaysToPress(key)) {
          if (press(way).first) {
            report += std::string(where) + ": footer leaves out " + key + ", which changes something\n";
            break;
          }
        }
      }
    }
    return report;
  }

  std::unique_ptr<ProjectState> kept_project;
  Settings kept_settings;
  bool project_touched = false;  // changed since it was last copied back
};

constexpr int kSamplerVoice = 1;
constexpr int kKitVoice = 2;

TEST_F(FooterPromiseTest, EveryKeyAPagesFooterNamesDoesSomethingThere) {
  Start(nullptr);
  PutModule(kSamplerVoice, FindEngine("sampler"));
  PutModule(kKitVoice, TestModuleIndex(true));
  // Three song rows, so that deleting one shows.
  for (int r = 1; r < 3; ++r) project->song[r] = project->song[0];
  project->song_length = 3;
  Keep();

  std::string report;
  for (const WalkScene& scene : pagetest::EveryPageScene(kSamplerVoice, kKitVoice)) report += Check(scene);
  EXPECT_TRUE(report.empty()) << report;
}

TEST_F(FooterPromiseTest, TheModPagesFooterHoldsWithAPlugin) {
  pagetest::TestModPlugin plugin;
  Start(&plugin);
  Keep();
  EXPECT_EQ(Check(pagetest::OnPage("MOD", kMod)), "");
}

TEST_F(FooterPromiseTest, OverlaysOfferOnlyTheirWorkingKeys) {
  Start(nullptr);
  PutModule(kSamplerVoice, FindEngine("sampler"));
  Keep();
  auto sample_list_at = [](int row_from_end) {
    return [row_from_end](App& a) {
      a.SelectVoice(kSamplerVoice);
      a.SetPage(kVoice);
      a.OpenSamplePicker(kSamplerVoice);
      a.list.selection = a.list.Count() - 1 - row_from_end;
    };
  };
  const WalkScene scenes[] = {
      {"list that plays live", [](App& a) { a.OpenList("LFO 1  SHAPE", {"SINE", "SAW"}, 0, 0, [](int) {}); }, false},
      {"sample list", sample_list_at(2), false},
      {"sample list on RECORD THE MIX", sample_list_at(1), false},
      {"sample list on RECORD THE INPUT", sample_list_at(0), false},
      {"image list with no pictures", [](App& a) { a.OpenImagePicker(); }, false},
      {"module list", [](App& a) { a.OpenEnginePicker(0); }, false},
      {"help", [](App& a) { a.help_open = true; }, false},
      {"recording screen",
       [](App& a) {
         a.SelectVoice(kSamplerVoice);
         a.SetPage(kVoice);
         a.StartRecording(kSamplerVoice, 0);
       },
       false},
      {"question", [](App& a) { a.Confirm("SURE?", [] {}); }, false},
  };
  std::string report;
  for (const WalkScene& scene : scenes) report += Check(scene);
  EXPECT_TRUE(report.empty()) << report;

  // The rows that record say so.
  Reset(scenes[2], 0);
  EXPECT_EQ(app->HintPairs()[1], (std::pair<std::string, std::string>{"A", "RECORD"}));
  Reset(scenes[1], 0);
  EXPECT_EQ(app->HintPairs()[1], (std::pair<std::string, std::string>{"A", "LOAD"}));
}

}  // namespace footer_promise_test
}  // namespace fent

// The footer names what the keys do where the focus is: on every page and
// overlay, for every kind of focused control, each key the footer names is
// pressed from the same starting point and must change something a user
// would notice; where the footer leaves out A, A + D-pad or X, pressing it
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

// One scene: the world the test starts from (modules, song rows), what
// brings the App to the page or overlay, and whether its focus is walked.
struct Scene {
  const char* name;
  std::function<void(App&)> open;
  bool walk = true;  // false: an overlay, shown as it opens
};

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
  }

  // A fresh App over the arranged world, brought to the scene.
  void Reset(const Scene& scene) {
    app.reset();
    if (recorder->recording.load()) recorder->Stop();
    engine->sample_recorder.armed.store(false);
    engine->sample_recorder.source.store(0);
    engine->live_record.store(false);
    engine->song_start_row.store(0);
    if (std::memcmp(project.get(), kept_project.get(), sizeof(ProjectState)) != 0)
      std::memcpy(static_cast<void*>(project.get()), kept_project.get(), sizeof(ProjectState));
    settings = kept_settings;
    events.clear();
    MakeApp();
    app->custom_layout = nullptr;
    scene.open(*app);
  }

  int& FocusOf() { return app->lock_page_open ? app->lock_focus : app->focus[app->page]; }

  // Puts the focus on control i as the D-pad lands there: the rack follows
  // its tile, and the SEQ grid selects the voice of the row.
  void FocusOn(size_t i) {
    FocusOf() = static_cast<int>(i);
    const Control c = app->controls[i];
    if (app->lock_page_open) return;
    if (app->page == kRack) app->rack_tile = c.index;
    if (app->page == kSeq && !app->KitLanesOpen() && (c.type == kCtlStep || c.type == kCtlTrackName)) {
      app->selected_voice = c.index;
      engine->selected_voice.store(c.index);
    }
  }

  Seen Look() {
    std::string s;
    auto put = [&s](long long v) { s += std::to_string(v) + ","; };
    s += std::memcmp(project.get(), kept_project.get(), sizeof(ProjectState)) == 0 ? "project kept," : "project changed,";
    s += std::string(reinterpret_cast<const char*>(&settings), sizeof settings) ==
                 std::string(reinterpret_cast<const char*>(&kept_settings), sizeof kept_settings)
             ? "settings kept,"
             : "settings changed,";
    for (long long v : {app->page, FocusOf(), static_cast<int>(app->lock_page_open), static_cast<int>(app->kit_lanes_open),
                        app->selected_voice, app->mod_tab, app->current_slot, app->step_page,
                        static_cast<int>(app->clipboard_valid), static_cast<int>(app->quit),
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

  // Walks the scene: each kind of focused control with a footer of its own,
  // each key its footer names, and A, A + D-pad and X where it leaves them out.
  std::string Check(const Scene& scene) {
    std::string report;
    Reset(scene);
    const size_t count = scene.walk ? app->controls.size() : 0;
    std::set<std::pair<int, std::string>> seen;
    for (size_t i = 0; i < std::max<size_t>(count, 1); ++i) {
      Reset(scene);
      if (count > 0) FocusOn(i);
      const Control* c = app->SelectedControl();
      const int type = c ? c->type : kCtlNone;
      std::vector<std::pair<std::string, std::string>> hints = app->HintPairs();
      if (app->HelpHintShown()) hints.push_back({"SELECT", "HELP"});
      std::string line;
      for (const auto& [key, action] : hints) line += key + " " + action + " · ";
      if (!seen.insert({type, line}).second) continue;
      char where[96];
      std::snprintf(where, sizeof where, "%s, control %zu (type %d, index %d, param %d)", scene.name, i, type,
                    c ? c->index : 0, c ? c->param : 0);

      auto press = [&](const Presses& way) {
        Reset(scene);
        if (count > 0) FocusOn(i);
        const Seen before = Look();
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
        for (const Presses& way : ways) {
          const auto [state, message] = press(way);
          changed |= state || message;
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
};

Scene OnPage(const char* name, int page, int voice = 0, std::function<void(App&)> then = nullptr) {
  return {name, [page, voice, then](App& a) {
            a.SelectVoice(voice);
            a.SetPage(page);
            if (then) {
              then(a);
              a.RebuildControls();
            }
          }};
}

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

  auto lock_page = [](int voice, int lane) {
    return [voice, lane](App& a) {
      a.lock_page_open = true;
      a.lock_voice = voice;
      a.lock_lane = lane;
      a.lock_step = 0;
    };
  };
  const Scene scenes[] = {
      OnPage("RACK", kRack),
      OnPage("VOICE", kVoice),
      OnPage("VOICE (SAMPLER)", kVoice, kSamplerVoice),
      OnPage("VOICE (KIT)", kVoice, kKitVoice),
      OnPage("VOICE (KIT LANE)", kVoice, kKitVoice, [](App& a) { a.lane[kKitVoice] = 0; }),
      OnPage("SEQ", kSeq),
      OnPage("SEQ (DRUM LANES)", kSeq, kKitVoice, [](App& a) { a.kit_lanes_open = true; }),
      OnPage("LOCK PAGE", kSeq, 0, lock_page(0, -1)),
      OnPage("LOCK PAGE (DRUM LANE)", kSeq, kKitVoice, lock_page(kKitVoice, 0)),
      OnPage("SONG", kSong),
      OnPage("MIX", kMix),
      OnPage("FX", kFx),
      OnPage("MARBLES", kMarbles),
      OnPage("IMAGE", kImage),
      OnPage("MOD (NO PLUG-IN)", kMod),
      OnPage("SCALE", kScale),
      OnPage("SYS", kSys),
  };
  std::string report;
  for (const Scene& scene : scenes) report += Check(scene);
  EXPECT_TRUE(report.empty()) << report;
}

TEST_F(FooterPromiseTest, TheModPagesFooterHoldsWithAPlugin) {
  pagetest::TestModPlugin plugin;
  Start(&plugin);
  Keep();
  EXPECT_EQ(Check(OnPage("MOD", kMod)), "");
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
  const Scene scenes[] = {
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
  for (const Scene& scene : scenes) report += Check(scene);
  EXPECT_TRUE(report.empty()) << report;

  // The rows that record say so.
  Reset(scenes[2]);
  EXPECT_EQ(app->HintPairs()[1], (std::pair<std::string, std::string>{"A", "RECORD"}));
  Reset(scenes[1]);
  EXPECT_EQ(app->HintPairs()[1], (std::pair<std::string, std::string>{"A", "LOAD"}));
}

}  // namespace footer_promise_test
}  // namespace fent

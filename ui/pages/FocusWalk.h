// Every focus position of every page, as the tests walk them: each page and
// each mode that gives it other controls (a sampler voice, a kit voice and
// one of its lanes, the drum lanes, both lock pages), as a scene that brings
// an App there, and the focus put on each of the scene's controls in turn as
// the D-pad would land on it. Walked by the footer test (every key a footer
// names is pressed at every control) and by the frame test (nothing drawn at
// any focus covers a text). Used by the tests only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "ui/app/App.h"

namespace fent::pagetest {

// One scene: what brings the App to the page or overlay, and whether its
// focus is walked.
struct WalkScene {
  const char* name;
  std::function<void(App&)> open;
  bool walk = true;  // false: an overlay, shown as it opens
};

inline WalkScene OnPage(const char* name, int page, int voice = 0, std::function<void(App&)> then = nullptr) {
  return {name, [page, voice, then](App& a) {
            a.SelectVoice(voice);
            a.SetPage(page);
            if (then) {
              then(a);
              a.RebuildControls();
            }
          }};
}

// Every page, and the modes in which a page shows other controls; the world
// holds a sampler on sampler_voice and a module with kit lanes on kit_voice.
inline std::vector<WalkScene> EveryPageScene(int sampler_voice, int kit_voice) {
  auto lock_page = [](int voice, int lane) {
    return [voice, lane](App& a) {
      a.lock_page_open = true;
      a.lock_voice = voice;
      a.lock_lane = lane;
      a.lock_step = 0;
    };
  };
  return {
      OnPage("RACK", kRack),
      OnPage("VOICE", kVoice),
      OnPage("VOICE (SAMPLER)", kVoice, sampler_voice),
      OnPage("VOICE (KIT)", kVoice, kit_voice),
      OnPage("VOICE (KIT LANE)", kVoice, kit_voice, [kit_voice](App& a) { a.lane[kit_voice] = 0; }),
      OnPage("SEQ", kSeq),
      OnPage("SEQ (DRUM LANES)", kSeq, kit_voice, [](App& a) { a.kit_lanes_open = true; }),
      OnPage("LOCK PAGE", kSeq, 0, lock_page(0, -1)),
      OnPage("LOCK PAGE (DRUM LANE)", kSeq, kit_voice, lock_page(kit_voice, 0)),
      OnPage("SONG", kSong),
      OnPage("MIX", kMix),
      OnPage("FX", kFx),
      OnPage("MARBLES", kMarbles),
      OnPage("IMAGE", kImage),
      OnPage("MOD", kMod),
      OnPage("SCALE", kScale),
      OnPage("SYS", kSys),
  };
}

inline int& FocusOf(App& app) { return app.lock_page_open ? app.lock_focus : app.focus[app.page]; }

// The focus positions of a scene as it opens: one per control, or a single
// one where the scene is not walked or has no controls.
inline size_t FocusStops(const App& app, const WalkScene& scene) {
  return scene.walk ? std::max<size_t>(app.controls.size(), 1) : 1;
}

// Puts the focus on stop i as the D-pad lands there: the rack follows its
// tile, and the SEQ grid selects the voice of the row.
inline void FocusOnStop(App& app, const WalkScene& scene, size_t i) {
  if (!scene.walk || i >= app.controls.size()) return;
  FocusOf(app) = static_cast<int>(i);
  const Control c = app.controls[i];
  if (app.lock_page_open) return;
  if (app.page == kRack) app.rack_tile = c.index;
  if (app.page == kSeq && !app.KitLanesOpen() && (c.type == kCtlStep || c.type == kCtlTrackName)) {
    app.selected_voice = c.index;
    if (app.engine) app.engine->selected_voice.store(c.index);
  }
}

}  // namespace fent::pagetest

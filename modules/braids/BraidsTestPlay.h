// Test helper: plays one braids shape through the module as the rack does.
#pragma once

#include <utility>
#include <vector>

#include "modules/braids/BraidsEngine.h"
#include "tests/support/ModuleHarness.h"

namespace fent::braids_testing {

// The SHAPE knob value that selects shape 0..46.
inline float ShapeKnob(int shape) { return static_cast<float>(shape) / 46.0f; }

inline harness::Recording Play(int shape, float note, float timbre, float colour, int blocks = 300,
                               std::vector<std::pair<int, float>> extra = {}) {
  harness::ModulePlay play;
  play.knobs = {{kBraidsShape, ShapeKnob(shape)}, {kBraidsTimbre, timbre}, {kBraidsColour, colour}};
  for (const auto& k : extra) play.knobs.push_back(k);
  play.pitch = note;
  play.blocks = blocks;
  return harness::PlayModule(CreateBraidsEngine, play);
}

}  // namespace fent::braids_testing

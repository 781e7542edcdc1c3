// Test helper: plays one plaits model on its own, without the voice's gate
// and 16-bit output stage, so a test hears the model's raw float OUT (left)
// and AUX (right). Runs on a fresh thread like every harness render, so the
// random state starts from its seed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/engines/Engine.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits::testing {

// Called before each 24-sample block; may change the parameters.
using ModelAutomation = std::function<void(int block, PlaitsEngineParameters& parameters)>;

inline PlaitsEngineParameters ModelParameters(float note, float harmonics, float timbre,
                                              float morph, int32_t trigger = 0) {
  return {trigger, note, timbre, morph, harmonics, 0.8f};
}

// Strikes at block 0 (a rising edge, then high) unless the parameters say
// kTriggerUnpatched.
template <typename Model>
harness::Recording PlayModel(const PlaitsEngineParameters& base, int blocks,
                             const ModelAutomation& automation = {}) {
  auto model = std::make_unique<Model>();
  std::vector<float> memory(kPlaitsSharedBufferSize / sizeof(float), 0.0f);
  PlaitsBufferAllocator allocator(memory.data(), kPlaitsSharedBufferSize);
  model->Init(&allocator);
  model->Reset();
  PlaitsEngineParameters parameters = base;
  return harness::RenderBlocks(
      [&](int block, float* out, float* aux, int frames) {
        if (!(base.trigger & kTriggerUnpatched)) {
          parameters.trigger = block == 0 ? kTriggerRisingEdge | kTriggerHigh : 0;
        }
        if (automation) automation(block, parameters);
        bool enveloped = false;
        model->Render(parameters, out, aux, static_cast<size_t>(frames), &enveloped);
      },
      blocks);
}

}  // namespace fent::plaits::testing

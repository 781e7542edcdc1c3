// One of the engine's two voices together with its LFO and its inputs.
#pragma once

#include "modules/plaits/fm/Dx7Patch.h"
#include "modules/plaits/fm/SixOpLfo.h"
#include "modules/plaits/fm/SixOpVoice.h"

namespace fent::plaits {

struct SixOpVoiceSlot {
  void Init(const FmAlgorithms* algorithms, float sample_rate) {
    patch = nullptr;
    lfo.Init(sample_rate);
    voice.Init(algorithms, sample_rate);
    parameters = SixOpVoiceParameters{};
  }

  // A different patch goes to the voice (applied at its next render) and
  // sets up the LFO.
  void SetPatch(const Dx7Patch* p) {
    if (p == patch) return;
    patch = p;
    voice.SetPatch(p);
    if (p != nullptr) lfo.Set(*p);
  }

  const Dx7Patch* patch = nullptr;
  SixOpLfo lfo;
  SixOpVoice voice;
  SixOpVoiceParameters parameters;
};

}  // namespace fent::plaits

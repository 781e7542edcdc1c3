// Stand-in base for a plaits model whose sound is not built yet: it holds its
// slot in the voice, takes no memory and renders silence.
#pragma once

#include <cstring>

#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class SilentEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator*) override {}
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters&, float* out, float* aux, size_t size,
              bool*) override {
    std::memset(out, 0, size * sizeof(float));
    std::memset(aux, 0, size * sizeof(float));
  }
};

}  // namespace fent::plaits

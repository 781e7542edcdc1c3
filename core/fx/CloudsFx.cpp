// Stand-in for the granular effect until the granular processor lands: it
// occupies its registry row and slot A, takes no memory and returns silence.
#include <new>

#include "core/fx/FxFactories.h"

namespace fent {
namespace {

class CloudsFx final : public Effect {
 public:
  void Init() override {}
  void Process(const float* params, const float* in_left, const float* in_right, float* out_left,
               float* out_right, int frames, float bpm) override {
    for (int n = 0; n < frames; ++n) out_left[n] = out_right[n] = 0.0f;
  }
};

}  // namespace

Effect* CreateCloudsFx() { return new (std::nothrow) CloudsFx(); }

}  // namespace fent

// WAVETABLE: scans a three-dimensional grid of single-cycle waves. TIMBRE
// and MORPH move across an 8 x 8 bank, HARMONICS through the banks (0, 1, 2,
// a scrambled fourth, then back); above the middle of HARMONICS the position
// snaps more and more to the grid. The waves are stored integrated and
// differentiated after reading, which band-limits them. AUX is OUT reduced
// to 65 levels.
#pragma once

#include <cstdint>

#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class WavetableEngine : public Engine {
 public:
  static constexpr int kWaveMapSize = 256;

  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  // Rebuilds the wave map (in shared memory); data is not used.
  void LoadUserData(const uint8_t* data) override;
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Wave number behind map entry 64 bank + 8y + x.
  static int MapEntry(int entry);
  // A position within the grid pulled by amount (0..1) towards a steep step
  // at the middle of its cell, so the scan lands on whole waves.
  static float SnapPosition(float position, float amount);

 private:
  float phase_ = 0.0f;
  float x_pre_ = 0.0f, y_pre_ = 0.0f, z_pre_ = 0.0f;
  float x_ = 0.0f, y_ = 0.0f, z_ = 0.0f;
  float x_target_ = 0.0f, y_target_ = 0.0f, z_target_ = 0.0f;
  float f0_ = 0.0f;
  const int16_t** wave_map_ = nullptr;
  float differentiator_lp_ = 0.0f;
  float differentiator_previous_ = 0.0f;
  // The differentiator has seen a sample: until then its previous input is
  // the first one read, so the first note does not start with a jump.
  bool primed_ = false;
};

}  // namespace fent::plaits

// WAVE TERRAIN: a point circles at the note's frequency over a landscape, and
// the sound is the height under it. HARMONICS morphs through eight terrains
// (five formulas, three made from the wavetable banks; a ninth from user
// data when one is loaded), TIMBRE sets the circle's radius, MORPH moves it
// along x. OUT: the height; AUX: a sine whose phase the path and the height
// drive. Runs at twice the rate, averaged down.
#pragma once

#include <cstdint>

#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class WaveTerrainEngine : public Engine {
 public:
  static constexpr int kTerrains = 8;

  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  // 64 x 64 signed bytes (row by y, column by x), or null for none.
  void LoadUserData(const uint8_t* data) override;
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Height of terrain k at (x, y); x and y about -1..1. Reads never leave
  // the tables, however far the point strays.
  float Terrain(int k, float x, float y) const;

 private:
  float x_ = 1.0f;
  float y_ = 0.0f;
  float rotation_ = 0.0f;
  float radius_ = 0.0f;
  float offset_ = 0.0f;
  float terrain_ = 0.0f;
  float* work_ = nullptr;  // x values of 2 x size points, then their y values
  const int8_t* user_terrain_ = nullptr;
};

}  // namespace fent::plaits

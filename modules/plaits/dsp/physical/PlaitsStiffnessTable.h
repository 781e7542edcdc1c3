// How far apart the modes of a struck object lie, from HARMONICS: negative
// (compressed, like a bar), 0 between 0.25 and 0.3 (harmonic), then rising to
// 2 (strongly stretched, like bells and plates). 65 entries at structure x 64.
#pragma once

namespace fent::plaits {

constexpr int kPlaitsStiffnessTableSize = 65;

struct PlaitsStiffnessTableData {
  float v[kPlaitsStiffnessTableSize];
};
extern const PlaitsStiffnessTableData kPlaitsStiffnessTable;

// structure 0..1, linearly interpolated; the top entry is read alone at 1.
float PlaitsStiffness(float structure);

}  // namespace fent::plaits

// Names of the modulation route sources (an LFO's SHAPE) and the ordered list
// of sources offered when the user picks or steps through shapes.
#pragma once

#include <vector>

namespace fent {

// The modulation plug-in's outputs as the shape names see them: how many it
// has (0 without a plug-in) and their names (null treated as "").
struct ModOutputNames {
  int count = 0;
  const char* names[8] = {};
};

// Display name of source code: the table name, the plug-in's output name for
// 26..33 when it has that output, "?" above 33.
const char* LfoShapeName(unsigned code, const ModOutputNames& outputs);

// Codes offered, in display order: shapes, marbles outputs, image bands,
// plug-in outputs (when loaded), sticks; current appended when not among them.
std::vector<int> LfoShapeList(int current, const ModOutputNames& outputs);

}  // namespace fent

/*
 * Maps modulation source codes 0..33 to display names and builds the picker's ordered code list.
 * Codes 26..33 take the plug-in output's name while the plug-in has that output, and their table
 * name otherwise.
 */
#include "ui/widgets/LfoShapes.h"

#include <algorithm>

namespace fent {

namespace {

constexpr const char* kShapeNames[34] = {
    "SINE",    "TRI",     "SAW UP",  "SAW DN",  "SQUARE",  "S&H",     "SMOOTH",
    "MRB X1",  "MRB X2",  "MRB X3",  "MRB Y",   "IMAGE",   "JOY LX",  "JOY LY",
    "JOY RX",  "JOY RY",  "IMAGE01", "IMAGE02", "IMAGE03", "IMAGE04", "IMAGE05",
    "IMAGE06", "IMAGE07", "IMAGE08", "IMAGE09", "IMAGE10", "MOD 1",   "MOD 2",
    "MOD 3",   "MOD 4",   "MOD 5",   "MOD 6",   "MOD 7",   "MOD 8"};

constexpr int kFirstModOutput = 26;

}  // namespace

const char* LfoShapeName(unsigned code, const ModOutputNames& outputs) {
  if (code > 33) return "?";
  if (code >= static_cast<unsigned>(kFirstModOutput)) {
    const int k = static_cast<int>(code) - kFirstModOutput;
    // The index is capped at both count and 8, so with count 3 only codes 26..28 are renamed and
    // 29 falls back to "MOD 4". A null name shows as "".
    if (k < std::min(outputs.count, 8)) return outputs.names[k] ? outputs.names[k] : "";
  }
  return kShapeNames[code];
}

std::vector<int> LfoShapeList(int current, const ModOutputNames& outputs) {
  std::vector<int> list = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  const int k = std::clamp(outputs.count, 0, 8);
  for (int i = 0; i < k; ++i) list.push_back(kFirstModOutput + i);
  for (int stick = 12; stick <= 15; ++stick) list.push_back(stick);
  // A current code the list lacks, such as 11 or an output the plug-in no longer has, is added
  // last so the list still holds the value in use.
  if (std::find(list.begin(), list.end(), current) == list.end()) list.push_back(current);
  return list;
}

}  // namespace fent

#include "ui/canvas/SmallText.h"

#include <algorithm>

namespace fent {

namespace {

// How much partial coverage is raised at the smallest sizes: enough that the
// thinnest stem of the interface fonts at 7 to 9 pixels per em shows in its
// colour, while an edge pixel a tenth covered stays faint.
constexpr int kThinStrokeGainPercent = 135;

}  // namespace

uint8_t StrengthenedCoverage(uint8_t coverage, int px) {
  if (px > kThinStrokeMaxPixels) return coverage;
  return static_cast<uint8_t>(std::min(255, (coverage * kThinStrokeGainPercent + 50) / 100));
}

void StrengthenThinStrokes(std::vector<uint8_t>& bitmap, int px) {
  if (px > kThinStrokeMaxPixels) return;
  for (uint8_t& c : bitmap) c = StrengthenedCoverage(c, px);
}

bool IsFlatMark(int height, int px) { return height > 0 && height * 3 <= px; }

uint8_t PeakCoverage(const std::vector<uint8_t>& bitmap) {
  uint8_t peak = 0;
  for (uint8_t c : bitmap) peak = std::max(peak, c);
  return peak;
}

}  // namespace fent

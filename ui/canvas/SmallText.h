// Glyphs at the handheld's small text sizes. A stroke thinner than a pixel,
// or one that falls across two pixel rows, never reaches its colour: a dim
// label at 8 pixels per em reads as a smudge on the 640 x 480 screen. Two
// remedies, applied where a glyph is rasterised: a flat mark (hyphen, dash,
// dot, underscore) is slid by at most half a pixel onto the pixel rows, and at
// the smallest sizes every glyph's partial coverage is strengthened so its
// thin stems come near their full colour. Letters keep their place, and text
// above kFlatMarkMaxPixels is drawn exactly as its outline gives it.
#pragma once

#include <cstdint>
#include <vector>

namespace fent {

// Glyphs at this many pixels per em or fewer have their coverage raised.
constexpr int kThinStrokeMaxPixels = 9;
// Flat marks at this many pixels per em or fewer are fitted to the pixel rows.
constexpr int kFlatMarkMaxPixels = 16;

// Coverage after strengthening at the pixel size (unchanged above
// kThinStrokeMaxPixels; 0 stays 0 and 255 stays 255).
uint8_t StrengthenedCoverage(uint8_t coverage, int px);
void StrengthenThinStrokes(std::vector<uint8_t>& bitmap, int px);

// A glyph whose ink spans at most a third of the em in height: a mark, not a
// letter or digit.
bool IsFlatMark(int height, int px);

uint8_t PeakCoverage(const std::vector<uint8_t>& bitmap);

}  // namespace fent

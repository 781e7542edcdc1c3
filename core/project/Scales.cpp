/*
 * Holds a constant table of named scales, each given as a text of semitone numbers, and turns each
 * text into a 12-bit pitch-class mask at compile time. All lookups clamp the scale index into the
 * table first. QuantizeToScale rounds a pitch to the nearest whole semitone, then searches outward
 * from it for the closest note whose pitch class, counted from the root, is set in the mask.
 * SnapNoteToScale uses the quantizer and holds the result to the MIDI note range.
 */
#include "core/project/Scales.h"

#include <cmath>

namespace fent {
namespace {

// Each row's semitone text is the only source of its mask. Changing a row changes its mask, and
// the static_assert below must then be changed to match, or the build fails.
constexpr ScaleRow kScales[kScaleCount] = {
    {"CHROMATIC", "0 1 2 3 4 5 6 7 8 9 10 11"},
    {"MAJOR", "0 2 4 5 7 9 11"},
    {"MINOR", "0 2 3 5 7 8 10"},
    {"HARMONIC MIN", "0 2 3 5 7 8 11"},
    {"MELODIC MIN", "0 2 3 5 7 9 11"},
    {"DORIAN", "0 2 3 5 7 9 10"},
    {"PHRYGIAN", "0 1 3 5 7 8 10"},
    {"LYDIAN", "0 2 4 6 7 9 11"},
    {"MIXOLYDIAN", "0 2 4 5 7 9 10"},
    {"LOCRIAN", "0 1 3 5 6 8 10"},
    {"MAJOR PENTA", "0 2 4 7 9"},
    {"MINOR PENTA", "0 3 5 7 10"},
    {"BLUES", "0 3 5 6 7 10"},
    {"WHOLE TONE", "0 2 4 6 8 10"},
    {"DIMINISHED", "0 2 3 5 6 8 9 11"},
    {"HIRAJOSHI", "0 2 3 7 8"},
    {"IN SEN", "0 1 5 7 10"},
    {"DOUBLE HARM", "0 1 4 5 7 8 11"},
    {"HUNGARIAN MIN", "0 2 3 6 7 8 11"},
    {"OCTAVES + 5TH", "0 7"},
};

struct MaskTable {
  uint16_t mask[kScaleCount];
};

// Runs entirely at compile time, because ScaleMaskFromText is constexpr, so no mask is ever
// computed at run time.
constexpr MaskTable BuildMasks() {
  MaskTable t{};
  for (int i = 0; i < kScaleCount; ++i) t.mask[i] = ScaleMaskFromText(kScales[i].semitones);
  return t;
}

constexpr MaskTable kMasks = BuildMasks();

// The pitch-class masks the scale list is known by (bit n = n semitones above the root).
static_assert(kMasks.mask[0] == 0xFFF && kMasks.mask[1] == 0xAB5 && kMasks.mask[2] == 0x5AD &&
              kMasks.mask[3] == 0x9AD && kMasks.mask[4] == 0xAAD && kMasks.mask[5] == 0x6AD &&
              kMasks.mask[6] == 0x5AB && kMasks.mask[7] == 0xAD5 && kMasks.mask[8] == 0x6B5 &&
              kMasks.mask[9] == 0x56B && kMasks.mask[10] == 0x295 && kMasks.mask[11] == 0x4A9 &&
              kMasks.mask[12] == 0x4E9 && kMasks.mask[13] == 0x555 && kMasks.mask[14] == 0xB6D &&
              kMasks.mask[15] == 0x18D && kMasks.mask[16] == 0x4A3 && kMasks.mask[17] == 0x9B3 &&
              kMasks.mask[18] == 0x9CD && kMasks.mask[19] == 0x081);

// Out-of-range indices fall to the nearest end of the table: -1 gives row 0 and 25 gives row 19.
constexpr int ClampScale(int i) { return i < 0 ? 0 : (i >= kScaleCount ? kScaleCount - 1 : i); }

}  // namespace

const ScaleRow& ScaleAt(int i) { return kScales[ClampScale(i)]; }
const char* ScaleName(int i) { return kScales[ClampScale(i)].name; }
uint16_t ScaleMask(int i) { return kMasks.mask[ClampScale(i)]; }

float QuantizeToScale(int root, int scale, float pitch) {
  // Holding the pitch to ±1e6 keeps the floor and the int cast in range. For example, infinity
  // becomes 1e6.
  float x = std::isnan(pitch) ? 0.0f : pitch;
  if (x > 1.0e6f) x = 1.0e6f;
  if (x < -1.0e6f) x = -1.0e6f;
  // Halves round up: 60.5 gives 61, and -0.5 gives floor(0.0), which is 0.
  const int n = static_cast<int>(std::floor(x + 0.5f));
  const unsigned mask = ScaleMask(scale);
  // An empty or full mask accepts any note, so the rounded note is returned as it is.
  if (mask == 0 || mask == 0xFFF) return static_cast<float>(n);

  // The root is folded into 0..11 even when negative: -10 gives 2, and 14 gives 2.
  const int r = ((root % 12) + 12) % 12;
  // The double modulo keeps the pitch class non-negative for notes below the root. For example,
  // with root 2 and k = 60, (58 % 12) = 10 selects bit 10.
  auto in = [mask, r](int k) { return ((mask >> ((((k - r) % 12) + 12) % 12)) & 1u) != 0; };
  if (in(n)) return static_cast<float>(n);
  // Searches outward one semitone at a time. Twelve steps on each side cover every pitch class.
  for (int d = 1; d <= 12; ++d) {
    const bool below = in(n - d);
    const bool above = in(n + d);
    // Both neighbours lie at the same distance from the rounded note, so the unrounded pitch
    // decides; on equal distances the lower note wins. In C major, 61.3 rounds to 61, which is not
    // in the scale: 62 is 0.7 away and 60 is 1.3 away, so the result is 62. For 61.0 the distances
    // are equal, so the result is 60.
    if (below && above) {
      const float to_below = std::fabs(static_cast<float>(n - d) - x);
      const float to_above = std::fabs(static_cast<float>(n + d) - x);
      return static_cast<float>(to_above < to_below ? n + d : n - d);
    }
    if (below) return static_cast<float>(n - d);
    if (above) return static_cast<float>(n + d);
  }
  return static_cast<float>(n);
}

// The snapped note can leave 0..127. With root 1 and octaves plus fifth, 127 snaps to 128, which
// is held to 127.
int SnapNoteToScale(int root, int scale, int note) {
  const int snapped = static_cast<int>(QuantizeToScale(root, scale, static_cast<float>(note)));
  return snapped < 0 ? 0 : (snapped > 127 ? 127 : snapped);
}

}  // namespace fent

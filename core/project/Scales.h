// The 20 named scales and the pitch quantizer that snaps notes (and, with
// hysteresis in the voice renderer, pitch modulation) to a voice's scale.
//
// Threads: everything here is constant (the masks are computed at compile
// time from the semitone texts), so the audio thread, the workers and the
// interface read it freely.
#pragma once

#include <cstdint>

namespace fent {

constexpr int kScaleCount = 20;

struct ScaleRow {
  const char* name;       // shown on the SCALE page
  const char* semitones;  // decimal numbers separated by spaces, 0 = the root
};

// 12-bit pitch-class mask of a semitone text: bit (s mod 12) for every number
// s. Digits accumulate a number; any other character (or the end) ends it.
constexpr uint16_t ScaleMaskFromText(const char* text) {
  uint16_t mask = 0;
  int number = 0;
  bool in_number = false;
  for (const char* p = text;; ++p) {
    if (*p >= '0' && *p <= '9') {
      number = number * 10 + (*p - '0');
      if (number > 1199) number = 1199;
      in_number = true;
      continue;
    }
    if (in_number) mask = static_cast<uint16_t>(mask | (1u << (number % 12)));
    number = 0;
    in_number = false;
    if (*p == '\0') break;
  }
  return mask;
}

// Row clamp(i, 0, 19) of the scale table.
const ScaleRow& ScaleAt(int i);
const char* ScaleName(int i);
uint16_t ScaleMask(int i);

// pitch (semitones on the MIDI note scale) moved to the nearest note of the
// scale on root (pitch class, taken mod 12); the lower one on a tie. Always a
// whole number; a chromatic (or empty) mask rounds halves up. A NaN pitch is
// taken as 0 and the pitch is held to +-1e6.
float QuantizeToScale(int root, int scale, float pitch);

// A played or sequenced note snapped to the scale, held to 0..127 (the rule
// applied when the voice's snap_notes is set and its module has no kit).
int SnapNoteToScale(int root, int scale, int note);

}  // namespace fent

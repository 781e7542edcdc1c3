// The eleven chords shared by the chord-playing models, and the way a chord
// is spread over five voices as an inversion knob turns. The ratio tables
// live in the shared working memory and are rebuilt in Reset; the chord
// selector lives in the object.
#pragma once

#include <cstdint>

#include "modules/plaits/dsp/PlaitsHysteresisQuantizer.h"

namespace fent::plaits {

class PlaitsBufferAllocator;

class PlaitsChordBank {
 public:
  static constexpr int kChordCount = 11;
  static constexpr int kNotesPerChord = 4;
  static constexpr int kVoiceCount = 5;

  // Takes 176 + 44 + 16 bytes; a short buffer leaves the tables null and the
  // bank then reports unit ratios and silent voices.
  void Init(PlaitsBufferAllocator* allocator);
  // Rebuilds ratios and note counts, then sorts the current chord.
  void Reset();
  void SetChord(float harmonics);
  // The current chord's ratios folded into (0, 2], ascending.
  void Sort();
  // Spreads the current chord over five voices for inversion 0..1 (held to
  // that range). Returns the mask of the voices carrying the root.
  int ComputeInversion(float inversion, float* ratios, float* amplitudes);

  int chord_index() const { return chord_selector_.value(); }
  // Ratio of note i (0..3) of the current chord, in table order.
  float ratio(int note) const;
  float sorted_ratio(int note) const;
  int note_count() const;

 private:
  PlaitsHysteresisQuantizer chord_selector_;
  float* ratios_ = nullptr;         // kChordCount x kNotesPerChord
  float* sorted_ratios_ = nullptr;  // kNotesPerChord
  int32_t* note_counts_ = nullptr;  // kChordCount
};

}  // namespace fent::plaits

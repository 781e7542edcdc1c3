/*
 * Holds the chord set as frequency ratios and turns the harmonics control into a chord index with
 * hysteresis. Init takes the ratio, note-count and sorted-ratio arrays from the buffer allocator.
 * Reset fills them from the semitone tables and sorts the current chord. SetChord moves the index
 * that ratio, note_count, Sort and ComputeInversion all read. Sort works only on the chord that is
 * current when it runs, so it must be called again after SetChord for sorted_ratio to match.
 */
#include "modules/plaits/dsp/PlaitsChordBank.h"

#include <algorithm>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/PlaitsBufferAllocator.h"

namespace fent::plaits {
namespace {

// Semitones above the root for each chord's four notes; Reset turns each one into a frequency
// ratio.
const float kChords[PlaitsChordBank::kChordCount][PlaitsChordBank::kNotesPerChord] = {
    {0.0f, 0.01f, 11.99f, 12.0f},  // octave
    {0.0f, 7.0f, 7.01f, 12.0f},    // fifth
    {0.0f, 5.0f, 7.0f, 12.0f},     // sus4
    {0.0f, 3.0f, 7.0f, 12.0f},     // minor
    {0.0f, 3.0f, 7.0f, 10.0f},     // minor 7
    {0.0f, 3.0f, 10.0f, 14.0f},    // minor 9
    {0.0f, 3.0f, 10.0f, 17.0f},    // minor 11
    {0.0f, 2.0f, 9.0f, 16.0f},     // 6/9
    {0.0f, 4.0f, 11.0f, 14.0f},    // major 9
    {0.0f, 4.0f, 7.0f, 11.0f},     // major 7
    {0.0f, 4.0f, 7.0f, 12.0f},     // major
};

// The number of notes note_count() reports for each chord, although every row holds four entries.
const int32_t kNoteCounts[PlaitsChordBank::kChordCount] = {1, 2, 3, 3, 4, 4, 4, 4, 4, 4, 3};

}  // namespace

void PlaitsChordBank::Init(PlaitsBufferAllocator* allocator) {
  ratios_ = allocator->Allocate<float>(kChordCount * kNotesPerChord);
  note_counts_ = allocator->Allocate<int32_t>(kChordCount);
  sorted_ratios_ = allocator->Allocate<float>(kNotesPerChord);
  // Eleven steps, computed as harmonics * 1.02 * 11 - 0.5 and rounded with a hysteresis of 0.075
  // of a step.
  chord_selector_.Init(kChordCount, 0.075f, 11.0f, -0.5f);
}

void PlaitsChordBank::Reset() {
  // Skipped when Init got no memory; Sort and the accessors then fall back to unit ratios and one
  // note.
  if (ratios_ != nullptr) {
    for (int i = 0; i < kChordCount; ++i) {
      for (int j = 0; j < kNotesPerChord; ++j) {
        ratios_[i * kNotesPerChord + j] = SemitonesToRatio(kChords[i][j]);
      }
    }
  }
  if (note_counts_ != nullptr) {
    for (int i = 0; i < kChordCount; ++i) note_counts_[i] = kNoteCounts[i];
  }
  Sort();
}

void PlaitsChordBank::SetChord(float harmonics) {
  // Example: harmonics 0.5 gives 0.51 * 11 - 0.5 = 5.11, which rounds to 5 (minor 9); harmonics
  // 1.0 gives 10.72, which is held to the last chord.
  chord_selector_.Process(0, harmonics * 1.02f);
}

void PlaitsChordBank::Sort() {
  if (sorted_ratios_ == nullptr) return;
  for (int i = 0; i < kNotesPerChord; ++i) {
    float r = ratio(i);
    while (r > 2.0f) r *= 0.5f;
    sorted_ratios_[i] = r;
  }
  std::sort(sorted_ratios_, sorted_ratios_ + kNotesPerChord);
}

float PlaitsChordBank::ratio(int note) const {
  if (ratios_ == nullptr) return 1.0f;
  return ratios_[chord_index() * kNotesPerChord + note];
}

float PlaitsChordBank::sorted_ratio(int note) const {
  return sorted_ratios_ != nullptr ? sorted_ratios_[note] : 1.0f;
}

int PlaitsChordBank::note_count() const {
  return note_counts_ != nullptr ? note_counts_[chord_index()] : 1;
}

int PlaitsChordBank::ComputeInversion(float inversion, float* ratios, float* amplitudes) {
  // Held to 0..1: beyond it the rotations would address voices and octave
  // shifts outside the five-voice layout (NaN reads as 0).
  if (!(inversion > 0.0f)) inversion = 0.0f;
  if (inversion > 1.0f) inversion = 1.0f;
  // Without tables every voice is silent at ratio 1, and voice 0 is reported as the root.
  if (ratios_ == nullptr) {
    for (int v = 0; v < kVoiceCount; ++v) {
      ratios[v] = 1.0f;
      amplitudes[v] = 0.0f;
    }
    return 1;
  }

  // x runs 0..20, four notes times five voices; each unit moves one note up an octave.
  const float x = inversion * static_cast<float>(kNotesPerChord * kVoiceCount);
  const int n = static_cast<int>(x);
  const float fraction = x - static_cast<float>(n);
  // rotations counts whole passes over the four notes; rotated_note is the note that is
  // crossfading now, by fraction.
  const int rotations = n / kNotesPerChord;
  const int rotated_note = n % kNotesPerChord;
  const float* base = &ratios_[chord_index() * kNotesPerChord];

  int mask = 0;
  for (int i = 0; i < kNotesPerChord; ++i) {
    // The base is two octaves down. Note i rises one octave each time n reaches i + 1 + 4k, and 3
    // + n - i is never negative.
    const float transposition = 0.25f * static_cast<float>(1 << ((3 + n - i) / kNotesPerChord));
    // Note i lands on voice i shifted down by rotations, wrapping over five voices; previous is
    // the voice just below it. At inversion 0, notes 0..3 sit on voices 0..3 at 0.25, and voice 4
    // holds the root an octave up at amplitude 0.
    const int target = (i - rotations + kVoiceCount) % kVoiceCount;
    const int previous = (target + kVoiceCount - 1) % kVoiceCount;
    // The moving note sounds on two voices an octave apart and fades from target to previous as
    // fraction grows; the voice that is silent at each step is the only one that retunes.
    if (i == rotated_note) {
      ratios[target] = base[i] * transposition;
      ratios[previous] = ratios[target] * 2.0f;
      amplitudes[previous] = 0.25f * fraction;
      amplitudes[target] = 0.25f * (1.0f - fraction);
    } else if (i < rotated_note) {
      ratios[previous] = base[i] * transposition;
      amplitudes[previous] = 0.25f;
    } else {
      ratios[target] = base[i] * transposition;
      amplitudes[target] = 0.25f;
    }
    // Only note 0 is the root. Both of its voices count while it is the one crossfading, which
    // gives mask 0b10001 at inversion 0.
    if (i == 0) {
      mask |= 1 << previous;
      if (rotated_note == 0) mask |= 1 << target;
    }
  }
  return mask;
}

}  // namespace fent::plaits

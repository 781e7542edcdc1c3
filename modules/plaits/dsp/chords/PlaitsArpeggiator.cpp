/*
 * Moves the chord position (note_, octave_) one step per Clock according to the mode. A note count
 * or range of zero or less counts as 1. Up and down walk note_ through the chord and carry into
 * octave_. Up-down reverses direction at either end. Random draws a new pair from a shared random
 * word.
 */
#include "modules/plaits/dsp/chords/PlaitsArpeggiator.h"

#include "core/dsp/SharedRandomState.h"

namespace fent::plaits {

void PlaitsArpeggiator::Clock(int note_count) {
  const int n = note_count > 0 ? note_count : 1;
  const int range = range_ > 0 ? range_ : 1;
  // With one choice only, there is nothing to step. This return also keeps the random loop below
  // from spinning forever.
  if (n == 1 && range == 1) {
    note_ = 0;
    octave_ = 0;
    return;
  }
  if (mode_ == kRandom) {
    for (;;) {
      const uint32_t w = SharedRandomState::GetWord();
      // The octave and note come from separate bit fields of the same random word.
      const int octave = static_cast<int>((w >> 4) % static_cast<uint32_t>(range));
      const int note = static_cast<int>((w >> 20) % static_cast<uint32_t>(n));
      if (octave != octave_ || note != note_) {
        octave_ = octave;
        note_ = note;
        return;
      }
    }
  }
  if (mode_ == kUp) direction_ = 1;
  if (mode_ == kDown) direction_ = -1;
  note_ += direction_;
  for (;;) {
    if (note_ >= n || note_ < 0) {
      octave_ += direction_;
      note_ = direction_ > 0 ? 0 : n - 1;
    }
    if (octave_ >= range || octave_ < 0) {
      octave_ = direction_ > 0 ? 0 : range - 1;
      if (mode_ == kUpDown) {
        direction_ = -direction_;
        // Restarts one note in from the end, so the end note is not repeated. For example, with 4
        // notes, after the top note 3 the next note is 2.
        note_ = direction_ > 0 ? 1 : n - 2;
        octave_ = direction_ > 0 ? 0 : range - 1;
        continue;
      }
    }
    return;
  }
}

}  // namespace fent::plaits

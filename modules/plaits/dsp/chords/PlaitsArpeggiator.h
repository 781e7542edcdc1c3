// Steps through the notes of a chord over one, two or four octaves: up,
// down, up and down (turning at the ends without repeating them), or at
// random (never the same note twice running).
#pragma once

#include <cstdint>

namespace fent::plaits {

class PlaitsArpeggiator {
 public:
  enum Mode { kUp = 0, kDown = 1, kUpDown = 2, kRandom = 3 };

  void Init() {
    mode_ = kUp;
    range_ = 0;
    note_ = 0;
    octave_ = 0;
    direction_ = 1;
  }
  void set_mode(int mode) { mode_ = mode; }
  void set_range(int range) { range_ = range; }
  // Moves to the next note of a chord of note_count notes.
  void Clock(int note_count);

  int note() const { return note_; }
  int octave() const { return octave_; }

 private:
  int32_t mode_ = kUp;
  int32_t range_ = 0;
  int32_t note_ = 0;
  int32_t octave_ = 0;
  int32_t direction_ = 1;
};

}  // namespace fent::plaits

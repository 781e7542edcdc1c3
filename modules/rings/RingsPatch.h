// What the rings module hands its two parts every block.
#pragma once

namespace fent::rings {

constexpr int kMaxBlockSize = 24;
constexpr int kMaxPolyphony = 4;

struct RingsPatch {
  float structure = 0.25f;
  float brightness = 0.5f;
  float damping = 0.3f;
  float position = 0.5f;
};

struct RingsPerformanceState {
  bool strum = false;
  bool internal_exciter = true;  // no audio input: the parts excite themselves
  bool internal_strum = false;
  bool internal_note = false;
  float tonic = 0.0f;  // semitones; tonic + note is the played pitch
  float note = 69.0f;
  float fm = 0.0f;
  int chord = 0;  // 0..10
};

}  // namespace fent::rings

// The main elements voice (MODAL, STRING, STRINGS) at 32 kHz: a
// gate-driven envelope shaped by CONTOUR drives a bow, a breath blown through
// a tube and a striker; their mix excites the modal resonator or one or five
// strings tuned to a chord. It writes the raw excitation, a centre and a
// side signal, which the part mixes to stereo.
#pragma once

#include <cstdint>

#include "modules/elements/ElementsDiffuser.h"
#include "modules/elements/ElementsExciter.h"
#include "modules/elements/ElementsModalResonator.h"
#include "modules/elements/ElementsMultistageEnvelope.h"
#include "modules/elements/ElementsPatch.h"
#include "modules/elements/ElementsTube.h"
#include "modules/rings/RingsString.h"

namespace fent::elements {

enum ElementsResonatorModel {
  kResonatorModal = 0,
  kResonatorString,
  kResonatorStrings,
};

constexpr int kNumStrings = 5;

// Semitone offsets of the five strings by chord (0..10).
float ElementsChordInterval(int chord, int string);
// Gate flags from the gate now and before.
uint8_t GateFlags(bool gate, bool previous_gate);

// Envelope and exciter boost of a CONTOUR value (shared with the OMINOUS
// voice's contour, which has its own times).
struct ContourShape {
  float levels[4];
  float times[3];
  float boost;
};
ContourShape ResonatorContour(float contour);

class ElementsResonatorVoice {
 public:
  void Init();
  void Panic();
  void Process(const ElementsPatch& patch, bool gate, const float* blow_in, const float* strike_in,
               float* excitation, float* center, float* side, float f, float strength, int size);

  void set_resonator_model(int m) { model_ = m < 0 ? 0 : (m > 2 ? 2 : m); }
  // Scales the resonator's damping for the next blocks (1: as the knobs
  // say); the part eases it when the output runs above full scale.
  void set_damping_scale(float scale) { damping_scale_ = scale; }
  int resonator_model() const { return model_; }
  int chord() const { return chord_; }
  const ElementsExciter& strike_exciter() const { return strike_; }
  float envelope_value() const { return envelope_.value(); }

 private:
  ElementsMultistageEnvelope envelope_;
  ElementsExciter bow_;
  ElementsExciter blow_;
  ElementsExciter strike_;
  ElementsTube tube_;
  ElementsDiffuser diffuser_;
  float diffuser_ring_[ElementsDiffuser::kSize];
  ElementsModalResonator modal_;
  rings::RingsString strings_[kNumStrings];
  float dc_x_ = 0.0f, dc_y_ = 0.0f;
  float damping_scale_ = 1.0f;
  // Keeps the strike's sub-audio (the flow's slowly flipping level, the
  // darkest mallet's long bump) out of the resonators and the output.
  rings::RingsSvf strike_highpass_;
  // Keeps what lies well below the lowest string's fundamental out of the
  // strings: their loop holds it like a note at 0 Hz, louder the higher the
  // note, and nothing of the strings' own sound lives down there.
  rings::RingsSvf string_highpass_;
  float accent_index_ = 0.0f;
  float envelope_level_ = 0.0f;
  float excitation_energy_ = 0.0f;
  float bow_buffer_[kBlockSize], bow_strength_[kBlockSize], blow_buffer_[kBlockSize], strike_buffer_[kBlockSize];
  bool previous_gate_ = false;
  int model_ = kResonatorModal;
  int chord_ = 0;
};

}  // namespace fent::elements

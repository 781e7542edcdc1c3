/*
 * Runs a small string machine once per block. It feeds a note tracker, retunes or triggers voices,
 * and advances one two-segment envelope per voice. Each voice then plays the notes of its chord
 * through an oscillator triple at three octaves, mixed by a registration interpolated from
 * brightness. The input is copied into both outputs first, and the oscillators add onto it while
 * alternating notes between out and aux. The selected effect then processes both buffers, aux is
 * inverted, and the limiter runs last. Voices, envelopes, oscillators and effect state persist
 * across blocks, and the effects share one memory block that a clear request zeroes before the
 * effect runs.
 */
#include "modules/rings/RingsStringSynthPart.h"

#include <cstring>

#include "core/dsp/SemitoneRatio.h"

namespace fent::rings {
namespace {

// MIDI note 69 in cycles per sample at 48 kHz; multiplying it by a semitone ratio gives an
// oscillator frequency.
constexpr float kA4 = 440.0f / 48000.0f;

// Chords by voice count: eight notes for one voice, six for two, four for
// three, three for four.
constexpr float kChords[4][11][8] = {
    {
        {-12.0f, -0.01f, 0.0f, 0.01f, 0.02f, 11.99f, 12.0f, 24.0f},
        {-12.0f, -5.01f, -5.0f, 0.0f, 7.0f, 12.0f, 19.0f, 24.0f},
        {-12.0f, -5.0f, 0.0f, 5.0f, 7.0f, 12.0f, 17.0f, 24.0f},
        {-12.0f, -5.0f, 0.0f, 0.01f, 3.0f, 12.0f, 19.0f, 24.0f},
        {-12.0f, -5.01f, -5.0f, 0.0f, 3.0f, 10.0f, 19.0f, 24.0f},
        {-12.0f, -5.0f, 0.0f, 3.0f, 10.0f, 14.0f, 19.0f, 24.0f},
        {-12.0f, -5.01f, -5.0f, 0.0f, 3.0f, 10.0f, 17.0f, 24.0f},
        {-12.0f, -5.0f, 0.0f, 2.0f, 9.0f, 16.0f, 19.0f, 24.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 11.0f, 14.0f, 19.0f, 24.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 7.0f, 11.0f, 19.0f, 24.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 7.0f, 12.0f, 19.0f, 24.0f},
    },
    {
        {-12.0f, -0.01f, 0.0f, 0.01f, 12.0f, 12.01f},
        {-12.0f, -5.01f, -5.0f, 0.0f, 7.0f, 12.0f},
        {-12.0f, -5.0f, 0.0f, 5.0f, 7.0f, 12.0f},
        {-12.0f, -5.0f, 0.0f, 0.01f, 3.0f, 12.0f},
        {-12.0f, -5.01f, -5.0f, 0.0f, 3.0f, 10.0f},
        {-12.0f, -5.0f, 0.0f, 3.0f, 10.0f, 14.0f},
        {-12.0f, -5.0f, 0.0f, 3.0f, 10.0f, 17.0f},
        {-12.0f, -5.0f, 0.0f, 2.0f, 9.0f, 16.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 11.0f, 14.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 7.0f, 11.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 7.0f, 12.0f},
    },
    {
        {-12.0f, 0.0f, 0.01f, 12.0f},
        {-12.0f, 6.99f, 7.0f, 12.0f},
        {-12.0f, 5.0f, 7.0f, 12.0f},
        {-12.0f, 3.0f, 11.99f, 12.0f},
        {-12.0f, 3.0f, 9.99f, 10.0f},
        {-12.0f, 3.0f, 10.0f, 14.0f},
        {-12.0f, 3.0f, 10.0f, 17.0f},
        {-12.0f, 2.0f, 9.0f, 16.0f},
        {-12.0f, 4.0f, 11.0f, 14.0f},
        {-12.0f, 4.0f, 7.0f, 11.0f},
        {-12.0f, 4.0f, 7.0f, 12.0f},
    },
    {
        {0.0f, 0.01f, 12.0f},
        {0.0f, 7.0f, 12.0f},
        {5.0f, 7.0f, 12.0f},
        {0.0f, 3.0f, 12.0f},
        {0.0f, 3.0f, 10.0f},
        {3.0f, 10.0f, 14.0f},
        {3.0f, 10.0f, 17.0f},
        {2.0f, 9.0f, 16.0f},
        {4.0f, 11.0f, 14.0f},
        {4.0f, 7.0f, 11.0f},
        {4.0f, 7.0f, 12.0f},
    },
};

// Organ registrations by brightness: gains of {8' square, 8' saw, 4' square,
// 4' saw, 2' square, 2' saw}.
constexpr float kRegistrations[11][6] = {
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.1f, 0.0f, 0.0f, 1.0f, 0.0f},
    {1.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
};

// Vowel formants in Hz.
constexpr float kFormants[5][3] = {
    {700.0f, 1100.0f, 2400.0f}, {500.0f, 1300.0f, 1700.0f}, {400.0f, 2000.0f, 2500.0f},
    {600.0f, 800.0f, 2400.0f},  {300.0f, 900.0f, 2200.0f},
};

}  // namespace

// Every index is clamped, so any input reads inside the table. Rows shorter than eight are
// zero-filled by the language, but NotesPerVoice never reaches past a row's written notes: 1 voice
// gives 8, 2 give 6, 3 give 4 and 4 give 3.
float StringSynthChordInterval(int voice_count, int chord, int note) {
  // The table is indexed by the voice count less one: four columns for
  // counts 1..4.
  const int column = voice_count < 1 ? 0 : (voice_count > 4 ? 3 : voice_count - 1);
  chord = chord < 0 ? 0 : (chord > 10 ? 10 : chord);
  note = note < 0 ? 0 : (note > 7 ? 7 : note);
  return kChords[column][chord][note];
}

void RingsStringSynthPart::Init(int16_t* memory) {
  memory_ = memory;
  // memory may be null; the same pointer, null or not, goes to chorus, ensemble and reverb.
  if (memory != nullptr) std::memset(memory, 0, RingsReverb::kSize * sizeof(int16_t));
  for (Voice& v : voices_) v = Voice{};
  voice_count_ = 1;
  active_voice_ = 0;
  acquisition_countdown_ = 0;
  effect_ = kEffectEnsemble;
  clear_effect_ = false;
  tracker_.Init();
  for (auto& triple : oscillators_) {
    for (auto& o : triple) o.Init();
  }
  for (auto& f : formant_) f = RingsSvf{};
  chorus_.Init(memory);
  ensemble_.Init(memory);
  reverb_.Init(memory);
  limiter_.Init();
}

void RingsStringSynthPart::set_voice_count(int n) {
  n = n < 1 ? 1 : (n > kMaxVoices ? kMaxVoices : n);
  // Voices that are added copy voice 0's note, detuned by 0.01 semitone per index; going from 1 to
  // 3 voices puts voice 1 at +0.01 and voice 2 at +0.02. Shrinking leaves the dropped voices as
  // they are.
  for (int i = voice_count_; i < n; ++i) voices_[i].note = voices_[0].note + 0.01f * static_cast<float>(i);
  voice_count_ = n;
  if (active_voice_ >= n) active_voice_ = 0;
}

void RingsStringSynthPart::Process(const RingsPerformanceState& performance, const RingsPatch& patch,
                                   const float* input, float* out, float* aux, int size) {
  if (size > kMaxBlockSize) size = kMaxBlockSize;
  if (size <= 0) return;
  bool trigger[kMaxVoices] = {false, false, false, false};

  tracker_.Track(performance.note, performance.strum);
  // On a strum, the delayed tracked note is written to the current voice, and the next voice in
  // turn becomes active and is triggered. For the two blocks after that, the countdown stops
  // retuning. Otherwise the active voice keeps following the tracker's last note, chord and
  // structure.
  if (performance.strum) {
    voices_[active_voice_].note = tracker_.delayed();
    active_voice_ = (active_voice_ + 1) % voice_count_;
    trigger[active_voice_] = true;
    acquisition_countdown_ = 2;
  } else if (acquisition_countdown_ > 0) {
    --acquisition_countdown_;
  } else {
    Voice& v = voices_[active_voice_];
    v.note = tracker_.last();
    v.chord = performance.chord;
    v.structure = patch.structure;
  }

  // Envelopes, once per block.
  const float damping = Clamp(patch.damping, 0.0f, 1.0f);
  // Below half damping the attack index stays at 128, giving a rate of 0.1 per block, so the
  // attack takes ten blocks. Above that, the index rises to 224 and the rate is divided by the
  // ratio of the extra semitones.
  const float attack_index = damping < 0.5f ? 128.0f : 192.0f * damping + 32.0f;
  // The decay index runs from 128 at damping 0, which is 0.0027777778 per block or 360 blocks, to
  // 212 at damping 1.
  const float decay_index = 84.0f * damping + 128.0f;
  const float rates[2] = {0.1f / SemitonesToRatio(attack_index - 128.0f),
                          0.0027777778f / SemitonesToRatio(decay_index - 128.0f)};
  float sustain = 0.0f;
  if (damping >= 0.98f) {
    // Sustain rises from 0 at damping 0.98 to 1.1 at damping 1 and is capped at 1, which it
    // reaches near 0.9982.
    sustain = 55.0f * damping - 53.9f;
    if (sustain > 1.0f) sustain = 1.0f;
  }
  static constexpr float kLevels[3] = {0.0f, 1.0f, 0.0f};
  float envelope[kMaxVoices];
  for (int i = 0; i < voice_count_; ++i) {
    Voice& v = voices_[i];
    if (trigger[i]) {
      // A retrigger during attack or decay starts the new attack from the current level, so the
      // output does not jump; a finished voice starts from 0.
      v.start = v.segment >= 2 ? 0.0f : v.value;
      v.segment = 0;
      v.phase = 0.0f;
    } else if (v.segment < 2 && v.phase >= 1.0f) {
      v.start = kLevels[v.segment + 1];
      ++v.segment;
      v.phase = 0.0f;
    }
    if (v.segment >= 2) {
      v.value = kLevels[2];  // finished: hold the last level
    } else {
      // The attack is linear. The decay uses 1 - (1 - p)^4, which falls fast at first: p 0.5
      // already covers 0.9375 of the way.
      const float p = v.phase < 1.0f ? v.phase : 1.0f;
      float w;
      if (v.segment == 0) {
        w = p;
      } else {
        const float q = 1.0f - p;
        w = 1.0f - q * q * q * q;
      }
      v.value = v.start + (kLevels[v.segment + 1] - v.start) * w;
      // The phase moves once per block, so the envelope changes in steps of a block.
      v.phase += rates[v.segment];
    }
    // Sustain pulls the level toward 1; at sustain 1 every voice, finished or not, plays at full
    // level.
    envelope[i] = v.value + (1.0f - v.value) * sustain;
  }

  // out and aux must each hold size floats; the oscillators add onto this copy of the input.
  std::memcpy(out, input, sizeof(float) * size);
  std::memcpy(aux, input, sizeof(float) * size);

  // Registration from the brightness.
  const float row = Clamp(patch.brightness, 0.0f, 1.0f) * 9.999f;
  const int r0 = static_cast<int>(row);
  const float rf = row - static_cast<float>(r0);
  float registration[6];
  float sum = 0.0f;
  for (int i = 0; i < 6; ++i) {
    registration[i] = kRegistrations[r0][i] + (kRegistrations[r0 + 1][i] - kRegistrations[r0][i]) * rf;
    sum += registration[i];
  }
  // Dividing by the sum makes the six gains add up to 1; a zero sum gives silence rather than a
  // division by zero.
  const float normalise = sum > 0.0f ? 1.0f / sum : 0.0f;

  const int notes = NotesPerVoice(voice_count_);
  for (int v = 0; v < voice_count_; ++v) {
    const Voice& voice = voices_[v];
    for (int c = 0; c < notes; ++c) {
      const float interval = StringSynthChordInterval(voice_count_, voice.chord, c);
      // Notes below the root or more than 17 semitones above it are played at 0.7.
      const float k = interval >= 0.0f && interval <= 17.0f ? 1.0f : 0.7f;
      const float scale = normalise * envelope[v] * 0.25f * k;
      float g[6];
      for (int i = 0; i < 6; ++i) g[i] = registration[i] * scale;
      // The note, tonic, FM and interval are summed in semitones relative to 69, then scaled to
      // cycles per sample.
      const float f =
          SemitonesToRatio(voice.note + performance.tonic + performance.fm + interval - 69.0f) * kA4;
      // Alternate notes, by parity of voice plus note, go to out and aux, which spreads the chord
      // across the two channels.
      float* target = ((v + c) & 1) ? out : aux;
      // The largest index is voice_count * notes - 1, which is 7 for one voice and 11 for two,
      // three or four, so it stays inside the 12 triples.
      RingsStringSynthOscillator* o = oscillators_[v * notes + c];
      o[0].RenderInterpolated(target, size, f, g[0], g[1]);
      // With more than one voice, a voice's first two notes fold the top registers into the
      // octave-up oscillator and skip the one at 4f.
      if (voice_count_ > 1 && c < 2) {
        o[1].Render(target, size, 2.0f * f, g[2] + g[4], g[3] + g[5]);
      } else {
        o[1].Render(target, size, 2.0f * f, g[2], g[3]);
        o[2].Render(target, size, 4.0f * f, g[4], g[5]);
      }
    }
  }

  // The clear happens before any effect reads the shared memory in this block.
  if (clear_effect_) {
    if (memory_ != nullptr) std::memset(memory_, 0, RingsReverb::kSize * sizeof(int16_t));
    reverb_.ResetWritePointer();
    clear_effect_ = false;
  }

  const float p = Clamp(patch.position, 0.0f, 1.0f);
  switch (effect_) {
    case kEffectFormant:
      // Formant 2 raises the formant frequencies by 10% and uses a lower Q (10 instead of 25).
      ProcessFormantFilter(out, aux, size, 1.0f, 25.0f, p);
      break;
    case kEffectFormant2:
      ProcessFormantFilter(out, aux, size, 1.1f, 10.0f, p);
      break;
    case kEffectChorus:
      chorus_.amount = p;
      chorus_.depth = 192.0f * p + 57.6f;
      chorus_.Process(out, aux, size);
      break;
    case kEffectReverb:
    case kEffectReverb2:
      reverb_.diffusion = 0.625f;
      reverb_.input_gain = 0.2f;
      reverb_.amount = p * 0.5f;
      if (effect_ == kEffectReverb) {
        reverb_.time = 0.49f * p + 0.5f;
        reverb_.low_pass = 0.3f;
      } else {
        reverb_.time = 0.6f * p + 0.3f;
        reverb_.low_pass = 0.6f;
      }
      reverb_.Process(out, aux, size);
      break;
    case kEffectEnsemble:
      // The ensemble amount is 0 at p 0, 0.75 at p 0.5 and 1 at p 1; its depth grows with p
      // squared from 25.6.
      ensemble_.amount = (2.0f - p) * p;
      ensemble_.depth = p * p * 102.4f + 25.6f;
      ensemble_.Process(out, aux, static_cast<size_t>(size));
      break;
    default:
      break;
  }
  for (int i = 0; i < size; ++i) aux[i] = -aux[i];
  limiter_.Process(out, aux, size, 1.0f);
}

void RingsStringSynthPart::ProcessFormantFilter(float* out, float* aux, int size, float scale, float q,
                                                float position) {
  // The factor 3.999 keeps vowel + 1 at 4 or below. Position 0.5 gives 1.9995, which is almost all
  // vowel 2.
  const float y = position * 3.999f;
  const int vowel = static_cast<int>(y);
  const float frac = y - static_cast<float>(vowel);
  for (int i = 0; i < 3; ++i) {
    const float hz = kFormants[vowel][i] + (kFormants[vowel + 1][i] - kFormants[vowel][i]) * frac;
    const float f = hz * scale / 48000.0f;
    // The normalised frequency goes through TanCheap as the filter tuning, and the resonance is
    // passed as 1/q.
    formant_[i].Set(TanCheap(f), 1.0f / q);
  }
  for (int n = 0; n < size; ++n) {
    // Both channels are summed and fed through three parallel band-passes. The left mix weights
    // them 0.1, 0.25 and 0.4, and the right mix 0.4, 0.25 and 0.1, so higher formants lean left.
    const float m = out[n] + aux[n];
    float l = 0.0f;
    float r = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float bp = formant_[i].BandPass(m);
      l += bp * (0.1f + 0.15f * static_cast<float>(i));
      r += bp * (0.4f - 0.15f * static_cast<float>(i));
    }
    out[n] = l;
    aux[n] = r;
  }
}

}  // namespace fent::rings

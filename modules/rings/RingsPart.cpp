/*
 * Renders one block of up to kMaxBlockSize samples for one of six resonator models with one, two
 * or four voices. Init clears every voice and the reverb ring, and set_model or set_polyphony mark
 * the part dirty so the next Process rebuilds the resonators before rendering. Process moves the
 * active voice on each strum, filters the input into the shared excitation_ buffer for each voice,
 * and renders that voice through the FM, modal or string path into voice_out_ and voice_aux_. It
 * then mixes each voice into out and aux, adds the reverb for STRING+VERB, and finishes with the
 * limiter. String voices get their tunings from SympatheticNotes and use strings v, v + polyphony,
 * and so on, so the voices share the eight strings without overlap.
 */
#include "modules/rings/RingsPart.h"

#include <cmath>
#include <cstring>

#include "core/dsp/SemitoneRatio.h"

namespace fent::rings {
namespace {

constexpr float kSampleRate = 48000.0f;
// A4 in cycles per sample. Pitches are turned into ratios relative to note 69, so note 69 gives
// 440/48000, about 0.00917.
constexpr float kA4 = 440.0f / kSampleRate;

// Chords of the sympathetic strings, by polyphony (1, 2, 3, 4) and chord:
// eight strings for one voice, four for two, two for four.
constexpr float kChords[4][11][8] = {
    {
        {-12.0f, -0.01f, 0.0f, 0.01f, 0.02f, 11.98f, 11.99f, 12.0f},
        {-12.0f, -5.0f, 0.0f, 6.99f, 7.0f, 11.99f, 12.0f, 19.0f},
        {-12.0f, -5.0f, 0.0f, 5.0f, 7.0f, 11.99f, 12.0f, 17.0f},
        {-12.0f, -5.0f, 0.0f, 3.0f, 7.0f, 3.01f, 12.0f, 19.0f},
        {-12.0f, -5.0f, 0.0f, 3.0f, 7.0f, 3.01f, 10.0f, 19.0f},
        {-12.0f, -5.0f, 0.0f, 3.0f, 14.0f, 3.01f, 10.0f, 19.0f},
        {-12.0f, -5.0f, 0.0f, 3.0f, 7.0f, 3.01f, 10.0f, 17.0f},
        {-12.0f, -5.0f, 0.0f, 2.0f, 7.0f, 9.0f, 16.0f, 19.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 7.0f, 11.0f, 14.0f, 19.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 7.0f, 11.0f, 10.99f, 19.0f},
        {-12.0f, -5.0f, 0.0f, 4.0f, 7.0f, 11.99f, 12.0f, 19.0f},
    },
    {
        {-12.0f, 0.0f, 0.01f, 12.0f},
        {-12.0f, 6.99f, 7.0f, 12.0f},
        {-12.0f, 5.0f, 7.0f, 12.0f},
        {-12.0f, 3.0f, 11.99f, 12.0f},
        {-12.0f, 3.0f, 10.0f, 12.0f},
        {-12.0f, 3.0f, 10.0f, 14.0f},
        {-12.0f, 3.0f, 10.0f, 17.0f},
        {-12.0f, 2.0f, 9.0f, 16.0f},
        {-12.0f, 4.0f, 11.0f, 14.0f},
        {-12.0f, 4.0f, 7.0f, 11.0f},
        {-12.0f, 4.0f, 7.0f, 12.0f},
    },
    {
        {0.0f, -12.0f}, {0.0f, 2.0f}, {0.0f, 3.0f}, {0.0f, 4.0f}, {0.0f, 5.0f}, {0.0f, 7.0f},
        {0.0f, 9.0f}, {0.0f, 10.0f}, {0.0f, 11.0f}, {0.0f, 12.0f}, {-12.0f, 12.0f},
    },
    {
        {0.0f, -12.0f}, {0.0f, 2.0f}, {0.0f, 3.0f}, {0.0f, 4.0f}, {0.0f, 5.0f}, {0.0f, 7.0f},
        {0.0f, 9.0f}, {0.0f, 10.0f}, {0.0f, 11.0f}, {0.0f, 12.0f}, {-12.0f, 12.0f},
    },
};

// Slow wobble rates of the sympathetic strings' pluck points.
constexpr float kLfoRates[kNumStrings] = {0.5f, 0.4f, 0.35f, 0.23f, 0.211f, 0.2f, 0.171f, 0.0f};
// Output gain handed to the limiter, indexed by model_. set_model clamps model_ to 0..5, so the
// index always fits.
constexpr float kModelGain[kResonatorModelCount] = {1.4f, 0.4f, 2.0f, 0.7f, 1.4f, 2.0f};
// Pole of the leaky differentiator in RenderStringVoice, y = x - x_prev + c*y, which removes DC
// from the excitation.
constexpr float kDcCoefficient = 1.0f - 10.0f / kSampleRate;

// Maps structure to string dispersion. The first ramp runs from about -1 at 0 to exactly 0 at
// 0.24, the middle is a flat zero up to 0.26, and the last ramp runs from 0 at 0.26 to 1 at 1. For
// example, s = 0.5 gives about 0.324.
inline float Dispersion(float s) {
  if (s < 0.24f) return s * 4.166f - 0.99984f;
  if (s <= 0.26f) return 0.0f;
  return s * 1.35135f - 0.35135096f;
}

}  // namespace

// With x >= 2 the notes come straight from the chord table. Otherwise the first d = k - (k-1)/2
// notes are chosen, and the rest are slightly detuned copies. For k = 8, d = 5: notes 1-4 are
// chosen, note 5 is n + 0.013, and notes 6 and 7 copy notes 1 and 2. For k = 2 or k = 1 there are
// no copies.
void SympatheticNotes(float n, float t, float x, int k, int polyphony, float* notes) {
  if (x >= 2.0f) {
    // The selector becomes a chord index, clamped to 0..10. The polyphony picks the table row
    // (values above 4 use row 3), and at most eight entries are copied.
    int chord = static_cast<int>(x - 2.0f);
    chord = chord < 0 ? 0 : (chord > 10 ? 10 : chord);
    const int row = polyphony < 1 ? 0 : (polyphony > 4 ? 3 : polyphony - 1);
    for (int i = 0; i < k && i < 8; ++i) notes[i] = n + kChords[row][chord][i];
    return;
  }
  // Index 0 is t, the tonic plus FM without the played note. The last entry is repeated so that
  // intervals[i0 + 1] is always valid.
  const float intervals[9] = {t,      n - 12.0f, n - 7.01955f, n,     n + 7.01955f,
                              n + 12.0f, n + 19.01955f, n + 24.0f, n + 24.0f};
  static constexpr float kDetune[4] = {0.013f, 0.011f, 0.007f, 0.017f};
  const int half = (k - 1) / 2;
  const int d = k - half;
  notes[0] = n;
  if (d < k) notes[d] = n + 0.013f;
  for (int i = 1; i < d; ++i) {
    // y lies in [0, 7). The 16th power makes w nearly a step: phi = 0.25 gives w of about 7.6e-6,
    // and phi = 0.5 gives 0.5. Each note therefore locks onto one interval, with only a short
    // glide between neighbours.
    const float y = 7.0f * Clamp(x, 0.0f, 0.9999f);
    int i0 = static_cast<int>(y);
    if (i0 > 7) i0 = 7;
    const float phi = y - static_cast<float>(i0);
    float w;
    if (phi < 0.5f) {
      w = 0.5f * std::pow(2.0f * phi, 16.0f);
    } else {
      w = 1.0f - 0.5f * std::pow(2.0f - 2.0f * phi, 16.0f);
    }
    notes[i] = intervals[i0] + w * (intervals[i0 + 1] - intervals[i0]);
    if (d + i < k) notes[d + i] = notes[i] + kDetune[i % 4];
    // Each later note reads further up the table. Starting from x = 0, the sequence is 0, 0.2,
    // 0.36, 0.488, so note 1 is t and note 2 sits just above n - 12.
    x = 0.2f + 0.8f * x;
  }
}

void RingsPart::Init(int16_t* memory) {
  // The ring is cleared before the reverb takes it. A null pointer skips the clear, and the reverb
  // then renders nothing.
  if (memory != nullptr) std::memset(memory, 0, RingsReverb::kSize * sizeof(int16_t));
  reverb_.Init(memory);
  for (int v = 0; v < kMaxPolyphony; ++v) {
    modal_[v].Init();
    fm_[v].Init();
    excitation_filter_[v] = RingsSvf{};
    dc_[v] = DcBlocker{};
    plucker_[v].Init();
    note_[v] = 69.0f;
  }
  for (int j = 0; j < kNumStrings; ++j) {
    strings_[j].Init(false);
    // These LFOs stay at zero until ConfigureResonators seeds them. dirty_ = true below makes that
    // happen on the first Process.
    string_lfo_[j] = CosineLfo{0.0f, 0.0f, 0.0f};
  }
  tracker_.Init();
  limiter_.Init();
  model_ = 0;
  polyphony_ = 1;
  active_voice_ = 0;
  dirty_ = true;
  std::memset(excitation_, 0, sizeof(excitation_));
  std::memset(sympathetic_input_, 0, sizeof(sympathetic_input_));
  std::memset(pluck_, 0, sizeof(pluck_));
  std::memset(voice_out_, 0, sizeof(voice_out_));
  std::memset(voice_aux_, 0, sizeof(voice_aux_));
}

void RingsPart::set_polyphony(int p) {
  // Any p of 4 or more becomes 4, 2 or 3 becomes 2, and anything else becomes 1.
  p = p >= 4 ? 4 : (p >= 2 ? 2 : 1);
  if (p == polyphony_) return;
  // Only newly added voices get notes, spaced 0.05 semitones apart. Going from 1 to 4 gives
  // note_[0] + 0.05, + 0.10 and + 0.15. Shrinking keeps the old notes.
  for (int i = polyphony_; i < p; ++i) note_[i] = note_[0] + 0.05f * static_cast<float>(i);
  polyphony_ = p;
  dirty_ = true;
}

void RingsPart::ConfigureResonators() {
  dirty_ = false;
  // After polyphony shrinks, the old active voice may be out of range. It must be reset here
  // before Process uses it as an index.
  if (active_voice_ >= polyphony_) active_voice_ = 0;
  switch (model_) {
    case kModelSympathetic:
    case kModelInharmonicString:
    case kModelSympatheticQuantized:
    case kModelStringAndReverb: {
      const bool dispersive = model_ == kModelInharmonicString || model_ == kModelStringAndReverb;
      for (int j = 0; j < kNumStrings; ++j) {
        strings_[j].Init(dispersive);
        // Each string's LFO is seeded from its own rate. RenderStringVoice then steps it once per
        // block with the recurrence next = coefficient*current - previous.
        const float x = kLfoRates[j] * 0.0005f;
        const float c = ParabolicCosine(x);
        string_lfo_[j] = CosineLfo{c * 0.25f, 0.5f, c};
      }
      for (int v = 0; v < polyphony_; ++v) plucker_[v].Init();
      break;
    }
    case kModelModal: {
      // The mode count is an even share of 64 minus 4: 60 modes for one voice, 28 for two, 12 for
      // four.
      const int modes = ((64 / polyphony_) & ~1) - 4;
      for (int v = 0; v < polyphony_; ++v) {
        modal_[v].Init();
        modal_[v].set_mode_count(modes);
      }
      break;
    }
    case kModelFmVoice:
      for (int v = 0; v < kMaxPolyphony; ++v) fm_[v].Init();
      break;
    default:
      break;
  }
}

void RingsPart::Process(const RingsPerformanceState& performance, const RingsPatch& patch, const float* input,
                        float* out, float* aux, int size) {
  // The scratch buffers hold kMaxBlockSize samples. A size of zero or less returns without
  // touching out or aux.
  if (size > kMaxBlockSize) size = kMaxBlockSize;
  if (size <= 0) return;
  size_ = size;
  if (dirty_) ConfigureResonators();

  // On a strum, the outgoing voice freezes on the tracker's delayed note and the next voice
  // becomes active. The active voice then takes the latest note every block, so it follows the
  // pitch while the others ring on.
  tracker_.Track(performance.note, performance.strum);
  if (performance.strum) {
    note_[active_voice_] = tracker_.delayed();
    active_voice_ = (active_voice_ + 1) % polyphony_;
  }
  note_[active_voice_] = tracker_.last();

  std::memset(out, 0, sizeof(float) * size);
  std::memset(aux, 0, sizeof(float) * size);

  // This curve maps 0 to 0, 0.5 to 0.75 and 1 to 1.
  const float brightness_shape = (2.0f - patch.brightness) * patch.brightness;
  for (int v = 0; v < polyphony_; ++v) {
    const bool active = v == active_voice_;
    const float f = SemitonesToRatio(note_[v] + performance.fm + performance.tonic - 69.0f) * kA4;
    float cutoff;
    if (active) {
      // With the internal exciter, the cutoff is f shifted by -48..+48 semitones. With external
      // input, it is 0.4 shifted by -108..0 semitones, so brightness 1 gives 0.4. Idle voices get
      // a near-closed 10 Hz.
      const float q = performance.internal_exciter ? brightness_shape * 96.0f + 80.0f
                                                   : brightness_shape * 108.0f + 20.0f;
      cutoff = SemitonesToRatio(q - 128.0f) * (performance.internal_exciter ? f : 0.4f);
    } else {
      cutoff = 10.0f / kSampleRate;
    }
    // Keeps the cutoff below Nyquist (0.5 cycles per sample) for the tangent prewarp.
    if (cutoff > 0.499f) cutoff = 0.499f;
    excitation_filter_[v].Set(TanCheap(cutoff), performance.internal_exciter ? 0.6666667f : 1.25f);
    if (active) {
      // Only the active voice hears the input. The other voices get silence and keep ringing.
      std::memcpy(excitation_, input, sizeof(float) * size);
    } else {
      std::memset(excitation_, 0, sizeof(float) * size);
    }

    switch (model_) {
      case kModelFmVoice: {
        RingsFmVoice& fm = fm_[v];
        fm.frequency = f;
        fm.ratio = patch.structure;
        fm.brightness = patch.brightness;
        fm.damping = patch.damping;
        fm.feedback = patch.position;
        if (performance.internal_exciter && performance.strum && active) fm.Strike();
        fm.Process(excitation_, voice_out_, voice_aux_, size);
        break;
      }
      case kModelModal:
        RenderModalVoice(v, performance, patch, f, cutoff, active);
        break;
      default:
        RenderStringVoice(v, performance, patch, f, cutoff, active, size);
        break;
    }

    // A single voice sends its two outputs to out and aux. With several voices, each voice's out -
    // aux difference goes to out for even voices and to aux for odd voices.
    if (polyphony_ == 1) {
      for (int i = 0; i < size; ++i) {
        out[i] += voice_out_[i];
        aux[i] += voice_aux_[i];
      }
    } else {
      float* target = (v & 1) ? aux : out;
      for (int i = 0; i < size; ++i) target[i] += voice_out_[i] - voice_aux_[i];
    }
  }

  if (model_ == kModelStringAndReverb) {
    const float p = patch.position;
    for (int i = 0; i < size; ++i) {
      const float l = out[i];
      const float r = aux[i];
      // Position crossfades the two sides: p = 1 keeps them, p = 0 swaps them, and p = 0.5 makes
      // both the average.
      out[i] = r + (l - r) * p;
      aux[i] = l + (r - l) * p;
    }
    reverb_.amount = 0.1f + 0.5f * patch.damping;
    reverb_.input_gain = 0.2f;
    reverb_.time = 0.35f + 0.63f * patch.damping;
    reverb_.diffusion = 0.625f;
    reverb_.low_pass = 0.3f + 0.6f * patch.brightness;
    reverb_.Process(out, aux, size);
    // aux is inverted after the reverb.
    for (int i = 0; i < size; ++i) aux[i] = -aux[i];
  }

  limiter_.Process(out, aux, size, kModelGain[model_]);
}

void RingsPart::RenderModalVoice(int v, const RingsPerformanceState& performance, const RingsPatch& patch,
                                 float f, float cutoff, bool active) {
  // Uses the size that Process stored, so this is only valid while Process is running.
  const int size = size_;
  if (performance.internal_exciter && active && performance.strum) {
    // The strike impulse grows as the cutoff falls, roughly 0.25/cutoff for small cutoffs, so a
    // darker filter still lets through a strong hit.
    excitation_[0] += 0.25f * SemitonesToRatio(24.0f * cutoff * cutoff) / cutoff;
  }
  excitation_filter_[v].LowPassBlock(excitation_, size);
  RingsModalResonator& m = modal_[v];
  m.frequency = f;
  m.structure = patch.structure;
  m.brightness = patch.brightness * patch.brightness;
  m.position = patch.position;
  m.damping = patch.damping;
  m.Process(excitation_, voice_out_, voice_aux_, size);
}

void RingsPart::RenderStringVoice(int v, const RingsPerformanceState& performance, const RingsPatch& patch,
                                  float f, float cutoff, bool active, int size) {
  const bool sympathetic = model_ == kModelSympathetic || model_ == kModelSympatheticQuantized;
  // Sympathetic models give each voice 8/polyphony strings (8, 4 or 2). The other string models
  // use string v alone.
  const int k = sympathetic ? kNumStrings / polyphony_ : 1;
  float frequencies[kNumStrings];
  if (sympathetic) {
    float notes[kNumStrings];
    const float base = performance.tonic + performance.fm + note_[v];
    // The quantized model passes chord + 2, which forces the chord branch of SympatheticNotes.
    // SYMPATHETIC passes structure (0..1) to use the interval spread.
    const float selector =
        model_ == kModelSympathetic ? patch.structure : static_cast<float>(performance.chord) + 2.0f;
    SympatheticNotes(base, performance.tonic + performance.fm, selector, k, polyphony_, notes);
    for (int i = 0; i < k; ++i) frequencies[i] = SemitonesToRatio(notes[i] - 69.0f) * kA4;
  } else {
    frequencies[0] = f;
  }

  if (active) {
    // External input is scaled by 1/sqrt(2k): 0.25 for k = 8, about 0.707 for k = 1.
    const float scale = 1.0f / std::sqrt(2.0f * static_cast<float>(k));
    for (int i = 0; i < size; ++i) excitation_[i] *= scale;
  }
  excitation_filter_[v].LowPassBlock(excitation_, size);

  if (performance.internal_exciter) {
    // A pluck is armed only on a strum. Process runs every block so that its tail keeps sounding.
    if (active && performance.strum) plucker_[v].Trigger(f, patch.position, cutoff);
    plucker_[v].Process(pluck_, size);
    for (int i = 0; i < size; ++i) excitation_[i] += pluck_[i];
  }

  DcBlocker& dc = dc_[v];
  for (int i = 0; i < size; ++i) {
    const float x = excitation_[i];
    dc.y = x - dc.x + kDcCoefficient * dc.y;
    dc.x = x;
    excitation_[i] = dc.y;
  }

  std::memset(voice_out_, 0, sizeof(float) * size);
  std::memset(voice_aux_, 0, sizeof(float) * size);
  const float dispersion = Dispersion(patch.structure);
  const float inv_k = 1.0f / static_cast<float>(k);
  // The first string hears the excitation; the others all hear one input
  // (the first string's output or the excitation), so they play as a group.
  RingsString* group[kNumStrings];
  int group_size = 0;
  // With the internal exciter, the other strings hear the first string's output. With external
  // input, they hear the excitation itself.
  const float* group_input = performance.internal_exciter ? sympathetic_input_ : excitation_;
  for (int u = 0; u < k; ++u) {
    // Interleaves voices across the strings. With polyphony 2, voice 1 owns strings 1, 3, 5 and 7.
    const int j = v + polyphony_ * u;
    CosineLfo& lfo = string_lfo_[j];
    // Steps the pluck-point LFO once per block; w is the value before the step.
    const float w = lfo.current;
    const float next = lfo.coefficient * lfo.current - lfo.previous;
    lfo.previous = lfo.current;
    lfo.current = next;

    RingsString& s = strings_[j];
    float damping = model_ == kModelStringAndReverb ? patch.damping * (2.0f - patch.damping) : patch.damping;
    if (u == 0 || !performance.internal_exciter) {
      s.frequency = frequencies[u];
      s.brightness = patch.brightness;
      s.position = patch.position;
    } else {
      // b2 is the brightness curve applied twice, so 0.5 becomes 0.9375. Frequency glides toward
      // its target by SemitonesToRatio(36*b2 - 36) per block: it jumps at b2 = 1 and glides slowly
      // when darker.
      const float b1 = (2.0f - patch.brightness) * patch.brightness;
      const float b2 = (2.0f - b1) * b1;
      s.frequency += (frequencies[u] - s.frequency) * SemitonesToRatio(36.0f * b2 - 36.0f);
      s.brightness = b2;
      s.position = patch.position + (w + 0.5f) * (0.45f - 0.9f * std::fabs(0.5f - patch.position));
      damping = 0.7f + 0.27f * patch.damping;
    }
    // Damping rises linearly toward 0.95 with the string index. Halfway through the group it sits
    // midway between the patch value and 0.95.
    s.damping = damping + (0.95f - damping) * static_cast<float>(u) * inv_k;
    s.dispersion = dispersion;
    if (u == 0) {
      // The first string must render first, because its scaled output (0.2/k) is this block's
      // input to the group.
      s.Process(excitation_, voice_out_, voice_aux_, size);
      const float g = 0.2f * inv_k;
      for (int i = 0; i < size; ++i) sympathetic_input_[i] = (voice_out_[i] - voice_aux_[i]) * g;
    } else {
      group[group_size++] = &s;
    }
  }
  // With k = 1 the group is empty, and only the first string sounds.
  RingsString::ProcessGroup(group, group_size, group_input, voice_out_, voice_aux_, size);
}

}  // namespace fent::rings

/*
 * Turns the eight knob values into rings parts' settings and renders any frame count in blocks of
 * at most kMaxBlockSize. Each block rounds the RESONATOR and POLYPHONY knobs, switches the part or
 * string-synth model, builds a patch and performance state, and runs the selected part on silent
 * input with its internal exciter. The two outputs are scaled by the velocity level and trim, then
 * spread by ODD/EVEN. A NoteOn only arms one strum, which the next block consumes.
 */
#include "modules/rings/RingsEngine.h"

#include <cmath>
#include <cstring>

namespace fent {

const char* const kRingsModelNames[kRingsModelCount] = {
    "MODAL",      "SYMPATHETIC", "INHARM STRING", "FM VOICE",     "SYMP QUANT",  "STRING+VERB",
    "DP FORMANT", "DP CHORUS",   "DP REVERB",     "DP FORMANT 2", "DP ENSEMBLE", "DP REVERB 2",
};

namespace {

// The whole module's output, 3 dB up: its models' own gains balance them
// against each other, this brings the module to the level of the others.
constexpr float kOutputTrim = 1.41f;

const char* const kPolyphonyLabels[3] = {"1", "2", "4"};

const ParamDesc kParams[kRingsParamCount] = {
    {"RESONATOR", "MODEL", kParamList, 0.0f, kRingsModelCount, kRingsModelNames},
    {"POLYPHONY", "POLY", kParamList, 0.5f, 3, kPolyphonyLabels},
    {"STRUCTURE", "STRUC", kParamPercent, 0.45f, 0, nullptr},
    {"BRIGHTNESS", "BRITE", kParamPercent, 0.55f, 0, nullptr},
    {"DAMPING", "DAMP", kParamPercent, 0.55f, 0, nullptr},
    {"POSITION", "POS", kParamPercent, 0.35f, 0, nullptr},
    {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
    {"ODD/EVEN", "WIDTH", kParamPercent, 0.8f, 0, nullptr},
};

const char kHelp[] =
    "MODEL|RESONATOR TYPE (A: THE LIST)\n"
    "POLY|1, 2 OR 4 NOTES RING AT ONCE\n"
    "STRUC|INHARMONICITY / CHORD SHAPE\n"
    "BRITE|BRIGHTNESS OF THE EXCITATION\n"
    "DAMP|HOW LONG THE RESONANCE RINGS\n"
    "POS|EXCITATION POINT (COMB TONE)\n"
    "WIDTH|ODD / EVEN STEREO SPREAD\n"
    "|EVERY NOTE PLUCKS THE RESONATOR\n"
    "|LAST MODEL: DISASTROUS PEACE";

inline float Limit(float x, float hi) {
  if (!(x > 0.0f)) return 0.0f;
  return x > hi ? hi : x;
}

}  // namespace

const ParamDesc* RingsParams() { return kParams; }

int RingsModelIndex(float knob) {
  if (!std::isfinite(knob)) return 0;
  // Knob values round to the nearest of twelve steps: 0.5 gives floor(6.0) = 6, the seventh model.
  const float v = std::floor(knob * 11.0f + 0.5f);
  if (v < 0.0f) return 0;
  if (v > 11.0f) return 11;
  return static_cast<int>(v);
}

int RingsPolyphony(float knob) {
  if (!std::isfinite(knob)) return 2;
  // Knob values round to 0, 1 or 2 and become 1, 2 or 4 voices; the default of 0.5 gives 2.
  float v = std::floor(knob * 2.0f + 0.5f);
  v = v < 0.0f ? 0.0f : (v > 2.0f ? 2.0f : v);
  return 1 << static_cast<int>(v);
}

const char* RingsEngine::Name() { return "RINGS"; }
const char* RingsEngine::Subtitle() { return "RESONATOR"; }
const char* RingsEngine::Description() {
  return "MODAL BARS, SYMPATHETIC STRINGS,\nFM VOICE + DISASTROUS PEACE";
}
EngineIdentity RingsEngine::Identity() { return EngineIdentity{0xC77DFF, "rings"}; }
const char* RingsEngine::Help() { return kHelp; }
int RingsEngine::ParamCount() { return kRingsParamCount; }
const ParamDesc* RingsEngine::Params() { return kParams; }

void RingsEngine::Init() {
  // Both parts Init on the same reverb buffer, so it is cleared once for both.
  std::memset(reverb_memory_, 0, sizeof(reverb_memory_));
  part_.Init(reverb_memory_);
  string_synth_.Init(reverb_memory_);
  strum_pending_ = false;
  level_ = 1.0f;
  // Both parts start with one voice again, so the next render must hand them
  // the POLYPHONY knob's count however many voices rang before.
  last_polyphony_ = 1;
}

void RingsEngine::NoteOn(int, float velocity) {
  strum_pending_ = true;
  if (!std::isfinite(velocity)) velocity = 1.0f;
  // Velocity 0 plays at 0.4 and velocity 1 at full level; NaN counts as 1.
  level_ = 0.4f + 0.6f * velocity;
}

void RingsEngine::NoteOff() {}

void RingsEngine::Render(const float* params, float* left, float* right, int frames, float pitch) {
  if (params == nullptr || left == nullptr || right == nullptr) return;
  float k[kRingsParamCount];
  for (int i = 0; i < kRingsParamCount; ++i) {
    // Non-finite knobs fall back to their defaults, so one bad value cannot poison a block.
    k[i] = std::isfinite(params[i]) ? params[i] : kParams[i].default_value;
  }
  if (!std::isfinite(pitch)) pitch = 60.0f;
  while (frames > 0) {
    // The blocks match the fixed-size stack buffers in RenderBlock.
    const int n = frames < rings::kMaxBlockSize ? frames : rings::kMaxBlockSize;
    RenderBlock(k, left, right, n, pitch);
    left += n;
    right += n;
    frames -= n;
  }
}

void RingsEngine::RenderBlock(const float* k, float* left, float* right, int frames, float pitch) {
  const int model = RingsModelIndex(k[kRingsModel]);
  const int polyphony = RingsPolyphony(k[kRingsPolyphony]);

  // The resonator part gets the count every block, while the string synth is only told on a
  // change, tracked by last_polyphony_.
  part_.set_polyphony(polyphony);
  if (polyphony != last_polyphony_) {
    string_synth_.set_voice_count(polyphony < 4 ? polyphony : 4);
    last_polyphony_ = polyphony;
  }

  if (model >= rings::kResonatorModelCount) {
    const int effect = model - rings::kResonatorModelCount;
    // Effects 0..5 pair up as formant, chorus and reverb by index mod 3. Moving from DP FORMANT
    // (0) to DP FORMANT 2 (3) keeps the effect state; moving to another kind asks for it to be
    // cleared.
    if (effect % 3 != string_synth_.effect() % 3) string_synth_.request_clear_effect();
    string_synth_.set_effect(effect);
  } else if (model != part_.model()) {
    part_.set_model(model);
  }

  rings::RingsPatch patch;
  // Limit also maps NaN and negatives to 0. The 0.9995 caps hold the values just under 1.
  patch.structure = Limit(k[kRingsStructure], 0.9995f);
  patch.brightness = Limit(k[kRingsBrightness], 1.0f);
  patch.damping = Limit(k[kRingsDamping], 0.9995f);
  patch.position = Limit(k[kRingsPosition], 0.9995f);

  rings::RingsPerformanceState performance;
  performance.strum = strum_pending_;
  strum_pending_ = false;
  performance.internal_exciter = true;
  performance.internal_strum = false;
  performance.internal_note = false;
  // TUNE 0..1 spans -12..36 semitones, so the default 0.5 gives 12.
  performance.tonic = k[kRingsTune] * 48.0f - 12.0f;
  performance.note = pitch - 12.0f;
  performance.fm = 0.0f;
  // STRUCTURE also picks one of chords 0..10: the default 0.45 gives floor(4.5 + 0.5) = 5.
  int chord = static_cast<int>(std::floor(patch.structure * 10.0f + 0.5f));
  performance.chord = chord < 0 ? 0 : (chord > 10 ? 10 : chord);

  // The input stays silent because the part's internal exciter makes the sound.
  float input[rings::kMaxBlockSize] = {};
  float out[rings::kMaxBlockSize];
  float aux[rings::kMaxBlockSize];
  if (model < rings::kResonatorModelCount) {
    part_.Process(performance, patch, input, out, aux, frames);
  } else {
    string_synth_.Process(performance, patch, input, out, aux, frames);
  }

  const float width = Limit(k[kRingsWidth], 1.0f);
  const float level = level_ * kOutputTrim;
  for (int i = 0; i < frames; ++i) {
    const float o = out[i] * level;
    const float a = aux[i] * level;
    const float mid = 0.5f * (o + a);
    // Width 1 keeps out and aux as they are, while width 0 sends their mid to both sides.
    left[i] = mid + (o - mid) * width;
    right[i] = mid + (a - mid) * width;
  }
}

std::string RingsEngine::DisplayText(const float* params) {
  // Without params the first model's name is shown.
  if (params == nullptr) return kRingsModelNames[0];
  return kRingsModelNames[RingsModelIndex(params[kRingsModel])];
}

// The caller owns the returned engine.
Engine* CreateRingsEngine() { return new RingsEngine(); }

}  // namespace fent

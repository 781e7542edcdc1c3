/*
 * Turns the 13 knob values of a rack voice into a plaits patch and modulations, renders the plaits
 * voice in blocks of at most kPlaitsBlockSize frames, and scales its integer samples to floats on
 * both outputs. Render cleans the knobs once, then RenderBlock rebuilds patch_ and modulations_
 * from them for each block, steps the note trigger countdown and mixes OUT with AUX. Init must run
 * before the first Render: it zeroes the shared buffer and hands the voice an allocator over it.
 * The descriptor, name and help tables are constant and also back the text functions.
 */
#include "modules/plaits/PlaitsEngine.h"

#include <cmath>
#include <cstring>

#include "modules/plaits/PlaitsBufferAllocator.h"

namespace fent {

// The engine's alignment must keep shared_buffer_ on a 16-byte boundary, so the arrays taken from
// it start from an aligned base.
static_assert(alignof(PlaitsEngine) >= 16);

// Indexed by the slot PlaitsModelSlot returns, so the order here must match the voice's model
// slots.
const char* const kPlaitsModelNames[plaits::kPlaitsModelCount] = {
    "CLASSIC VCF",   "PHASE DIST", "6-OP FM I",   "6-OP FM II",   "6-OP FM III",   "WAVE TERRAIN",
    "STRING MACH",   "CHIPTUNE",   "VIRTUAL ANLG", "WAVESHAPER",  "2-OP FM",       "FORMANT GRAIN",
    "ADDITIVE",      "WAVETABLE",  "CHORDS",      "SPEECH",       "SWARM",         "FILT NOISE",
    "PARTICLES",     "INHARM STRING", "MODAL",    "ANALOG KICK",  "ANALOG SNARE",  "ANALOG HAT",
};

namespace {

const char* const kTriggerModes[2] = {"LPG", "DRONE"};

// MODEL defaults to 8/23, which rounds to slot 8 (VIRTUAL ANLG). TRIGGER defaults to 0 (LPG).
// OUT/AUX defaults to 0, so by default AUX is never rendered.
const ParamDesc kParams[kPlaitsParamCount] = {
    {"MODEL", "MODEL", kParamList, 8.0f / 23.0f, plaits::kPlaitsModelCount, kPlaitsModelNames},
    {"HARMONICS", "HARM", kParamPercent, 0.5f, 0, nullptr},
    {"TIMBRE", "TIMBR", kParamPercent, 0.5f, 0, nullptr},
    {"MORPH", "MORPH", kParamPercent, 0.5f, 0, nullptr},
    {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
    {"FINE", "FINE", kParamCents, 0.5f, 0, nullptr},
    {"LPG DECAY", "DECAY", kParamPercent, 0.5f, 0, nullptr},
    {"LPG COLOUR", "COLOR", kParamPercent, 0.5f, 0, nullptr},
    {"TIMBRE ENV", "T.ENV", kParamBipolar, 0.5f, 0, nullptr},
    {"MORPH ENV", "M.ENV", kParamBipolar, 0.5f, 0, nullptr},
    {"PITCH ENV", "F.ENV", kParamBipolar, 0.5f, 0, nullptr},
    {"OUT/AUX", "AUX", kParamPercent, 0.0f, 0, nullptr},
    {"TRIGGER", "TRIG", kParamList, 0.0f, 2, kTriggerModes},
};

// One help line per knob group, written as label|text; the last line has an empty label.
const char kHelp[] =
    "MODEL|24 MODELS: A ON THE BIG DISPLAY\n"
    "HARM|MAIN AXIS (FM PATCH, WORD BANK)\n"
    "TIMBR|SECOND AXIS (BRIGHTNESS, INDEX)\n"
    "MORPH|THIRD AXIS (SHAPE, VOWEL, WORD)\n"
    "DECAY|LOW PASS GATE DECAY (ENV OFF)\n"
    "COLOR|LPG RESPONSE: VCA <-> FILTER\n"
    "ENVS|ENVELOPE AMOUNT ON EACH NOTE\n"
    "AUX|BLEND IN THE MODEL'S AUX OUTPUT\n"
    "TRIG|STRIKE THE LPG ON EACH NOTE\n"
    "|ENV OFF: PLAITS' OWN LPG SHAPES IT";

}  // namespace

const ParamDesc* PlaitsParams() { return kParams; }

// Rounds knob*23 to the nearest slot: 8/23 gives 8, and 0.5 gives floor(12.0) = 12 (ADDITIVE). NaN
// and both infinities give 0, not 23.
int PlaitsModelSlot(float model_knob) {
  if (!std::isfinite(model_knob)) return 0;
  const float v = std::floor(model_knob * 23.0f + 0.5f);
  if (v < 0.0f) return 0;
  if (v > 23.0f) return 23;
  return static_cast<int>(v);
}

const char* PlaitsEngine::Name() { return "PLAITS"; }
const char* PlaitsEngine::Subtitle() { return "MACRO OSCILLATOR 2"; }
const char* PlaitsEngine::Description() {
  return "24 MODELS: VA, FM, GRAIN, CHORDS,\nSPEECH, MODAL AND ANALOG DRUMS";
}
EngineIdentity PlaitsEngine::Identity() { return EngineIdentity{0x5EE8C8, "plaits"}; }
const char* PlaitsEngine::Help() { return kHelp; }
int PlaitsEngine::ParamCount() { return kPlaitsParamCount; }
const ParamDesc* PlaitsEngine::Params() { return kParams; }

// Zeroing first leaves unused model memory in a known state. The voice takes its buffers from
// shared_buffer_ here, so Init must run before any Render.
void PlaitsEngine::Init() {
  std::memset(shared_buffer_, 0, sizeof(shared_buffer_));
  plaits::PlaitsBufferAllocator allocator(shared_buffer_, sizeof(shared_buffer_));
  voice_.Init(&allocator);
  trigger_countdown_ = 0;
  level_ = 1.0f;
  patch_ = plaits::PlaitsPatch{};
  modulations_ = plaits::PlaitsModulations{};
}

// The note number is ignored. The trigger stays high for the next three blocks, and a second note
// inside them only restarts the count without a new rising edge.
void PlaitsEngine::NoteOn(int, float velocity) {
  trigger_countdown_ = 3;
  level_ = velocity;
}

void PlaitsEngine::NoteOff() {}

// A null pointer or a frame count of zero or less returns without touching any state.
void PlaitsEngine::Render(const float* params, float* left, float* right, int frames,
                          float pitch) {
  if (params == nullptr || left == nullptr || right == nullptr) return;
  // A knob value that is not a number reads as the knob's default, so one bad
  // value cannot leave NaN in the models' kept state.
  float k[kPlaitsParamCount];
  for (int i = 0; i < kPlaitsParamCount; ++i) {
    k[i] = std::isfinite(params[i]) ? params[i] : kParams[i].default_value;
  }
  // Each block is its own trigger and envelope step, so one 72-frame call behaves like three
  // 24-frame calls.
  while (frames > 0) {
    const int n = frames < static_cast<int>(plaits::kPlaitsBlockSize)
                      ? frames
                      : static_cast<int>(plaits::kPlaitsBlockSize);
    RenderBlock(k, left, right, n, pitch);
    left += n;
    right += n;
    frames -= n;
  }
}

void PlaitsEngine::RenderBlock(const float* k, float* left, float* right, int frames,
                               float pitch) {
  // With TUNE at 0.5 and FINE at 0.5 the note is the pitch itself: 48*0.5 + 0.5 - 24.5 = 0. TUNE
  // spans ±24 semitones and FINE spans ±0.5.
  patch_.note = pitch + 48.0f * k[kPlaitsTune] + k[kPlaitsFine] - 24.5f;
  patch_.harmonics = k[kPlaitsHarmonics];
  patch_.timbre = k[kPlaitsTimbre];
  patch_.morph = k[kPlaitsMorph];
  patch_.decay = k[kPlaitsLpgDecay];
  patch_.lpg_colour = k[kPlaitsLpgColour];
  // Maps 0..1 to -1..1, so a centred knob means no envelope.
  patch_.timbre_modulation_amount = 2.0f * k[kPlaitsTimbreEnv] - 1.0f;
  patch_.morph_modulation_amount = 2.0f * k[kPlaitsMorphEnv] - 1.0f;
  patch_.frequency_modulation_amount = 2.0f * k[kPlaitsPitchEnv] - 1.0f;
  patch_.engine = PlaitsModelSlot(k[kPlaitsModel]);

  // TRIGGER rounds to the nearest option: below 0.5 is LPG, 0.5 and above is DRONE.
  const bool lpg_mode = std::floor(k[kPlaitsTrigger] + 0.5f) < 1.0f;
  // In DRONE the voice sees no trigger input at all, so notes have no effect on the sound.
  modulations_.trigger = trigger_countdown_ > 0 && lpg_mode ? 1.0f : 0.0f;
  modulations_.trigger_patched = lpg_mode;
  modulations_.level_patched = false;
  // Counts down after it is used, so NoteOn's 3 gives exactly three high blocks.
  if (trigger_countdown_ > 0) --trigger_countdown_;

  // At OUT/AUX 0 the blend is OUT alone (out + (aux - out) x 0 is exactly
  // out), so AUX is not rendered at all.
  const float blend = k[kPlaitsOutAux];
  const bool aux_unused = blend == 0.0f;
  plaits::PlaitsFrame block[plaits::kPlaitsBlockSize];
  voice_.Render(patch_, modulations_, block, static_cast<size_t>(frames), aux_unused);

  // The voice stores its samples negated; the negative gain restores the
  // polarity. In LPG mode velocity scales between 0.35 and 1.
  const float gain = lpg_mode ? level_ * -1.9836425e-5f - 1.0681152e-5f : -1.0f / 32768.0f;
  if (aux_unused) {
    for (int i = 0; i < frames; ++i) {
      const float s = gain * static_cast<float>(block[i].out);
      left[i] = s;
      right[i] = s;
    }
    return;
  }
  for (int i = 0; i < frames; ++i) {
    const float out = static_cast<float>(block[i].out);
    const float aux = static_cast<float>(block[i].aux);
    // A linear crossfade: at 0.5 each sample is the mean of OUT and AUX.
    const float s = gain * (out + (aux - out) * blend);
    left[i] = s;
    right[i] = s;
  }
}

std::string PlaitsEngine::DisplayText(const float* params) {
  // With no knobs, the name shown is the MODEL default's.
  if (params == nullptr) return kPlaitsModelNames[plaits::kSlotVirtualAnalog];
  return kPlaitsModelNames[PlaitsModelSlot(params[kPlaitsModel])];
}

// The caller owns the returned engine.
Engine* CreatePlaitsEngine() { return new PlaitsEngine(); }

}  // namespace fent

#include "modules/tides/TidesEngine.h"

#include <algorithm>
#include <cmath>

namespace fent {

const char* const kTidesRampModeNames[3] = {"AD", "LOOPING", "AR"};
const char* const kTidesOutputModeNames[4] = {"GATES", "AMPLITUDE", "PHASE", "FREQUENCY"};

namespace {

constexpr int kChunk = 8;
// The looping slopes swing +-5, so 0.135 peaks at 0.675. The attack-decay
// and attack-release slopes and the looping gates reach 8: 0.1 holds them at
// 0.8, within full scale on every output and pair. Both sit 1.5 dB under
// where they first were, so tides' typical option is no louder than the
// other modules' by more than a few decibels.
constexpr float kOutputGain = 0.135f;
constexpr float kFullSwingGain = 0.1f;

const char* const kOutputsNames[6] = {"OUT 1", "OUT 2", "OUT 3", "OUT 4", "1+3 / 2+4", "ALL"};

const ParamDesc kParams[kTidesParamCount] = {
    {"RAMP MODE", "RAMP", kParamList, 0.5f, 3, kTidesRampModeNames},
    {"OUTPUT MODE", "OUTMD", kParamList, 2.0f / 3.0f, 4, kTidesOutputModeNames},
    {"SLOPE", "SLOPE", kParamPercent, 0.5f, 0, nullptr},
    {"SHAPE", "SHAPE", kParamPercent, 0.5f, 0, nullptr},
    {"SMOOTHNESS", "SMOTH", kParamPercent, 0.5f, 0, nullptr},
    {"SHIFT/LEVEL", "SHIFT", kParamPercent, 0.3f, 0, nullptr},
    {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
    {"FINE", "FINE", kParamCents, 0.5f, 0, nullptr},
    {"OUTPUTS", "OUTS", kParamList, 0.8f, 6, kOutputsNames},
};

const char kHelp[] =
    "RAMP|AD, LOOPING OR AR CYCLE\n"
    "OUTMD|HOW THE FOUR OUTPUTS RELATE\n"
    "SLOPE|RISE VS FALL BALANCE\n"
    "SHAPE|CURVE OF EACH SEGMENT\n"
    "SMOTH|SMOOTHING, THEN WAVEFOLDING\n"
    "SHIFT|PHASE SHIFT OR LEVEL SPREAD\n"
    "OUTS|WHICH OUTPUTS YOU HEAR\n"
    "|AT AUDIO RATE TIDES IS A RICH VCO";

}  // namespace

int TidesRampMode(float knob) { return OptionIndex(knob, 3); }

int TidesRetriggerFadeFrames(float frequency) {
  const float cycle = frequency > 0.0f ? 1.0f / frequency : 1.0e9f;
  return static_cast<int>(std::clamp(cycle, static_cast<float>(kTidesRetriggerFadeFrames),
                                     static_cast<float>(kTidesRetriggerFadeMaxFrames)));
}
int TidesOutputMode(float knob) { return OptionIndex(knob, 4); }
int TidesOutputsChoice(float knob) { return OptionIndex(knob, 6); }

const char* TidesEngine::Name() { return "TIDES"; }
const char* TidesEngine::Subtitle() { return "TIDAL MODULATOR 2"; }
const char* TidesEngine::Description() {
  return "FOUR LINKED SLOPES AT AUDIO RATE:\nPHASE, SPREAD, SPLIT AND GATE";
}
EngineIdentity TidesEngine::Identity() { return EngineIdentity{0x4DD2FF, "tides"}; }
const char* TidesEngine::Help() { return kHelp; }
int TidesEngine::ParamCount() { return kTidesParamCount; }
const ParamDesc* TidesEngine::Params() { return kParams; }

void TidesEngine::Init() {
  generator_.Reset();
  last_output_mode_ = -1;
  gate_ = false;
  retrigger_ = false;
  last_gate_flags_ = 0;
  fade_left_ = 0;
}

void TidesEngine::NoteOn(int, float) {
  gate_ = true;
  retrigger_ = true;
}

void TidesEngine::NoteOff() { gate_ = false; }

void TidesEngine::Render(const float* params, float* left, float* right, int frames,
                         float pitch) {
  if (params == nullptr || left == nullptr || right == nullptr || frames <= 0) return;
  // A knob that is not a number reads as its default, so one bad value
  // cannot leave NaN in the generator's kept state.
  float k[kTidesParamCount];
  for (int i = 0; i < kTidesParamCount; ++i) {
    k[i] = std::isfinite(params[i]) ? params[i] : kParams[i].default_value;
  }
  if (!std::isfinite(pitch)) pitch = 60.0f;

  const int ramp = TidesRampMode(k[kTidesRampMode]);
  const int mode = TidesOutputMode(k[kTidesOutputMode]);
  if (mode != last_output_mode_) {
    last_output_mode_ = mode;
    generator_.ClearFilters();
  }
  const int outputs = TidesOutputsChoice(k[kTidesOutputs]);
  const float gain =
      ramp == kTidesRampLooping && mode != kTidesOutputGates ? kOutputGain : kFullSwingGain;
  const float note = pitch + k[kTidesTune] * 48.0f - 24.5f + k[kTidesFine];
  const float frequency =
      std::clamp(std::exp2(note / 12.0f - 5.75f) * 0.009166666f, 0.0f, 0.45f);

  // The knobs hold for the whole call, so every chunk shares one setup.
  const TidesPolySlopeGenerator::Setup setup = TidesPolySlopeGenerator::Prepare(
      ramp, mode, frequency, k[kTidesSlope], k[kTidesShape], k[kTidesSmoothness], k[kTidesShift]);
  uint8_t flags[kChunk];
  float block[kChunk * kTidesChannels];
  float old[kChunk * kTidesChannels];
  for (int done = 0; done < frames;) {
    const int c = std::min(frames - done, kChunk);
    uint8_t previous = last_gate_flags_;
    if (gate_ && retrigger_ && ramp == kTidesRampLooping) {
      // The restart jumps to the start of the running cycle: the old slopes
      // run on beside it and fade out. (An attack-decay cycle is the whole
      // note and starts from rest; an attack-release one starts from the
      // level reached.)
      fading_ = generator_;
      fading_flags_ = previous & 1;
      fade_frames_ = TidesRetriggerFadeFrames(frequency);
      fade_left_ = fade_frames_ + kTidesRestartFrames;
    }
    for (int i = 0; i < c; ++i) {
      const bool was_high = (previous & 1) != 0;
      uint8_t flag;
      if (i == 0 && gate_ && retrigger_) {
        // A new note: one low (or falling) frame, then a rising edge.
        flag = static_cast<uint8_t>((previous & 1) << 2);
      } else if (gate_) {
        flag = was_high ? 1 : 3;
      } else {
        flag = was_high ? 4 : 0;
      }
      flags[i] = flag;
      previous = flag;
    }
    last_gate_flags_ = previous;
    retrigger_ = false;

    generator_.Render(setup, flags, block, c);
    if (fade_left_ > 0) {
      uint8_t held[kChunk];
      for (int i = 0; i < c; ++i) held[i] = fading_flags_;
      fading_.Render(setup, held, old, c);
      for (int i = 0; i < c && fade_left_ > 0; ++i, --fade_left_) {
        const float g =
            std::min(static_cast<float>(fade_left_) / static_cast<float>(fade_frames_), 1.0f);
        for (int k = 0; k < kTidesChannels; ++k) {
          float& x = block[i * kTidesChannels + k];
          x += g * (old[i * kTidesChannels + k] - x);
        }
      }
    }
    for (int i = 0; i < c; ++i) {
      const float* o = block + i * kTidesChannels;
      float l, r;
      if (outputs < 4) {
        l = r = o[outputs];
      } else if (outputs == 4) {
        l = (o[0] + o[2]) * 0.5f;
        r = (o[1] + o[3]) * 0.5f;
      } else {
        l = r = (o[0] + o[1] + o[2] + o[3]) * 0.25f;
      }
      left[done + i] = l * gain;
      right[done + i] = r * gain;
    }
    done += c;
  }
}

std::string TidesEngine::DisplayText(const float* params) {
  if (params == nullptr) return "PHASE / LOOPING";
  return std::string(kTidesOutputModeNames[TidesOutputMode(params[kTidesOutputMode])]) + " / " +
         kTidesRampModeNames[TidesRampMode(params[kTidesRampMode])];
}

Engine* CreateTidesEngine() { return new TidesEngine(); }

}  // namespace fent

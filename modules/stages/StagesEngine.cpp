/*
 * Builds an additive voice: a fundamental plus partials whose frequency ratios and levels come
 * from knobs, each drawn with a chosen waveform, with an optional pluck that makes higher partials
 * die away faster. Render replaces non-finite knobs and pitch, then cuts the request into blocks
 * of at most kMaxBlock frames for RenderBlock. Each block works out targets, smooths the levels,
 * and sums the partials either one by one or through StagesMixSineLanes, then writes the same
 * signal to both channels. Oscillator phases, smoothed levels, amplitudes, pluck gains and the
 * cached pluck decays carry from block to block; NoteOn resets only the pluck gains.
 */
#include "modules/stages/StagesEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fent {

// Used both as the list labels of the two wave knobs and by DisplayText.
const char* const kStagesWaveNames[6] = {"SINE", "TRIANGLE", "SQUARE",
                                         "SAW",  "PULSE 75", "PULSE 90"};
// The last entry repeats 8 so interpolating from the top index still has a next entry.
const float kStagesPartialRatios[11] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f,
                                        4.0f,  5.0f, 6.0f, 8.0f, 8.0f};

namespace {

// Sizes RenderBlock's stack buffers; Render never passes it more frames.
constexpr int kMaxBlock = 24;

const ParamDesc kParams[kStagesParamCount] = {
    {"PARTIAL 2 RATIO", "H2", kParamPercent, 0.45f, 0, nullptr},
    {"PARTIAL 3 RATIO", "H3", kParamPercent, 0.55f, 0, nullptr},
    {"PARTIAL 4 RATIO", "H4", kParamPercent, 0.65f, 0, nullptr},
    {"PARTIAL 5 RATIO", "H5", kParamPercent, 0.75f, 0, nullptr},
    {"PARTIAL 6 RATIO", "H6", kParamPercent, 0.85f, 0, nullptr},
    {"PARTIAL 2 LEVEL", "L2", kParamPercent, 0.6f, 0, nullptr},
    {"PARTIAL 3 LEVEL", "L3", kParamPercent, 0.4f, 0, nullptr},
    {"PARTIAL 4 LEVEL", "L4", kParamPercent, 0.3f, 0, nullptr},
    {"PARTIAL 5 LEVEL", "L5", kParamPercent, 0.2f, 0, nullptr},
    {"PARTIAL 6 LEVEL", "L6", kParamPercent, 0.1f, 0, nullptr},
    {"FUNDAMENTAL WAVE", "WAVE1", kParamList, 0.0f, 6, kStagesWaveNames},
    {"PARTIAL WAVE", "WAVE2", kParamList, 0.0f, 6, kStagesWaveNames},
    {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
    {"PARTIAL PLUCK", "PLUCK", kParamPercent, 0.0f, 0, nullptr},
};

const char kHelp[] =
    "H2..H6|FREQUENCY RATIO OF PARTIALS 2-6\n"
    "L2..L6|LEVEL OF EACH PARTIAL\n"
    "WAVE1|WAVEFORM OF THE FUNDAMENTAL\n"
    "WAVE2|WAVEFORM OF THE PARTIALS\n"
    "PLUCK|HIGH PARTIALS FADE FASTER\n"
    "|KEEP ENV = ADSR TO SHAPE NOTES";

}  // namespace

float StagesPartialRatio(float knob) {
  // Non-finite reads as 0; the scale 9.999 keeps k at most 9, so k + 1 stays inside the table.
  const float x = std::clamp(std::isfinite(knob) ? knob : 0.0f, 0.0f, 1.0f) * 9.999f;
  const int k = static_cast<int>(x);
  // w is 0 for a fraction below 3.5/8 and 1 above 4.5/8, so the knob sits on table ratios and
  // glides only in the middle eighth of each step. Knob 0.45: x = 4.4996, k = 4, w = 0.497, ratio
  // 2 + 0.497 x 1 = 2.497.
  const float w = std::clamp(8.0f * (x - static_cast<float>(k)) - 3.5f, 0.0f, 1.0f);
  return kStagesPartialRatios[k] + w * (kStagesPartialRatios[k + 1] - kStagesPartialRatios[k]);
}

int StagesWaveSlot(float knob) { return OptionIndex(knob, 6); }

const char* StagesEngine::Name() { return "STAGES"; }
const char* StagesEngine::Subtitle() { return "OUROBOROS OSCILLATOR"; }
const char* StagesEngine::Description() {
  return "SIX-PARTIAL HARMONIC OSCILLATOR,\nTHE SEGMENT GENERATOR EASTER EGG";
}
EngineIdentity StagesEngine::Identity() { return EngineIdentity{0x9CFF57, "stages"}; }
const char* StagesEngine::Help() { return kHelp; }
int StagesEngine::ParamCount() { return kStagesParamCount; }
const ParamDesc* StagesEngine::Params() { return kParams; }

void StagesEngine::Init() {
  // Levels and amplitudes start at zero, so a fresh voice ramps in rather than starting at full
  // level.
  for (int i = 0; i < kStagesPartialCount; ++i) {
    partials_[i].Init();
    level_[i] = 0.0f;
    amplitude_[i] = 0.0f;
    pluck_[i] = 1.0f;
  }
}

void StagesEngine::NoteOn(int, float) {
  // Only the pluck restarts; phases and levels carry on, so a new note continues the running
  // waves.
  for (float& p : pluck_) p = 1.0f;
}

void StagesEngine::NoteOff() {}

void StagesEngine::Render(const float* params, float* left, float* right, int frames,
                          float pitch) {
  if (params == nullptr || left == nullptr || right == nullptr) return;
  // A knob that is not a number reads as its default, so one bad value
  // cannot leave NaN in the kept levels and phases.
  float k[kStagesParamCount];
  for (int i = 0; i < kStagesParamCount; ++i) {
    k[i] = std::isfinite(params[i]) ? params[i] : kParams[i].default_value;
  }
  // A non-finite pitch plays as 60.
  if (!std::isfinite(pitch)) pitch = 60.0f;
  while (frames > 0) {
    const int n = std::min(frames, kMaxBlock);
    RenderBlock(k, left, right, n, pitch);
    left += n;
    right += n;
    frames -= n;
  }
}

void StagesEngine::RenderBlock(const float* k, float* left, float* right, int frames,
                               float pitch) {
  // TUNE 0..1 spans -24..+24 semitones: 0.5 gives 24 - 24 = 0.
  const float note = 48.0f * k[kStagesTune] + pitch - 24.0f;
  // Frequency in cycles per 48 kHz frame: at note 69, 69/12 = 5.75, so f0 = 0.0091667 = 440/48000.
  const float f0 = 0.009166666f * std::exp2(note / 12.0f - 5.75f);
  // In frames: PLUCK 0 gives 121920, PLUCK 1 gives 1920.
  const float pluck_time = 121920.0f - 120000.0f * k[kStagesPluck];
  const bool plucking = k[kStagesPluck] > 0.001f;
  // The pluck's per-block decays depend only on the pluck time and the
  // block length: worked out again only when one of them changes.
  if (plucking && (pluck_time != decay_time_ || frames != decay_frames_)) {
    decay_time_ = pluck_time;
    decay_frames_ = frames;
    for (int i = 0; i < kStagesPartialCount; ++i) {
      // Higher partials decay faster by 1 + 0.6 i; at PLUCK 1 with 24 frames the fundamental keeps
      // exp(-24/1920), about 0.988, per block.
      decay_[i] = std::exp(-(1.0f + 0.6f * static_cast<float>(i)) * static_cast<float>(frames) /
                           pluck_time);
    }
  }
  const float* decay = decay_;

  float sum[kMaxBlock] = {};
  float wave[kMaxBlock];
  float amps[kMaxBlock];
  float frequency[kStagesPartialCount];
  float amp_target[kStagesPartialCount];
  const int fundamental_slot = StagesWaveSlot(k[kStagesFundamentalWave]);
  const int partial_slot = StagesWaveSlot(k[kStagesPartialWave]);
  for (int i = 0; i < kStagesPartialCount; ++i) {
    const float ratio = i == 0 ? 1.0f : StagesPartialRatio(k[kStagesRatio2 + i - 1]);
    // The 0.01 offset lets a knob near zero silence its partial; the fundamental is always at 1.
    const float target = i == 0 ? 1.0f : std::max(k[kStagesLevel2 + i - 1] - 0.01f, 0.0f);
    // Moves a fifth of the way to the target each block.
    level_[i] += 0.2f * (target - level_[i]);
    if (plucking) {
      pluck_[i] *= decay[i];
    } else {
      pluck_[i] = 1.0f;
    }
    // Clamped to 0..0.45 cycles per frame, below the 0.5 limit.
    frequency[i] = std::clamp(f0 * ratio, 0.0f, 0.45f);
    // Level squared: L2's default 0.6 gives 0.59^2, about 0.35.
    amp_target[i] = level_[i] * level_[i] * pluck_[i];
  }
  // Partials that play the sine run side by side and are mixed in the same
  // pass; the others (the fundamental with a wave of its own, or every
  // partial with another wave) one by one, in partial order throughout.
  const bool sine_partials = partial_slot == static_cast<int>(StagesWave::kSine);
  // The fundamental joins the sine group only when its wave is also the sine; with another partial
  // wave no partial is mixed as a sine.
  const int first_sine =
      sine_partials ? (fundamental_slot == partial_slot ? 0 : 1) : kStagesPartialCount;
  for (int i = 0; i < first_sine; ++i) {
    const int slot = i == 0 ? fundamental_slot : partial_slot;
    partials_[i].Render(static_cast<StagesWave>(slot), frequency[i], wave, frames);
    // Ramps linearly from the current amplitude to the target, reaching it on the block's last
    // frame.
    const float step = (amp_target[i] - amplitude_[i]) / static_cast<float>(frames);
    // The amplitude ramp is a running sum and stays serial; the weighted
    // accumulation after it runs four samples at a time.
    float amp = amplitude_[i];
    for (int j = 0; j < frames; ++j) {
      amp += step;
      amps[j] = amp;
    }
    amplitude_[i] = amp;
    // Each wave is clamped to +-1.5 before weighting.
    for (int j = 0; j < frames; ++j) sum[j] += std::clamp(wave[j], -1.5f, 1.5f) * amps[j];
  }
  if (first_sine < kStagesPartialCount) {
    // The arrays are offset to first_sine so the mixer sees only the sine partials.
    StagesMixSineLanes(partials_ + first_sine, frequency + first_sine, amplitude_ + first_sine,
                       amp_target + first_sine, kStagesPartialCount - first_sine, sum, frames);
  }
  for (int j = 0; j < frames; ++j) {
    // A fixed gain of 0.28 keeps the sum of partials in range; both channels carry the same
    // signal.
    left[j] = right[j] = 0.28f * sum[j];
  }
}

std::string StagesEngine::DisplayText(const float* params) {
  // Without knobs it shows the default waves.
  if (params == nullptr) return "SINE + SINE";
  char text[48];
  // snprintf cuts the text to fit the 48-byte buffer.
  std::snprintf(text, sizeof(text), "%s + %s",
                kStagesWaveNames[StagesWaveSlot(params[kStagesFundamentalWave])],
                kStagesWaveNames[StagesWaveSlot(params[kStagesPartialWave])]);
  return text;
}

Engine* CreateStagesEngine() { return new StagesEngine(); }

}  // namespace fent

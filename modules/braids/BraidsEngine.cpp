#include "modules/braids/BraidsEngine.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SharedRandomState.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

const char* const kBraidsShapeNames[kBraidsShapeCount] = {
    "CSAW",       "MORPH",       "SAW/SQR",     "FOLD",        "SQR PULSE",  "SUB SQR",
    "SUB SAW",    "SYNC SQR",    "SYNC SAW",    "TRI SAW x3",  "SQR x3",     "TRI x3",
    "SIN x3",     "RING",        "SAW SWARM",   "SAW COMB",    "TOY",        "ZERO LPF",
    "ZERO PKF",   "ZERO BPF",    "ZERO HPF",    "VOSIM",       "VOWEL",      "VOWEL FOF",
    "HARMONICS",  "FM",          "FEEDBACK FM", "CHAOTIC FM",  "PLUCKED",    "BOWED",
    "BLOWN",      "FLUTED",      "STRUCK BELL", "STRUCK DRUM", "KICK",       "CYMBAL",
    "SNARE",      "WAVETABLES",  "WAVE MAP",    "WAVE LINE",   "WAVE PARA",  "FILT NOISE",
    "TWIN PEAKS", "CLOCKED NSE", "GRANULAR",    "PARTICLES",   "DIGI MOD",
};

namespace {

// Full-scale 16-bit oscillator output lands at this level: 3.5 dB under the
// 0.9 it once was, so braids' typical shape sits with the other modules in
// the mix rather than 7 dB above them.
constexpr float kOutputGain = 0.6f;

const ParamDesc kParams[kBraidsParamCount] = {
    {"SHAPE", "SHAPE", kParamList, 0.0f, kBraidsShapeCount, kBraidsShapeNames},
    {"TIMBRE", "TIMBR", kParamPercent, 0.5f, 0, nullptr},
    {"COLOR", "COLOR", kParamPercent, 0.5f, 0, nullptr},
    {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
    {"FINE", "FINE", kParamCents, 0.5f, 0, nullptr},
    {"VCO DRIFT", "DRIFT", kParamPercent, 0.0f, 0, nullptr},
    {"SIGNATURE", "SIGN", kParamPercent, 0.0f, 0, nullptr},
    {"BIT DEPTH", "BITS", kParamPercent, 1.0f, 0, nullptr},
    {"SAMPLE RATE", "RATE", kParamPercent, 1.0f, 0, nullptr},
};

const char kHelp[] =
    "SHAPE|47 SHAPES: A ON THE BIG DISPLAY\n"
    "TIMBR|MAIN CONTROL OF THE SHAPE\n"
    "COLOR|SECOND CONTROL OF THE SHAPE\n"
    "DRIFT|ANALOG-STYLE PITCH WANDER\n"
    "SIGN|WAVEFORM IMPERFECTIONS\n"
    "BITS|BIT CRUSHER (100 = CLEAN)\n"
    "RATE|SAMPLE-RATE REDUCER\n"
    "|BRAIDS HAS NO VCA: KEEP ENV = ADSR";

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

}  // namespace

// Output trims (x 4096) that bring the quiet shapes up towards the others: a
// resonant ring, five formant filters, the physical models and filtered
// noise sit far below the oscillators at the same knobs. Each is raised only
// as far as its loudest note (24 to 96, a few seconds held) leaves room below
// the 16-bit full scale: the pluck's and the bell's strikes, the bow's slow
// build-up and the noise filter's resonance at the top set the limits.
int32_t BraidsShapeTrim(int32_t shape) {
  switch (shape) {
    case 13: return 8192;   // RING
    case 23: return 16384;  // VOWEL FOF
    case 28: return 5079;   // PLUCKED
    case 29: return 5612;   // BOWED
    case 30: return 7578;   // BLOWN
    case 32: return 5939;   // STRUCK BELL
    case 41: return 5652;   // FILT NOISE (notes up to 84)
    default: return 4096;
  }
}

int BraidsShapeIndex(float shape_knob) {
  if (!std::isfinite(shape_knob)) return 0;
  const float v = std::floor(46.0f * shape_knob + 0.5f);
  if (v < 0.0f) return 0;
  if (v > 46.0f) return 46;
  return static_cast<int>(v);
}

const char* BraidsEngine::Name() { return "BRAIDS"; }
const char* BraidsEngine::Subtitle() { return "MACRO OSCILLATOR"; }
const char* BraidsEngine::Description() {
  return "47 DIGITAL SHAPES: CSAW, VOSIM,\nPHYSICAL MODELS, CHAOS AND NOISE";
}
EngineIdentity BraidsEngine::Identity() { return EngineIdentity{0xF2B84B, "braids"}; }
const char* BraidsEngine::Help() { return kHelp; }
int BraidsEngine::ParamCount() { return kBraidsParamCount; }
const ParamDesc* BraidsEngine::Params() { return kParams; }

void BraidsEngine::Init() {
  shape_voice_.shape = shape_;
  shape_voice_.digital.shape = 0;
  shape_voice_.Init();
  drift_rng_ = 0;
  drift_walk_ = 0;
  drift_target_ = 0;
  drift_value_ = 0;
  rate_held_ = 0.0f;
  rate_phase_ = 0.0f;
  block_read_ = 0;
  block_count_ = 0;
  // The signature curve: the identity bent towards three periods of the
  // sine, strongly around the zero crossing and hardly at the extremes.
  for (int i = 0; i < 256; ++i) {
    const int32_t x = 256 * i - 32768;
    const int32_t e = static_cast<int32_t>((static_cast<int64_t>(x) * 65535) >> 16);
    const int32_t q = ((((e * e) >> 14) + 16) & 0xFFFF);
    const int64_t o = 4194304 / (q + 128);
    signature_table_[i] = static_cast<int32_t>(
        (o * BraidsSineTable[(3 * i) % 256] + static_cast<int64_t>(e) * (65535 - o)) >> 16);
  }
  signature_table_[256] = signature_table_[255];
  decimator_.Init();
}

void BraidsEngine::NoteOn(int, float) { strike_pending_ = true; }

void BraidsEngine::NoteOff() {}

void BraidsEngine::Render(const float* params, float* left, float* right, int frames, float pitch) {
  for (int i = 0; i < kBraidsParamCount; ++i) {
    const float v = params != nullptr ? params[i] : kParams[i].default_value;
    params_[i] = std::isfinite(v) ? v : kParams[i].default_value;
  }
  pitch_ = std::isfinite(pitch) ? pitch : 60.0f;
  if (frames < 1 || left == nullptr) return;
  // Every output frame takes two 96 kHz samples; both channels carry the
  // same signal, so one filter pass serves both.
  float in[2 * kBraidsBlockSize];
  while (frames > 0) {
    const int n = std::min(frames, kBraidsBlockSize);
    for (int i = 0; i < 2 * n;) {
      if (block_read_ >= block_count_) {
        RenderBlock();
        block_count_ = kBraidsBlockSize;
        block_read_ = 0;
      }
      const int take = std::min(2 * n - i, block_count_ - block_read_);
      std::copy(block_ + block_read_, block_ + block_read_ + take, in + i);
      block_read_ += take;
      i += take;
    }
    decimator_.DecimateMono(in, left, n);
    if (right != nullptr) std::copy(left, left + n, right);
    left += n;
    if (right != nullptr) right += n;
    frames -= n;
  }
}

void BraidsEngine::RenderBlock() {
  const float* p = params_;
  const int32_t s = BraidsShapeIndex(p[kBraidsShape]);
  if (s != shape_) shape_voice_.Strike();
  shape_ = s;
  shape_voice_.shape = s;

  const uint32_t shared = SharedRandomState::GetWord();
  shape_voice_.timbre = static_cast<int16_t>(Clamp01(p[kBraidsTimbre]) * 32767.0);
  shape_voice_.colour = static_cast<int16_t>(Clamp01(p[kBraidsColour]) * 32767.0);

  // Wander: a new target now and then, followed very slowly.
  if ((shared & 0xFFFF) == 0) {
    drift_rng_ = drift_rng_ * 1664525u + 1013904223u;
    drift_walk_ += (drift_rng_ >> 16) * (drift_rng_ >> 16);
    drift_target_ = BraidsSineTable[drift_walk_ >> 24] * 256;
  }
  drift_value_ += (drift_target_ - drift_value_) >> 16;

  const float note = pitch_ + 48.0f * p[kBraidsTune] - 24.5f + p[kBraidsFine];
  const float note128 = std::clamp(note * 128.0f, -1048576.0f, 1048576.0f);
  const int32_t drift_amount = static_cast<int32_t>(16.0f * Clamp01(p[kBraidsDrift]));
  const int32_t pitch128 = static_cast<int32_t>(note128) + ((drift_amount * drift_value_) >> 19);
  shape_voice_.pitch = static_cast<int16_t>(std::clamp(pitch128, 0, 16383));

  if (strike_pending_) {
    strike_pending_ = false;
    shape_voice_.Strike();
  }

  static constexpr uint8_t kNoSync[kBraidsBlockSize] = {};
  int16_t samples[kBraidsBlockSize];
  shape_voice_.Render(kNoSync, samples, kBraidsBlockSize);
  const int32_t trim = BraidsShapeTrim(s);
  if (trim != 4096) {
    for (int16_t& v : samples) v = static_cast<int16_t>(std::clamp((v * trim) >> 12, -32767, 32767));
  }

  const float sig = Clamp01(p[kBraidsSignature]);
  const int32_t amount = static_cast<int32_t>(sig * sig * 4095.0f);
  const float bits = Clamp01(p[kBraidsBitDepth]);
  const bool quantise = 14.0f * bits + 2.0f < 15.9f;
  const float levels = quantise ? std::exp2(14.0f * bits + 1.0f) : 0.0f;
  const float rate = Clamp01(p[kBraidsSampleRate]);
  const float increment = rate >= 0.999f ? 1.0f : std::exp2(6.0f * rate - 6.0f);
  int32_t x[kBraidsBlockSize];
  for (int i = 0; i < kBraidsBlockSize; ++i) x[i] = samples[i];
  if (amount != 0) {
    for (int i = 0; i < kBraidsBlockSize; ++i) {
      const int32_t index = (x[i] + 32768) >> 8;
      const int32_t a = signature_table_[index];
      const int32_t b = signature_table_[index + 1];
      const int16_t w = static_cast<int16_t>(a + (((b - a) * (x[i] & 255)) >> 8));
      x[i] = static_cast<int16_t>((static_cast<int64_t>(x[i]) * (65535 - amount) + static_cast<int64_t>(w) * amount) >> 16);
    }
  }
  // The reducers' state in locals: the stores into the block could
  // otherwise alias them and force a reload every sample.
  float rate_phase = rate_phase_;
  float rate_held = rate_held_;
  auto take = [quantise, levels](int32_t sample) {
    float v = static_cast<float>(sample) / 32768.0f;
    if (quantise) v = std::floor(v * levels + 0.5f) / levels;
    return v;
  };
  if (increment == 1.0f) {
    // The phase never falls below 0, so with a whole step every sample is
    // taken: the phase still runs its exact course, and the samples convert
    // four at a time.
    for (int i = 0; i < kBraidsBlockSize; ++i) {
      rate_phase += 1.0f;
      rate_phase -= 1.0f;
    }
    for (int i = 0; i < kBraidsBlockSize; ++i) block_[i] = take(x[i]) * kOutputGain;
    rate_held = take(x[kBraidsBlockSize - 1]);
  } else {
    for (int i = 0; i < kBraidsBlockSize; ++i) {
      rate_phase += increment;
      if (rate_phase >= 1.0f) {
        rate_phase -= 1.0f;
        rate_held = take(x[i]);
      }
      block_[i] = rate_held * kOutputGain;
    }
  }
  rate_phase_ = rate_phase;
  rate_held_ = rate_held;
}

std::string BraidsEngine::DisplayText(const float* params) {
  if (params == nullptr) return kBraidsShapeNames[0];
  return kBraidsShapeNames[BraidsShapeIndex(params[kBraidsShape])];
}

Engine* CreateBraidsEngine() { return new BraidsEngine(); }

}  // namespace fent

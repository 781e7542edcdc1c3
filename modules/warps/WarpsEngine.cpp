/*
 * Builds a cross-modulation voice around warps::WarpsModulator. Render cuts each request into
 * chunks of at most 24 frames. For each chunk, RenderBlock maps the knobs onto the modulator's
 * parameters and makes the modulating signal, either from an internal sine, saw, square or noise
 * source or from another voice's audio. It then packs that signal into 16-bit frames (left zero,
 * value on the right), processes them, and writes the result's left channel back as float. Phase,
 * noise state and the voice buffer's read position carry over between blocks. SetVoiceInput fills
 * the voice buffer and rewinds the read position, and WantsVoiceInput names the voice to fetch.
 */
#include "modules/warps/WarpsEngine.h"

#include <cmath>
#include <cstring>

#include "core/dsp/Float4.h"
#include "modules/warps/dsp/WarpsModulator.h"

namespace fent {

// MOD RATIO picks an entry by floor(9 × knob + 0.5). The default knob 4/9 gives floor(4.5) = 4,
// which is ratio 2.
const float kWarpsModRatios[10] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 7.0f};

// DisplayText indexes this by 8 × ALGORITHM, so the top quarter of the knob shows VOCODER under
// both of the last two indices.
const char* const kWarpsAlgorithmNames[8] = {
    "CROSSFADE", "CROSSFOLD", "DIODE RING", "DIGITAL RING", "XOR / BITS", "COMPARATOR", "VOCODER",
    "VOCODER",
};

namespace {

// Bounds the stack arrays in RenderBlock, which Render never asks for more frames than this.
constexpr int kChunkFrames = 24;

const char* const kCarrierNames[3] = {"SINE", "TRIANGLE", "SAW"};
const char* const kSourceNames[12] = {
    "OSC SINE", "OSC SAW", "OSC SQUARE", "NOISE",   "VOICE 1", "VOICE 2",
    "VOICE 3",  "VOICE 4", "VOICE 5",    "VOICE 6", "VOICE 7", "VOICE 8",
};
const char* const kRatioNames[10] = {"1/4", "1/2", "1", "3/2", "2", "5/2", "3", "4", "5", "7"};
const char* const kOffOn[2] = {"OFF", "ON"};

const ParamDesc kParams[kWarpsParamCount] = {
    {"ALGORITHM", "ALGO", kParamPercent, 0.25f, 0, nullptr},
    {"TIMBRE", "TIMBR", kParamPercent, 0.5f, 0, nullptr},
    {"CARRIER", "CARR", kParamList, 0.0f, 3, kCarrierNames},
    {"CARRIER LVL", "LVL 1", kParamPercent, 0.7f, 0, nullptr},
    {"MODULATR LVL", "LVL 2", kParamPercent, 0.7f, 0, nullptr},
    {"MOD SOURCE", "MOD", kParamList, 0.0f, 12, kSourceNames},
    {"MOD RATIO", "RATIO", kParamList, 4.0f / 9.0f, 10, kRatioNames},
    {"MOD DETUNE", "DETUN", kParamBipolar, 0.5f, 0, nullptr},
    {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
    {"FREQ SHIFTER", "EGG", kParamList, 0.0f, 2, kOffOn},
};

const char kHelp[] =
    "ALGO|CROSSFADE, FOLD, RING, XOR...\n"
    "TIMBR|CHARACTER OF THE ALGORITHM\n"
    "CARR|THE INTERNAL CARRIER WAVE\n"
    "LVL 1|CARRIER LEVEL (DRIVE)\n"
    "LVL 2|MODULATOR LEVEL (DRIVE)\n"
    "MOD|MODULATOR: OSC, NOISE OR A TRACK\n"
    "RATIO|MODULATOR PITCH RATIO\n"
    "DETUN|DETUNE THE MODULATOR\n"
    "EGG|FREQUENCY SHIFTER EASTER EGG\n"
    "|MOD = V1..V10 USES THAT TRACK'S AUDIO";

// A knob value held to 0..1; NaN reads as 0.
float Knob(const float* params, int i) {
  const float x = params[i];
  return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// floor(scale * x + 0.5) held to 0..top: the option an option knob names.
int Option(float x, int scale, int top) {
  // Rounds to the nearest option. With scale 2, knob 0.25 gives floor(1.0) = 1 and 0.75 gives 2,
  // so the middle option covers half the knob's travel and each end a quarter.
  const int k = static_cast<int>(std::floor(static_cast<float>(scale) * x + 0.5f));
  return k < 0 ? 0 : (k > top ? top : k);
}

}  // namespace

const ParamDesc* WarpsParams() { return kParams; }

// Four frames at a time, each exactly as WarpsModulatorSample makes it.
void WarpsModulatorFrames(const float* v, warps::WarpsStereoFrame* frames, int n) {
  // An input of 1.0 scales to 16383.5 and truncates to 16383, while -3.0 is held to -32767.
  const Float4 low = Splat4(-32767.0f), high = Splat4(32767.0f);
  const Float4 zero = Splat4(0.0f);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Float4 y = Load4(v + i) * 16383.5f;
    // A NaN fails y > low, and y == y is false only for NaN, so NaN picks zero while real values
    // below the floor pick the floor.
    Float4 held = y > low ? y : (y == y ? low : zero);
    held = held > high ? high : held;
    const Short4 r = __builtin_convertvector(__builtin_convertvector(held, Int4), Short4);
    // Lanes 0..3 of the joined vectors are zeros and lanes 4..7 are r, so the order 0,4,1,5,...
    // gives pairs (0, r0), (0, r1) and so on. That is a zero left and the value on the right,
    // matching what the tail loop writes.
    const Short8 pairs = __builtin_shufflevector(Short4{}, r, 0, 4, 1, 5, 2, 6, 3, 7);
    static_assert(sizeof pairs == 4 * sizeof(warps::WarpsStereoFrame));
    std::memcpy(frames + i, &pairs, sizeof pairs);
  }
  for (; i < n; ++i) {
    frames[i].l = 0;
    frames[i].r = WarpsModulatorSample(v[i]);
  }
}


WarpsEngine::WarpsEngine() = default;
WarpsEngine::~WarpsEngine() = default;

const char* WarpsEngine::Name() { return "WARPS"; }
const char* WarpsEngine::Subtitle() { return "META-MODULATOR"; }
const char* WarpsEngine::Description() {
  return "CROSS-MODULATE ITS OSCILLATOR WITH\nANY OTHER VOICE IN THE RACK";
}
EngineIdentity WarpsEngine::Identity() { return EngineIdentity{0xFF6B6B, "warps"}; }
const char* WarpsEngine::Help() { return kHelp; }
int WarpsEngine::ParamCount() { return kWarpsParamCount; }
const ParamDesc* WarpsEngine::Params() { return kParams; }

void WarpsEngine::Init() {
  // A second Init reuses the cross-modulator it already has.
  if (!modulator_) modulator_.reset(new warps::WarpsModulator());
  // Matches the increment in RenderBlock, where 0.009166666 = 440 / 48000.
  modulator_->Init(48000.0f);
  modulator_->set_output_gain(kWarpsOutputTrim);
  mod_phase_ = 0.0f;
  // A xorshift state of zero would stay zero forever, so the seed must be nonzero.
  noise_state_ = 0x2545F491u;
  std::memset(voice_input_, 0, sizeof voice_input_);
}

void WarpsEngine::NoteOn(int, float) {}
void WarpsEngine::NoteOff() {}
bool WarpsEngine::UsesAmpEnvelope() { return true; }

void WarpsEngine::Render(const float* params, float* left, float* right, int frames, float pitch) {
  if (frames <= 0) return;
  // Before Init there is no modulator, so both outputs are silence.
  if (!modulator_) {
    std::memset(left, 0, sizeof(float) * frames);
    std::memset(right, 0, sizeof(float) * frames);
    return;
  }
  if (!std::isfinite(pitch)) pitch = 60.0f;
  // For example, 100 frames render as 24, 24, 24, 24 and 4. The voice is mono, so right is a copy
  // of left.
  for (int done = 0; done < frames; done += kChunkFrames) {
    const int n = frames - done < kChunkFrames ? frames - done : kChunkFrames;
    RenderBlock(params, left + done, n, pitch);
    std::memcpy(right + done, left + done, sizeof(float) * n);
  }
}

void WarpsEngine::RenderBlock(const float* params, float* out, int frames, float pitch) {
  warps::WarpsModulatorParams& p = modulator_->params();
  // Option(x, 1, 1) turns the shifter on from knob 0.5 upward.
  p.shifter_on = Option(Knob(params, kWarpsFreqShifter), 1, 1) >= 1;
  p.carrier_drive = Knob(params, kWarpsCarrierLevel);
  p.modulator_drive = Knob(params, kWarpsModulatorLevel);
  p.algorithm = Knob(params, kWarpsAlgorithm);
  p.timbre = Knob(params, kWarpsTimbre);
  p.shift = p.algorithm;  // ALGORITHM is also the shifter's shift knob
  // TUNE 0.5 leaves the pitch unchanged; 0 and 1 move it by −24 and +24 semitones.
  p.note = 48.0f * Knob(params, kWarpsTune) + pitch - 24.0f;
  // Carrier options 0..2 become waves 1..3.
  p.carrier_wave = Option(Knob(params, kWarpsCarrier), 2, 2) + 1;

  // The internal modulator: ratio times the carrier note, +-1 semitone
  // detune, 440 Hz at note 69 and ratio 1.
  const float ratio = kWarpsModRatios[Option(Knob(params, kWarpsModRatio), 9, 9)];
  const float detune = 2.0f * Knob(params, kWarpsModDetune) - 1.0f;
  // At note 69 with no detune the exponent is 69/12 − 5.75 = 0, so the increment is ratio ×
  // 0.009166666 cycles per sample. Each 12 semitones doubles it.
  const float increment =
      ratio * 0.009166666f * std::exp2((p.note + detune) * (1.0f / 12.0f) - 5.75f);
  const int source = Option(Knob(params, kWarpsModSource), 11, kWarpsSourceLast);

  // The modulator's values first, one loop per source so the choice is
  // made once per block; then all of them become 16-bit frames together.
  float v[kChunkFrames];
  float phase = mod_phase_;
  uint32_t s = noise_state_;
  auto advance = [increment](float& ph) {
    ph += increment;
    // Phase 0.9 plus 0.3 wraps to 0.2. With an increment of 1.3, phase 0.9 reaches 1.2 after one
    // subtraction, so the next line restarts it at 0.
    if (ph >= 1.0f) ph -= 1.0f;
    if (ph >= 1.0f) ph = 0.0f;  // an increment of a cycle or more
  };
  switch (source) {
    case kWarpsSourceSine:
      for (int i = 0; i < frames; ++i) {
        advance(phase);
        v[i] = std::sin(6.2831855f * phase);
      }
      break;
    case kWarpsSourceSaw:
      for (int i = 0; i < frames; ++i) {
        advance(phase);
        v[i] = 2.0f * phase - 1.0f;
      }
      break;
    case kWarpsSourceSquare:
      for (int i = 0; i < frames; ++i) {
        advance(phase);
        v[i] = phase < 0.5f ? 1.0f : -1.0f;
      }
      break;
    case kWarpsSourceNoise:
      for (int i = 0; i < frames; ++i) {
        advance(phase);
        // Xorshift with shifts 13, 17 and 5. The top 24 bits times 2^-23, minus 1, give values
        // from −1 to just below 1. The phase still advances here, so switching back to an
        // oscillator picks up its cycle where it would have been.
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v[i] = static_cast<float>(s >> 8) * (1.0f / 8388608.0f) - 1.0f;
      }
      break;
    default: {
      // Another voice's block, read on from where the last call stopped;
      // silence once it runs out. The oscillator keeps running meanwhile.
      for (int i = 0; i < frames; ++i) advance(phase);
      // Reads on from voice_input_pos_ but never past kWarpsVoiceInputFrames. Once the position
      // reaches the end, available is 0 and the whole block is silence.
      const int pos = voice_input_pos_;
      const int available = kWarpsVoiceInputFrames - pos < frames ? kWarpsVoiceInputFrames - pos : frames;
      for (int i = 0; i < available; ++i) v[i] = 1.5f * voice_input_[pos + i];
      for (int i = available < 0 ? 0 : available; i < frames; ++i) v[i] = 0.0f;
      if (available > 0) voice_input_pos_ = pos + available;
      break;
    }
  }
  // Stored only after the loop, so the next block continues from the last frame made.
  mod_phase_ = phase;
  noise_state_ = s;

  warps::WarpsStereoFrame in[kChunkFrames];
  WarpsModulatorFrames(v, in, frames);
  warps::WarpsStereoFrame result[kChunkFrames];
  modulator_->Process(in, result, frames);
  // Only the result's left channel is used, scaled back to float by 1/32768.
  for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(result[i].l) * (1.0f / 32768.0f);
}

std::string WarpsEngine::DisplayText(const float* params) {
  // With the frequency shifter on, the display shows it regardless of ALGORITHM.
  if (Option(Knob(params, kWarpsFreqShifter), 1, 1) >= 1) return "FREQ SHIFTER";
  int index = static_cast<int>(8.0f * Knob(params, kWarpsAlgorithm));
  // Knob 1.0 gives 8, which is held to the last name.
  if (index > 7) index = 7;
  return kWarpsAlgorithmNames[index];
}

bool WarpsEngine::WantsVoiceInput(const float* params, int* voice) {
  // Uses the same mapping as RenderBlock, so the voice requested is the one that gets read. *voice
  // is written only when returning true.
  const int k = Option(Knob(params, kWarpsModSource), 11, kWarpsSourceLast);
  if (k < kWarpsSourceFirstVoice) return false;
  *voice = k - kWarpsSourceFirstVoice;
  return true;
}

void WarpsEngine::SetVoiceInput(const float* left, const float* right, int frames) {
  if (frames > 0 && left != nullptr && right != nullptr) {
    const int n = frames < kWarpsVoiceInputFrames ? frames : kWarpsVoiceInputFrames;
    // Each stored frame is the mean of left and right, and at most kWarpsVoiceInputFrames frames
    // are copied.
    for (int i = 0; i < n; ++i) voice_input_[i] = (left[i] + right[i]) * 0.5f;
  }
  // Every call restarts reading at the buffer's start, so the next RenderBlock reads from its
  // first frame.
  voice_input_pos_ = 0;
}

// Init is not called here; until it is, Render writes silence.
Engine* CreateWarpsEngine() { return new WarpsEngine(); }

}  // namespace fent

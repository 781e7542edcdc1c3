/*
 * Turns one host knob block into settings for four fixed-point drum models and mixes the drums to
 * stereo. A sub-track trigger becomes a 48-frame gate, written out as per-sample edge flags.
 * Render splits its frames into blocks of at most 24. Each block first remaps the knobs, skipping
 * the work when the block is unchanged, then runs every drum. The mix applies level, velocity and
 * pan, plus a per-sample hat envelope, and a ceiling only in blocks past its knee. Countdowns,
 * last flags, velocities and the hat envelope carry over between blocks. Until SetSubtrackValues
 * supplies a block, output is silent and triggers wait.
 */
#include "modules/peaks/PeaksEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/dsp/PeakAbs.h"
#include "modules/peaks/PeaksKitCeiling.h"

namespace fent {
namespace {

// Sizes the per-block stack arrays in RenderBlock, so Render never passes it more frames than
// this.
constexpr int kMaxBlock = 24;
constexpr int kTriggerFrames = 48;  // 1 ms gate per strike

// 0.7 / 32768 with each drum's trim.
constexpr float kMixGain[kPeaksDrumCount] = {
    2.1362304e-5f * kPeaksKitTrim * kPeaksKickTrim,
    2.1362304e-5f * kPeaksKitTrim,
    2.1362304e-5f * kPeaksKitTrim * kPeaksHatTrim,
    2.1362304e-5f * kPeaksKitTrim,
};

// Position matters: MapKnobs reads each drum's knobs by index, and a non-finite value falls back
// to default_value.
const ParamDesc kKickParams[6] = {
    {"KICK TUNE", "TUNE", kParamPercent, 0.5f, 0, nullptr},
    {"KICK PUNCH", "PUNCH", kParamPercent, 0.6f, 0, nullptr},
    {"KICK TONE", "TONE", kParamPercent, 0.5f, 0, nullptr},
    {"KICK DECAY", "DECAY", kParamPercent, 0.55f, 0, nullptr},
    {"KICK LEVEL", "LEVEL", kParamPercent, 0.9f, 0, nullptr},
    {"KICK PAN", "PAN", kParamBipolar, 0.5f, 0, nullptr},
};
const ParamDesc kSnareParams[6] = {
    {"SNARE TUNE", "TUNE", kParamPercent, 0.5f, 0, nullptr},
    {"SNARE TONE", "TONE", kParamPercent, 0.5f, 0, nullptr},
    {"SNAPPY", "SNAPPY", kParamPercent, 0.6f, 0, nullptr},
    {"SNARE DECAY", "DECAY", kParamPercent, 0.5f, 0, nullptr},
    {"SNARE LEVEL", "LEVEL", kParamPercent, 0.8f, 0, nullptr},
    {"SNARE PAN", "PAN", kParamBipolar, 0.45f, 0, nullptr},
};
const ParamDesc kHatParams[3] = {
    {"HAT DECAY", "DECAY", kParamPercent, 0.6f, 0, nullptr},
    {"HAT LEVEL", "LEVEL", kParamPercent, 0.6f, 0, nullptr},
    {"HAT PAN", "PAN", kParamBipolar, 0.6f, 0, nullptr},
};
const ParamDesc kFmParams[6] = {
    {"FM DRUM TUNE", "TUNE", kParamPercent, 0.35f, 0, nullptr},
    {"FM AMOUNT", "AMOUNT", kParamPercent, 0.5f, 0, nullptr},
    {"FM DECAY", "DECAY", kParamPercent, 0.5f, 0, nullptr},
    {"FM NOISE", "NOISE", kParamPercent, 0.5f, 0, nullptr},
    {"FM LEVEL", "LEVEL", kParamPercent, 0.7f, 0, nullptr},
    {"FM PAN", "PAN", kParamBipolar, 0.5f, 0, nullptr},
};

// level and pan are the knob positions RenderBlock reads for the mix. count bounds how many knobs
// MapKnobs copies per drum.
struct Subtrack {
  const char* name;
  const char* short_name;
  int count;
  const ParamDesc* params;
  int level;  // knob index of LEVEL
  int pan;    // knob index of PAN
};
const Subtrack kSubtracks[kPeaksDrumCount] = {
    {"KICK", "KICK", 6, kKickParams, 4, 5},
    {"SNARE", "SNR", 6, kSnareParams, 4, 5},
    {"HAT", "HAT", 3, kHatParams, 1, 2},
    {"FM DRUM", "FM", 6, kFmParams, 4, 5},
};

const char kHelp[] =
    "KIT|KICK, SNARE, HAT, FM DRUM IN 1 TRACK\n"
    "SUBTRACKS|EACH DRUM HAS ITS OWN KNOBS + STEPS\n"
    "UP/DOWN|TO THE DRUM STRIP, LEFT/RIGHT, A PICKS\n"
    "KNOBS|TUNE, TONE, DECAY, LEVEL, PAN PER DRUM\n"
    "SEQ|A ON THE TRACK NAME OPENS THE KIT:\n"
    "|ONE ROW PER DRUM, OWN VEL/PROB/LOCKS\n"
    "Y|PLAYS THE DRUM\n"
    "MIDI IN|36 KICK, 38 SNARE, 42 HAT, 45 FM\n"
    "LFO|DESTINATIONS INCLUDE EVERY DRUM KNOB";

// A knob as an unsigned 16-bit control.
uint32_t U16(float x) { return static_cast<uint32_t>(std::clamp(x, 0.0f, 1.0f) * 65535.0f); }

// A knob as a pitch offset of up to +/-7 semitones in 1/128 semitone. The
// knob is not held to 0..1 (modulation may push it past), only kept finite
// and in a range that cannot overflow.
int32_t PitchOffset(float x) {
  const float v = std::clamp(x, -4.0f, 4.0f);
  // Maps the knob to 0..65535 centred on 0, then scales by 896/32768, where 896 is 7 semitones.
  // For example, 0 gives trunc(-32767.5) * 896 >> 15 = -896, and 0.8 gives 19660 * 896 >> 15 =
  // 537. The ±4 clamp keeps the product near ±2.6e8, well inside int32.
  return (static_cast<int32_t>(std::trunc(v * 65535.0f - 32767.5f)) * 896) >> 15;
}

}  // namespace

// Notes 35..51 use the General MIDI table: 36 gives index 1, which is kick, and 45 gives index 10,
// which is 8. Other notes go by note % 12. A remainder of 11, or any negative remainder such as -1
// % 12, gives 8.
int DrumClassOfNote(int note) {
  static constexpr int kGeneralMidi[17] = {1, 1, 2, 2, 2, 2, 8, 4, 8, 4, 8, 4, 8, 8, 4, 8, 4};
  static constexpr int kByRemainder[11] = {1, 1, 2, 2, 2, 8, 4, 8, 4, 8, 4};
  if (note >= 35 && note <= 51) return kGeneralMidi[note - 35];
  const int r = note % 12;
  return r >= 0 && r <= 10 ? kByRemainder[r] : 8;
}

const char* PeaksEngine::Name() { return "PEAKS"; }
const char* PeaksEngine::Subtitle() { return "DRUM GENERATORS"; }
const char* PeaksEngine::Description() {
  return "KICK, SNARE, METAL HAT AND FM\nDRUM FROM THE PEAKS FIRMWARE";
}
EngineIdentity PeaksEngine::Identity() { return EngineIdentity{0xFF9F43, "peaks"}; }
const char* PeaksEngine::Help() { return kHelp; }

// i & 3 folds any index into 0..3: 5 reads snare, and -1 reads FM drum in two's complement.
const char* PeaksEngine::SubtrackName(int i) { return kSubtracks[i & 3].name; }
const char* PeaksEngine::SubtrackShortName(int i) { return kSubtracks[i & 3].short_name; }
int PeaksEngine::SubtrackParamCount(int i) { return kSubtracks[i & 3].count; }
const ParamDesc* PeaksEngine::SubtrackParams(int i) { return kSubtracks[i & 3].params; }

// Classes 1, 2 and 4 pick kick, snare and hat. Class 8 and anything else play the FM drum.
int PeaksEngine::SubtrackForNote(int note) {
  switch (DrumClassOfNote(note)) {
    case 1: return kPeaksKick;
    case 2: return kPeaksSnare;
    case 4: return kPeaksHat;
    default: return kPeaksFm;
  }
}

// Clearing knobs_mapped_ forces the next block to map every knob again. Without that, the drum
// settings reset by the drums' Init would stay reset behind an unchanged knob block.
// subtrack_values_ survives Init.
void PeaksEngine::Init() {
  bass_drum_.Init();
  snare_drum_.Init();
  metal_hat_.Init();
  fm_drum_.Init();
  for (int d = 0; d < kPeaksDrumCount; ++d) {
    trigger_countdown_[d] = 0;
    last_gate_flags_[d] = 0;
    velocity_[d] = 1.0f;
  }
  hat_envelope_ = 0.0f;
  knobs_mapped_ = false;
}

void PeaksEngine::TriggerSubtrack(int sub, float velocity) {
  // One unsigned compare rejects both negative subs and subs of 4 or more.
  if (static_cast<unsigned>(sub) >= static_cast<unsigned>(kPeaksDrumCount)) return;
  // A trigger while the gate is still high only restarts the countdown. No new rising edge is
  // written, so the gate just lasts longer.
  trigger_countdown_[sub] = kTriggerFrames;
  // Velocity is not clamped; only a non-finite value is replaced, by 1.
  velocity_[sub] = std::isfinite(velocity) ? velocity : 1.0f;
  // The hat envelope jumps to full at once, before the next block renders.
  if (sub == kPeaksHat) hat_envelope_ = 1.0f;
}

void PeaksEngine::MapKnobs(const float* v) {
  // The drums' settings follow from the knob block alone and the drums only
  // read them, so a block unchanged bit for bit since the last mapping leaves
  // them as they are; the filters are still marked for a fresh lookup.
  if (knobs_mapped_ && std::memcmp(v, mapped_values_, sizeof mapped_values_) == 0) {
    bass_drum_.resonator.dirty = true;
    snare_drum_.body1.dirty = true;
    snare_drum_.body2.dirty = true;
    return;
  }
  // Reads a whole kPeaksDrumCount by kMaxSubtrackParams block from v, so the host's block must be
  // at least that large.
  std::memcpy(mapped_values_, v, sizeof mapped_values_);
  knobs_mapped_ = true;

  // Bad values read as the knob's default, so one NaN cannot silence or
  // poison the kit.
  for (int d = 0; d < kPeaksDrumCount; ++d) {
    const Subtrack& s = kSubtracks[d];
    for (int k = 0; k < s.count; ++k) {
      const float x = v[d * kMaxSubtrackParams + k];
      knobs_[d][k] = std::isfinite(x) ? x : s.params[k].default_value;
    }
  }

  const float* kick = knobs_[kPeaksKick];
  // 3968 is 31 * 128, note 31 in 1/128-semitone steps.
  bass_drum_.frequency = 3968 + PitchOffset(kick[0]);
  const uint32_t punch = U16(kick[1]);
  const uint32_t punch2 = (punch * punch) >> 16;
  // Punch to the fourth power: 0.6 gives U16 39321, then 23592, then (23592^2) >> 24 = 33. At 1,
  // 65534^2 still fits in uint32 and gives 255.
  bass_drum_.resonator.punch = static_cast<int32_t>((punch2 * punch2) >> 24);
  const uint32_t tone = U16(kick[2]);
  // TONE 0.5 gives 32767, then (32767^2 >> 18) = 4095, and 3 * 4095 + 512 = 12797.
  bass_drum_.tone = static_cast<int32_t>(3 * ((tone * tone) >> 18) + 512);
  const uint32_t m = 65535 - U16(kick[3]);
  // A cubic of the inverted DECAY knob. DECAY 0 gives m = 65535, a cube term of 16383 and a
  // resonance of 16257. DECAY 0.55 gives m = 29491, a term of 1492 and a resonance of 31148.
  bass_drum_.resonator.resonance = static_cast<uint16_t>(32640 - ((((m * m) >> 16) * m) >> 18));
  bass_drum_.resonator.dirty = true;

  const float* snare = knobs_[kPeaksSnare];
  const int32_t e = PitchOffset(snare[0]);
  // The bodies sit at notes 52 and 64 and the noise filter at note 100, all shifted together by
  // the snare's TUNE.
  snare_drum_.body1.frequency = static_cast<uint16_t>(6656 + e);
  snare_drum_.body2.frequency = static_cast<uint16_t>(8192 + e);
  snare_drum_.body1.dirty = true;
  snare_drum_.body2.dirty = true;
  const uint16_t noise_frequency = static_cast<uint16_t>(12800 + e);
  // Unlike the bodies, the noise filter is marked for a new lookup only when its frequency
  // actually changes.
  if (noise_frequency != snare_drum_.noise_filter.frequency) {
    snare_drum_.noise_filter.frequency = noise_frequency;
    snare_drum_.noise_filter.dirty = true;
  }
  const int32_t snare_tone = static_cast<int32_t>(U16(snare[1]) >> 2);
  snare_drum_.gain1 = 22000 - snare_tone;
  snare_drum_.gain2 = 22000 + snare_tone;
  const uint32_t snappy = U16(snare[2]);
  // Halves the knob plus 512 up to 57343, which gives 29183, then holds 29184 from 57344 up. The
  // curve is therefore continuous. For example, 0.6 gives 19660 + 512 = 20172.
  snare_drum_.snappy = static_cast<uint16_t>(snappy >= 57344 ? 29184 : (snappy >> 1) + 512);
  const uint32_t d = U16(snare[3]);
  snare_drum_.body1.resonance = static_cast<uint16_t>(29000 + (d >> 5));
  snare_drum_.body2.resonance = static_cast<uint16_t>(26500 + (d >> 5));
  // d >> 14 is 0..3, so the decay runs 4092..4095; DECAY 0.5 gives 4093.
  snare_drum_.noise_envelope.decay = static_cast<int32_t>(4092 | (d >> 14));

  const float* fm = knobs_[kPeaksFm];
  const uint32_t t = U16(fm[0]);
  fm_drum_.pitch_envelope_amount =
      static_cast<uint16_t>(t <= 16384 ? 1024 : t <= 32768 ? 2048 - (t >> 4) : 0);
  fm_drum_.frequency = static_cast<uint16_t>(3072 + ((9 * t) >> 6));
  fm_drum_.fm_amount = static_cast<uint16_t>(((U16(fm[1]) >> 2) * 3) >> 2);
  const uint32_t fm_decay = U16(fm[2]);
  fm_drum_.amplitude_decay = static_cast<uint16_t>((fm_decay >> 1) + 16384);
  fm_drum_.fm_decay = static_cast<uint16_t>((fm_decay >> 2) + 8192);
  const uint32_t n = U16(fm[3]);
  // The NOISE knob splits at its middle. The upper half sets noise, up to 5 * 8191 = 40955 at 1.
  // The lower half sets overdrive, up to 32767^2 >> 14 = 65532 at 0. Both are 0 at 0.5.
  fm_drum_.noise = static_cast<uint16_t>(n >= 32768 ? 5 * (((n - 32768) * (n - 32768)) >> 17) : 0);
  fm_drum_.overdrive = static_cast<uint16_t>(n < 32768 ? ((32767 - n) * (32767 - n)) >> 14 : 0);
}

// params and pitch are not used. Bad output pointers or a non-positive frame count write nothing.
void PeaksEngine::Render(const float*, float* left, float* right, int frames, float) {
  if (left == nullptr || right == nullptr || frames <= 0) return;
  // Returns before RenderBlock, so trigger countdowns are left as they are and a pending trigger
  // plays once a block arrives.
  if (subtrack_values_ == nullptr) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    return;
  }
  while (frames > 0) {
    const int n = std::min(frames, kMaxBlock);
    RenderBlock(left, right, n);
    left += n;
    right += n;
    frames -= n;
  }
}

void PeaksEngine::RenderBlock(float* left, float* right, int frames) {
  MapKnobs(subtrack_values_);

  uint8_t flags[kPeaksDrumCount][kMaxBlock];
  for (int d = 0; d < kPeaksDrumCount; ++d) {
    uint8_t previous = last_gate_flags_[d];
    // Fast path when the gate is low now and was low on the last sample. This also clears a stored
    // falling-edge flag, since 4 & 1 is 0.
    if (trigger_countdown_[d] == 0 && (previous & 1) == 0) {
      // No gate now or in the last sample: the whole block is low.
      std::fill(flags[d], flags[d] + frames, uint8_t{0});
      last_gate_flags_[d] = 0;
      continue;
    }
    for (int i = 0; i < frames; ++i) {
      const int32_t c = trigger_countdown_[d];
      if (c > 0) trigger_countdown_[d] = c - 1;
      const bool was_high = (previous & 1) != 0;
      // The countdown is read before it is decremented. A trigger of 48 gives flag 3 on the first
      // sample, 1 on the next 47, 4 on the 49th, and 0 after that.
      previous = c > 0 ? (was_high ? 1 : 3) : (was_high ? 4 : 0);
      flags[d][i] = previous;
    }
    last_gate_flags_[d] = previous;
  }

  int16_t out[kPeaksDrumCount][kMaxBlock];
  // Every drum runs on every block, even with all-zero flags, so a struck drum keeps decaying.
  bass_drum_.Process(flags[kPeaksKick], out[kPeaksKick], frames);
  snare_drum_.Process(flags[kPeaksSnare], out[kPeaksSnare], frames);
  metal_hat_.Process(flags[kPeaksHat], out[kPeaksHat], frames);
  fm_drum_.Process(flags[kPeaksFm], out[kPeaksFm], frames);

  float gain_left[kPeaksDrumCount];
  float gain_right[kPeaksDrumCount];
  for (int d = 0; d < kPeaksDrumCount; ++d) {
    const float level = knobs_[d][kSubtracks[d].level];
    const float pan = knobs_[d][kSubtracks[d].pan];
    const float g = level * velocity_[d] * kMixGain[d];
    // At pan 0.5 both sides get full gain. At pan 0 the right side is silent. At pan 0.25 left
    // stays 1 and right is 0.5. Level and velocity scale the output linearly.
    gain_left[d] = g * std::min(2.0f - 2.0f * pan, 1.0f);
    gain_right[d] = g * std::min(2.0f * pan, 1.0f);
  }
  const float hat_decay = knobs_[kPeaksHat][0];
  // The per-sample factor is 1 - 1/(480 + 38400 * decay^2). DECAY 0 gives 1 - 1/480, and DECAY 1
  // gives 1 - 1/38880.
  const float h = 1.0f + 1.0f / (-480.0f - 38400.0f * hat_decay * hat_decay);
  // The hat's envelope is a running product, one sample after another; taken
  // apart from the mix, the mix below runs several samples at once.
  float hat_gain[kMaxBlock];
  float hat_envelope = hat_envelope_;
  for (int i = 0; i < frames; ++i) {
    hat_envelope *= h;
    hat_gain[i] = hat_envelope;
  }
  hat_envelope_ = hat_envelope;
  for (int i = 0; i < frames; ++i) {
    float l = 0.0f;
    float r = 0.0f;
    for (int d = 0; d < kPeaksDrumCount; ++d) {
      float x = static_cast<float>(out[d][i]);
      // Only the hat's samples also pass through the kit's own hat envelope.
      if (d == kPeaksHat) x *= hat_gain[i];
      l += gain_left[d] * x;
      r += gain_right[d] * x;
    }
    left[i] = l;
    right[i] = r;
  }
  // The ceiling, in the rare block that reaches its knee.
  if (PeakAbs(left, right, frames) > kPeaksKitKnee) {
    for (int i = 0; i < frames; ++i) {
      left[i] = PeaksKitCeiling(left[i]);
      right[i] = PeaksKitCeiling(right[i]);
    }
  }
}

// The caller owns the returned engine.
Engine* CreatePeaksEngine() { return new PeaksEngine(); }

}  // namespace fent

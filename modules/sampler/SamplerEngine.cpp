/*
 * Plays a window of a stereo sample chromatically. WindowOf turns the start and width knobs into a
 * frame range. Render reads that range at a pitch-derived step, using cubic interpolation and soft
 * edges, then applies sample-and-hold rate reduction, bit reduction and a one-pole tone filter.
 * NoteOn only sets a flag, which the next Render consumes: that call restarts playback and hands
 * any sounding note to a short crossfade that runs beside the new one. Position, direction, hold,
 * filter and fade state carry across Render calls. play_position publishes the normalised playhead
 * with release ordering, and -1 means stopped.
 */
#include "modules/sampler/SamplerEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fent {
namespace {

const char* const kModeLabels[] = {"ONE SHOT", "REVERSE", "LOOP", "PING-PONG"};
const char* const kBitLabels[] = {"16 BIT", "12 BIT", "10 BIT", "8 BIT", "6 BIT", "4 BIT", "2 BIT"};
const char* const kRateLabels[] = {"48 KHZ", "32 KHZ", "24 KHZ", "16 KHZ",
                                   "11 KHZ", "8 KHZ",  "4 KHZ",  "2 KHZ"};

const ParamDesc kParams[kSamplerParamCount] = {
    {"PLAY MODE", "MODE", kParamList, 0.0f, 4, kModeLabels},
    {"WINDOW START", "START", kParamPercentFine, 0.0f, 0, nullptr},
    {"WINDOW WIDTH", "WINDOW", kParamTime5s, 0.2f, 0, nullptr},
    {"BIT DEPTH", "BITS", kParamList, 0.0f, 7, kBitLabels},
    {"SAMPLE RATE", "RATE", kParamList, 0.0f, 8, kRateLabels},
    {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
    {"FINE TUNE", "FINE", kParamCents, 0.5f, 0, nullptr},
    {"TONE", "TONE", kParamPercent, 1.0f, 0, nullptr},
    {"EDGE FADE", "FADE", kParamPercent, 0.05f, 0, nullptr},
};

const int kBitDepths[7] = {16, 12, 10, 8, 6, 4, 2};
const float kHoldRates[8] = {48000.0f, 32000.0f, 24000.0f, 16000.0f,
                             11025.0f, 8000.0f,  4000.0f,  2000.0f};

const char kHelp[] =
    "A|ON THE SAMPLE NAME: SAMPLE LIST\n"
    "|  WAVS FROM samples/ OF THE BASE DIR\n"
    "|  * RECORD THE MIX / THE INPUT\n"
    "START|WINDOW START (% OF THE SAMPLE)\n"
    "WINDOW|WIDTH 0-5 S, PLAYED PER NOTE\n"
    "BITS|16 DOWN TO 2 BIT\n"
    "RATE|48K DOWN TO 2K (ALIASING)\n"
    "MODE|ONE SHOT/REVERSE/LOOP/PING-PONG\n"
    "|C4 PLAYS THE ORIGINAL PITCH\n"
    "FADE|SOFTENS THE WINDOW EDGES\n"
    "REC|A KEEPS (SAVES REC_NNN.WAV), B DROPS";

constexpr double kRackRate = 48000.0;
// Pitch 60 with both tune knobs centred (24 + 60 + 0.5 semitones) plays the
// sample at its own speed.
constexpr double kUnityOctaves = 84.5 / 12.0;

// x held to lo..hi; NaN gives lo.
double Hold(double x, double lo, double hi) { return x > lo ? (x < hi ? x : hi) : lo; }

// Frames a render may read: what the sample says, never past its vectors.
int UsableFrames(const SampleData& s) {
  // A negative frame count counts as zero, and the shorter channel vector caps the result.
  return static_cast<int>(std::min<size_t>(
      static_cast<size_t>(std::max(s.frames, 0)), std::min(s.left.size(), s.right.size())));
}

SampleWindow WindowOf(int frames, float rate, const float* values) {
  const double f = frames;
  // The start knob scales the usable frame count. The width knob spans 0 to 5 s, at least 5 ms,
  // measured in the sample's own frames: 0.2 at 48 kHz is 1 s, or 48000 frames.
  double start = ClampUnit(values[kSamplerWindowStart]) * f;
  const double seconds = std::max(ClampUnit(values[kSamplerWindowWidth]) * 5.0, 0.005);
  const double end = std::min(start + seconds * static_cast<double>(rate), f);
  // A window shorter than 4 frames is widened backwards. With 1000 frames and start at the end,
  // start 1000 and end 1000 become 996 to 1000.
  if (end - start < 4.0) start = std::max(end - 4.0, 0.0);
  return SampleWindow{start, end};
}

// Ping-pong travel seen as a straight line that repeats every two window
// lengths: reflecting at the ends as often as needed, even when one step
// crosses the window several times. Updates direction to the way the
// folded position now moves.
double Fold(double position, double len, int& direction) {
  if (!(len > 0.0)) {
    direction = 1;
    return 0.0;
  }
  const double period = 2.0 * len;
  // Moving backward is measured from the mirrored end of the period. With len 100, position -10
  // and direction -1, u is 10, so the result is 10 moving forward; position 105 moving forward
  // gives 95 moving backward.
  double u = std::fmod(direction > 0 ? position : period - position, period);
  if (u < 0.0) u += period;
  if (u < len) {
    direction = 1;
    return u;
  }
  direction = -1;
  return period - u;
}

}  // namespace

const ParamDesc* SamplerParams() { return kParams; }

SampleWindow SamplerWindow(const SampleData& sample, const float* values) {
  return WindowOf(UsableFrames(sample), sample.rate, values);
}

const char* SamplerEngine::Name() { return "SAMPLER"; }
const char* SamplerEngine::Subtitle() { return "WINDOWED SAMPLE PLAYER"; }
const char* SamplerEngine::Description() {
  return "PLAYS A 0-5 S WINDOW OF A WAV\nCHROMATICALLY, WITH BIT / RATE CRUSH";
}
EngineIdentity SamplerEngine::Identity() { return EngineIdentity{0xFF9A8B, "sampler"}; }
const char* SamplerEngine::Help() { return kHelp; }
int SamplerEngine::ParamCount() { return kSamplerParamCount; }
const ParamDesc* SamplerEngine::Params() { return kParams; }
int SamplerEngine::ReservedInt() { return 6; }
bool SamplerEngine::UsesAmpEnvelope() { return true; }
bool SamplerEngine::IsSampler() { return true; }

void SamplerEngine::Init() {
  trigger_ = false;
  playing_ = false;
  position_ = 0.0;
  fade_left_ = 0;
  // -1 tells readers of play_position that nothing is playing.
  play_position.store(-1.0f, std::memory_order_release);
}

// Note and velocity are ignored here; the pitch arrives through Render.
void SamplerEngine::NoteOn(int, float) { trigger_ = true; }
void SamplerEngine::NoteOff() {}

void SamplerEngine::SetSample(std::shared_ptr<const SampleData> sample) {
  sample_ = std::move(sample);
  trigger_ = false;
  playing_ = false;
  // A running fade is dropped, so the new sample is never read at positions taken from the old
  // window.
  fade_left_ = 0;
  play_position.store(-1.0f, std::memory_order_release);
}

void SamplerEngine::Render(const float* params, float* left, float* right, int frames,
                           float pitch) {
  if (frames <= 0) return;
  const size_t bytes = sizeof(float) * static_cast<size_t>(frames);
  const SampleData* s = sample_.get();
  const int total = s != nullptr ? UsableFrames(*s) : 0;
  // Too short a sample or no parameters give silence. A pending trigger stays set and plays once a
  // usable sample and parameters arrive.
  if (s == nullptr || total <= 7 || params == nullptr) {
    std::memset(left, 0, bytes);
    std::memset(right, 0, bytes);
    play_position.store(-1.0f, std::memory_order_release);
    return;
  }
  const double rate = s->rate;
  const SampleWindow window = WindowOf(total, s->rate, params);
  const double start = window.start;
  const double len = window.end - window.start;
  const int mode = OptionIndex(params[kSamplerPlayMode], 4);

  // The old playhead is captured before a retrigger overwrites it, because the crossfade continues
  // from there.
  const double cut_position = position_;
  const int cut_direction = direction_;
  bool cut = false;
  if (trigger_) {
    trigger_ = false;
    cut = playing_;
    playing_ = true;
    direction_ = 1;
    rate_phase_ = 1.0f;
    // Reverse starts on the window's last frame and runs toward 0.
    position_ = mode == kSamplerReverse ? len - 1.0 : 0.0;
  } else if (!playing_ && fade_left_ == 0) {
    std::memset(left, 0, bytes);
    std::memset(right, 0, bytes);
    play_position.store(-1.0f, std::memory_order_release);
    return;
  }

  // Per-render constants.
  const double semitones = ClampUnit(params[kSamplerTune]) * 48.0 + static_cast<double>(pitch) +
                           ClampUnit(params[kSamplerFineTune]);
  // With pitch 60 and both knobs centred, the sum is 84.5 and the exponent is 0, so the step is
  // rate / 48000. A 44.1 kHz sample then moves 0.91875 frames per output frame.
  double step = rate / kRackRate * std::exp2(semitones / 12.0 - kUnityOctaves);
  if (!std::isfinite(step)) step = 0.0;  // a broken pitch holds the position
  // At 16 kHz the increment is 1/3, so a new value is taken every third output frame and held in
  // between.
  const float hold_increment =
      kHoldRates[OptionIndex(params[kSamplerSampleRate], 8)] / static_cast<float>(kRackRate);
  const int bits = kBitDepths[OptionIndex(params[kSamplerBitDepth], 7)];
  const bool crush = bits < 16;
  // q is 2^(bits - 1) levels per polarity: 128 at 8 bit.
  const float q = std::exp2(static_cast<float>(bits - 1));
  const float tone = ClampUnit(params[kSamplerTone], 1.0f);
  // The one-pole coefficient grows with tone; above 0.99 it is 1, which passes the held value
  // straight through.
  const float a =
      tone > 0.99f ? 1.0f : 1.0f - std::exp(-0.019634955f * std::exp2(7.5f * tone));
  // The edge fade spans at least 2 ms of sample frames and up to half the window at full knob.
  const double fade = std::max(rate * 0.002, len * 0.5 * ClampUnit(params[kSamplerEdgeFade]));
  const double last = std::max(len - 1.0, 0.0);

  // A sounding note is not cut (a jump of up to its full level) but fades
  // out over 2 ms beside the new one. Only one note fades at a time: a
  // retrigger inside a fade keeps the louder of the fading note and the one
  // just cut.
  if (cut) {
    auto edge = [&](double at) { return Hold(std::min(len - at, at) / fade, 0.0, 1.0); };
    // The fading note's current loudness is estimated as the remaining fade fraction times its
    // edge gain at its playhead; edge is 0 at either window end and 1 past the fade distance.
    const double fading = fade_left_ * (1.0 / kRetriggerFadeFrames) * edge(fade_position_);
    // The cut note replaces the fading one only if nothing is fading or the cut note is at least
    // as loud.
    if (fade_left_ == 0 || edge(cut_position) >= fading) {
      fade_position_ = cut_position;
      fade_direction_ = cut_direction;
      fade_left_ = kRetriggerFadeFrames;
    }
  }
  const float* const src[2] = {s->left.data(), s->right.data()};
  const int top = total - 1;

  double position = position_;
  int direction = direction_;
  float rate_phase = rate_phase_;
  float held[2] = {held_[0], held_[1]};
  float state[2] = {tone_state_[0], tone_state_[1]};
  bool playing = playing_;
  double fade_position = fade_position_;
  int fade_direction = fade_direction_;
  int fade_left = fade_left_;

  // The window's sample at a position, cubic between frames, through the
  // soft window edges.
  auto read = [&](double at, float* out) {
    // The position is held inside the window and offset by its start. The four neighbour frames
    // are clamped to the whole sample, so at the sample's ends the edge frame is repeated.
    const double p = Hold(at, 0.0, last) + start;
    const int index = static_cast<int>(p);
    const float t = static_cast<float>(p - index);
    const int i0 = std::clamp(index - 1, 0, top);
    const int i1 = std::clamp(index, 0, top);
    const int i2 = std::clamp(index + 1, 0, top);
    const int i3 = std::clamp(index + 2, 0, top);
    const float gain = static_cast<float>(Hold(std::min(len - at, at) / fade, 0.0, 1.0));
    for (int c = 0; c < 2; ++c) {
      const float x0 = src[c][i0], x1 = src[c][i1], x2 = src[c][i2], x3 = src[c][i3];
      // These cubic coefficients make y equal x1 at t 0 and x2 at t 1, with slopes taken from the
      // outer neighbours.
      const float a3 = 1.5f * (x1 - x2) + 0.5f * (x3 - x0);
      const float a2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
      const float a1 = 0.5f * (x2 - x0);
      const float y = ((a3 * t + a2) * t + a1) * t + x1;
      out[c] = y * gain;
    }
  };
  // One frame's travel through the window; false when a one-shot ends.
  auto advance = [&](double& at, int& dir) {
    switch (mode) {
      case kSamplerOneShot:
        at += step;
        return at < len;
      case kSamplerReverse:
        at -= step;
        return at > 0.0;
      case kSamplerLoop:
        at += step;
        // A step longer than the window (short window, high note) wraps by
        // whole window lengths, so the position never walks off it.
        if (at >= len) at = len > 0.0 ? std::fmod(at, len) : 0.0;
        return true;
      default:  // ping-pong
        at += dir * step;
        // Only a position that lands on or past an end is folded, and Fold also flips dir as
        // needed.
        if (at >= len || at <= 0.0) at = Fold(at, len, dir);
        return true;
    }
  };

  int i = 0;
  for (; i < frames && (playing || fade_left > 0); ++i) {
    rate_phase += hold_increment;
    // rate_phase_ is set to 1 on trigger, so the first frame after a trigger always reads. At 48
    // kHz the increment is 1, so every frame reads.
    if (rate_phase >= 1.0f) {
      rate_phase -= std::floor(rate_phase);
      float y[2] = {0.0f, 0.0f};
      if (playing) read(position, y);
      if (fade_left > 0) {
        float old[2];
        read(fade_position, old);
        // The old note's gain falls linearly from 1 to 0 over kRetriggerFadeFrames frames.
        const float g = static_cast<float>(fade_left) * (1.0f / kRetriggerFadeFrames);
        y[0] += old[0] * g;
        y[1] += old[1] * g;
      }
      for (int c = 0; c < 2; ++c) {
        // Bit reduction clamps to ±1 and rounds to 1/q steps; at 16 bit the value passes unclamped
        // and unquantised.
        held[c] = crush ? std::round(std::clamp(y[c], -1.0f, 1.0f) * q) / q : y[c];
      }
    }
    // The tone filter runs on every output frame, so it also smooths the steps of a reduced rate.
    state[0] += (held[0] - state[0]) * a;
    state[1] += (held[1] - state[1]) * a;
    left[i] = state[0];
    right[i] = state[1];

    // The playhead moves after the frame is written. The fade advances with the same mode and step
    // and ends early if its one-shot or reverse run finishes.
    if (playing) playing = advance(position, direction);
    if (fade_left > 0) {
      --fade_left;
      if (!advance(fade_position, fade_direction)) fade_left = 0;
    }
  }
  // Once the note ends and no fade is left, the rest of the block is zero-filled; the filter state
  // is kept as it stood.
  for (; i < frames; ++i) {
    left[i] = 0.0f;
    right[i] = 0.0f;
  }

  position_ = position;
  direction_ = direction;
  rate_phase_ = rate_phase;
  held_[0] = held[0];
  held_[1] = held[1];
  tone_state_[0] = state[0];
  tone_state_[1] = state[1];
  playing_ = playing;
  fade_position_ = fade_position;
  fade_direction_ = fade_direction;
  fade_left_ = fade_left;
  // The playhead is published as a fraction of the whole usable sample, not of the window.
  play_position.store(
      playing ? static_cast<float>((Hold(position, 0.0, len) + start) / total) : -1.0f,
      std::memory_order_release);
}

std::string SamplerEngine::DisplayText(const float*) {
  if (!sample_) return "NO SAMPLE";
  std::string text = sample_->name;
  // The text from the last dot on is removed; a name without a dot is kept whole.
  const size_t dot = text.rfind('.');
  if (dot != std::string::npos) text.resize(dot);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Counted in characters, not bytes: a UTF-8 name is cut between two of its
  // characters, never inside one (a continuation byte is 10xxxxxx).
  size_t chars = 0, cut = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u) continue;
    // cut marks the byte where the 16th character starts. When a 17th character appears, the first
    // 15 characters plus "." are returned: a 20-character ASCII name shows its first 15 characters
    // and a dot.
    if (++chars == 16) cut = i;
    if (chars > 16) return text.substr(0, cut) + ".";
  }
  return text;
}

}  // namespace fent

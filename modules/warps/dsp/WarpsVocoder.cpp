/*
 * Splits the modulator and the carrier into bands with two filter banks and follows each modulator
 * band's envelope at that band's decimated rate. Each carrier band is multiplied by a gain ramped
 * toward a mix of a constant and that envelope. The bands are then resynthesized and limited.
 * release_ sets the followers' speeds, and formant_shift_ lets a carrier band take the level of a
 * different band. followers_ and gain_ persist from block to block.
 */
#include "modules/warps/dsp/WarpsVocoder.h"

#include <cmath>
#include <cstring>

#include "core/dsp/SemitoneRatio.h"

namespace fent::warps {
namespace {

// 2^(semitones / 12) from the shared tables, the whole index read directly.
float TableRatio(float index) {
  if (!(index > 0.0f)) index = 0.0f;
  if (index > 255.99f) index = 255.99f;
  const int whole = static_cast<int>(index);
  // The fractional part is taken in 1/256 steps.
  const int fraction = static_cast<int>((index - static_cast<float>(whole)) * 256.0f);
  return SemitoneWholeRatios()[whole] * SemitoneFractionRatios()[fraction];
}

}  // namespace

void WarpsVocoder::Init(float sample_rate) {
  sample_rate_ = sample_rate;
  release_ = 0.5f;
  formant_shift_ = 0.5f;
  modulator_bank_.Init(sample_rate);
  carrier_bank_.Init(sample_rate);
  std::memset(gain_, 0, sizeof gain_);
  std::memset(target_, 0, sizeof target_);
  for (WarpsEnvelopeFollower& f : followers_) f = WarpsEnvelopeFollower{};
  std::memset(envelope_, 0, sizeof envelope_);
  limiter_.Init();
}

void WarpsVocoder::Process(const float* modulator, const float* carrier, float* out, int n) {
  if (n <= 0) return;
  if (n > kWarpsBankMaxFrames) n = kWarpsBankMaxFrames;
  modulator_bank_.Analyze(modulator, n);
  carrier_bank_.Analyze(carrier, n);

  // Followers: third-octave steps from 80 Hz times 2^(-6 release).
  const float r = release_;
  // Above 0.995, the attack and decay are set to 0, which holds every envelope where it stands.
  const bool frozen = r > 0.995f;
  float base = 80.0f * TableRatio(128.0f - 72.0f * r);
  for (int b = 0; b < kWarpsBands; ++b) {
    const float band_rate = sample_rate_ / static_cast<float>(modulator_bank_.decimation(b));
    // The coefficients are per band sample, so they are divided by the band's decimated rate; the
    // attack is four times the decay.
    followers_[b].attack = 2.0f * base / band_rate;
    followers_[b].decay = 0.5f * base / band_rate;
    followers_[b].frozen = frozen;
    // 1.2599 is about 2^(1/3), a third of an octave per band.
    base *= 1.2599f;
  }

  // Formant shift: toward either end of TIMBRE each carrier band follows
  // the smoothed level of another band (stride 4 at 0, 1/4 at 1).
  const float s = formant_shift_;
  const float a = 2.0f * std::fabs(s - 0.5f);
  const float z = (2.0f - a) * a;
  // w is 0 at the centre and 1 at either end; s 0.25 gives a 0.5, z 0.75 and w 0.9375. At w 0 the
  // carrier follows the envelope alone, and at w 1 it follows the shifted band's level alone.
  const float w = (2.0f - z) * z;
  const float stride = 4.0f * TableRatio(128.0f - 48.0f * s);
  for (int b = 0; b < kWarpsBands; ++b) {
    const float position = static_cast<float>(b) * stride;
    float p = position;
    if (!(p > 0.0f)) p = 0.0f;
    if (p > 18.9999f) p = 18.9999f;
    // Holding p below 18.9999 keeps i + 1 at 19 or less.
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    float level = followers_[i].level + f * (followers_[i + 1].level - followers_[i].level);
    // Positions past the top band fade out; position 24 divides the level by about 6.
    if (position >= 18.9999f) level /= position - 17.9999f;
    target_[b][0] = w * level;
    target_[b][1] = 1.0f - w;
  }

  for (int b = 0; b < kWarpsBands; ++b) {
    const int decimation = modulator_bank_.decimation(b);
    // A band whose decimation exceeds n has no samples this block, so it keeps its envelope and
    // its gain.
    if (decimation > n) continue;
    const int m = n / decimation;
    WarpsEnvelopeFollower& follower = followers_[b];
    const float attack = follower.frozen ? 0.0f : follower.attack;
    const float decay = follower.frozen ? 0.0f : follower.decay;
    const float* x = modulator_bank_.band_samples(b);
    float envelope = follower.envelope;
    float peak = 0.0f;
    for (int i = 0; i < m; ++i) {
      const float u = std::fabs(4.472136f * x[i]) - envelope;
      envelope += (u > 0.0f ? attack : decay) * u;
      envelope_[i] = envelope;
      if (envelope > peak) peak = envelope;
    }
    follower.envelope = envelope;
    const float rise = peak - follower.level;
    // The level chases the block's peak, taking half of any rise and a tenth of any fall per
    // block.
    follower.level += (rise > 0.0f ? 0.5f : 0.1f) * rise;

    float* c = carrier_bank_.band_samples(b);
    float ga = gain_[b][0], gb = gain_[b][1];
    // The gains ramp over the m band samples and are then set exactly to their targets.
    const float step_a = (target_[b][0] - ga) / static_cast<float>(m);
    const float step_b = (target_[b][1] - gb) / static_cast<float>(m);
    for (int i = 0; i < m; ++i) {
      c[i] *= ga + gb * envelope_[i];
      ga += step_a;
      gb += step_b;
    }
    gain_[b][0] = target_[b][0];
    gain_[b][1] = target_[b][1];
  }

  // The bands are summed back into out and then limited in place.
  carrier_bank_.Synthesize(out, n);

  limiter_.Process(out, n);
}

}  // namespace fent::warps

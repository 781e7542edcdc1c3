/*
 * Plays one delay-line string a block at a time: PrepareBlock turns frequency, damping, brightness
 * and dispersion into targets and per-tick ramp steps, and Run steps the loop once per clock tick.
 * Each tick reads the line at delay * compensation - 1 samples back (in the dispersive form
 * through the stiffness all-pass and DC-blocked curved bridge), adds the input, then applies the
 * brightness filter, the damping gain and the loop low-pass before writing back and tapping the
 * pickup. Run works on local copies and stores them back at the end, so the next block's ramps
 * start where this one stopped. Init must run first to set the rate and clear both lines.
 */
#include "modules/rings/RingsString.h"

#include <bit>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsTables.h"

namespace fent::rings {

void RingsString::Init(bool dispersive, const RingsStringRate& rate) {
  rate_ = rate;
  dispersive_ = dispersive;
  frequency = rate.frequency;
  dispersion = rate.dispersion;
  brightness = 0.5f;
  damping = 0.3f;
  position = 0.8f;
  // Starting from the rate's own delay means the first block ramps from there to the pitch
  // actually asked for.
  delay_ = rate.delay;
  pickup_ = 0.0f;
  compensation_ = 0.0f;
  dispersion_state_ = 0.0f;
  noise_ = 0.0f;
  clock_phase_ = 0.0f;
  clock_ = 1.0f;
  out_current_ = out_previous_ = aux_current_ = aux_previous_ = 0.0f;
  bridge_ = 0.0f;
  y1_ = y2_ = 0.0f;
  brightness_ramp_ = 0.0f;
  damping_gain_ramp_ = 0.0f;
  damping_gain_target_ = 0.0f;
  dc_x_ = dc_y_ = 0.0f;
  loop_filter_ = RingsSvf{};
  write_ = 0;
  allpass_write_ = 0;
  // Forces ComputeTargets on the first block whatever the settings are.
  targets_valid_ = false;
  for (float& v : line_) v = 0.0f;
  for (float& v : allpass_) v = 0.0f;
}

inline float RingsString::ReadLine(float m) const {
  // Four-point (Hermite) read m samples back from the write head.
  const int whole = static_cast<int>(m);
  const float t = m - static_cast<float>(whole);
  // The write head moves downward (write_ is decremented after each store), so older samples sit
  // at higher indices and adding whole steps back in time.
  const int i = write_ + whole;
  const float xm1 = line_[(i - 1) & (kLineSize - 1)];
  const float x0 = line_[i & (kLineSize - 1)];
  const float x1 = line_[(i + 1) & (kLineSize - 1)];
  const float x2 = line_[(i + 2) & (kLineSize - 1)];
  const float c = (x1 - xm1) * 0.5f;
  const float v = x0 - x1;
  const float w = c + v;
  const float a = w + v + (x2 - x0) * 0.5f;
  const float b = w + a;
  // Cubic through the four points: t = 0 gives x0 and t = 1 gives x1.
  return ((a * t - b) * t + c) * t + x0;
}

void RingsString::Process(const float* input, float* out, float* aux, int size) {
  if (dispersive_) {
    Run<true>(input, out, aux, size);
  } else {
    Run<false>(input, out, aux, size);
  }
}

RingsString::Clocking RingsString::PitchClock(float frequency) {
  Clocking c;
  c.f = frequency;
  // The negated test also catches NaN.
  if (!(c.f > 1.0e-7f)) c.f = 1.0e-7f;  // silent or broken pitch: the longest string
  c.delay = 1.0f / c.f;
  if (c.delay < 4.0f) c.delay = 4.0f;
  if (c.delay > 2044.0f) c.delay = 2044.0f;
  // Unclamped, delay * f is 1 up to rounding and is snapped to 1. For 15 Hz at 48 kHz, f =
  // 0.0003125 and delay = 3200, which is clamped to 2044, so clock = 2044 * 0.0003125 = 0.63875
  // ticks per sample.
  c.clock = c.delay * c.f;
  if (c.clock >= 0.9999f) c.clock = 1.0f;
  return c;
}

RingsString::Targets RingsString::ComputeTargets() const {
  Targets t;
  const Clocking clocking = PitchClock(frequency);
  const float f = clocking.f;
  const float delay_target = clocking.delay;
  const float clock = clocking.clock;
  t.delay = delay_target;
  t.clock = clock;

  const float d = Clamp(damping, 0.0f, 1.0f);
  const float br = Clamp(brightness, 0.0f, 1.0f);
  // Damping maps to semitones, rising from 0 at d = 0 to 96 at d = 1; for d = 0.3 this gives 96 *
  // 0.3 * 1.7 = 48.96.
  const float x = 96.0f * d * (2.0f - d);
  float lifetime = -120.0f * delay_target / (clock * rate_.lifetime * SemitonesToRatio(x));
  if (lifetime < -127.0f) lifetime = -127.0f;
  float damping_gain = SemitonesToRatio(lifetime);
  float k = 48.0f * d * d + 24.0f * br * br + 24.0f;
  if (k > 84.0f) k = 84.0f;
  float cutoff = SemitonesToRatio(k) * f;
  if (cutoff > 0.499f) cutoff = 0.499f;
  float beta = br * br;
  // Over the top 0.05 of damping, e runs from 0 at d = 0.95 to 1 at d = 1, pulling the cutoff to
  // 0.4999 and beta and the damping gain to 1.
  if (d >= 0.95f) {
    const float e = 20.0f * d - 19.0f;
    cutoff += (0.4999f - cutoff) * e;
    beta += (1.0f - beta) * e;
    damping_gain += (1.0f - damping_gain) * e;
  }
  t.damping_gain = damping_gain;
  t.beta = beta;

  // Loop low-pass (r = 2) from a tangent polynomial accurate up to Nyquist.
  const float a2 = cutoff * cutoff;
  const float g =
      cutoff * (kPi + a2 * (10.335366f +
                            a2 * (40.820698f + a2 * (161.2053f + a2 * (86.462036f + a2 * 2799.8835f)))));
  RingsSvf loop;
  loop.Set(g, 2.0f);
  t.loop_g = loop.g;
  t.loop_r = loop.r;
  t.loop_h = loop.h;

  // The loop must last one period at the fundamental. Besides the line it
  // holds the brightness filter (one sample at every frequency, the "- 1" of
  // the read) and the low-pass, whose delay at the fundamental is taken
  // from its own response (an estimate from the cutoff alone left the top
  // octaves sharp). A string that plays slower than the rack ticks once per
  // delay-long period, so the fundamental is one cycle per delay ticks.
  const double w = 2.0 * 3.14159265358979323846 / static_cast<double>(delay_target);
  // Treated as the low-pass's delay in samples at the fundamental's angle w; for 220 Hz at 48 kHz,
  // delay_target is about 218.18 and w about 0.0288.
  double shortfall = 2.0 * std::atan(std::tan(0.5 * w) / static_cast<double>(g)) / w;

  const float disp = Clamp(dispersion, -1.0f, 1.0f);
  t.stiff_base = 0.0f;
  t.stiff_slope = 0.0f;
  t.stiff_whole = 0.0f;
  const float dc_share = std::fmax(disp < 0.0f ? -disp : 0.0f, rate_.loop_dc_block);
  if (dispersive_ && dc_share > 0.0f) {
    // The curved bridge mixes in the DC-blocked signal, whose phase lead at
    // the fundamental would shorten the loop: the line gives it back.
    const double kappa = dc_share;
    const double a = rate_.dc_coefficient;
    const double nr = 1.0 - std::cos(w), ni = std::sin(w);
    const double dr = 1.0 - a * std::cos(w), di = a * std::sin(w);
    const double den = dr * dr + di * di;
    const double hr = (1.0 - kappa) + kappa * (nr * dr + ni * di) / den;
    const double hi = kappa * (ni * dr - nr * di) / den;
    shortfall -= std::atan2(hi, hr) / w;
  }
  // Run reads at delay * compensation - 1 = delay - shortfall - 1, so the filters' delay and the
  // brightness filter's sample are taken out of the line.
  t.compensation = 1.0f - static_cast<float>(shortfall / static_cast<double>(delay_target));

  if (dispersive_ && disp > 0.0f) {
    // The stiffness all-pass with a line of n samples delays the fundamental
    // by less than n (its coefficient is negative): the main line takes
    // over the rest, so the fundamental stays in tune while the partials
    // above it keep their stretch.
    const double alpha = -0.618 * disp / (std::fabs(disp) + 0.15);
    const double stretch = 0.475 * disp * (2.0 - disp);
    const double total = static_cast<double>(delay_target) * t.compensation - 1.0;
    // The all-pass line is at least one sample long.
    double whole = std::floor(stretch * total);
    if (whole < 1.0) whole = 1.0;
    const auto allpass_delay = [&](double n) {
      const double theta = w * n;
      const double lag = std::atan2(std::sin(theta), std::cos(theta) - alpha) +
                         std::atan2(alpha * std::sin(theta), 1.0 - alpha * std::cos(theta));
      return lag / w;
    };
    const double base = allpass_delay(whole);
    t.stiff_base = static_cast<float>(base);
    t.stiff_slope = static_cast<float>(allpass_delay(whole + 1.0) - base);
    t.stiff_whole = static_cast<float>(whole);
  }

  // Non-dispersive strings need no noise filter, so both stay 0.
  t.fc = dispersive_ ? SemitonesToRatio(48.0f * br - 48.0f) : 0.0f;
  t.noise_scale = dispersive_ ? 1.0f / (t.fc + 0.2f) : 0.0f;
  return t;
}

bool RingsString::PrepareBlock(int size, BlockRamp& ramp) {
  // The targets follow from pitch, damping and brightness alone, which mostly
  // hold from one block to the next: worked out again only when one moves.
  const uint32_t key[4] = {std::bit_cast<uint32_t>(frequency), std::bit_cast<uint32_t>(damping),
                           std::bit_cast<uint32_t>(brightness), std::bit_cast<uint32_t>(dispersion)};
  // Settings are compared by their bits, so any change, even the smallest, recomputes; position is
  // left out because the pickup target is worked out every block.
  if (!targets_valid_ || key[0] != targets_key_[0] || key[1] != targets_key_[1] ||
      key[2] != targets_key_[2] || key[3] != targets_key_[3]) {
    targets_ = ComputeTargets();
    for (int i = 0; i < 4; ++i) targets_key_[i] = key[i];
    targets_valid_ = true;
  }
  const Targets& t = targets_;
  const float clock = t.clock;
  // At the full clock the phase starts at 1 and stays there: adding 1 gives 2, the tick subtracts
  // 1, so every sample ticks and outputs take the newest value.
  if (clock == 1.0f) clock_phase_ = 1.0f;
  clock_ = clock;
  ramp.clock = clock;
  damping_gain_target_ = t.damping_gain;

  const float pos = Clamp(position, 0.0f, 1.0f);
  // The pickup sits between 0.01 of the delay at either end and 0.5 at the middle; position 0.8
  // gives 0.5 - 0.98 * 0.3 = 0.206.
  const float pickup_target = 0.5f - 0.98f * std::fabs(pos - 0.5f);
  const float disp_target = Clamp(dispersion, -1.0f, 1.0f);
  const float inv = size > 0 ? 1.0f / static_cast<float>(size) : 0.0f;
  if (size <= 0) {
    damping_gain_ramp_ = t.damping_gain;
    brightness_ramp_ = t.beta;
    pickup_ = pickup_target;
    compensation_ = t.compensation;
    delay_ = t.delay;
    dispersion_state_ = disp_target;
    return false;
  }
  // Steps are per tick, applied only when the phase wraps.
  ramp.gain_step = (t.damping_gain - damping_gain_ramp_) * inv;
  ramp.beta_step = (t.beta - brightness_ramp_) * inv;
  ramp.pickup_step = (pickup_target - pickup_) * inv;
  ramp.comp_step = (t.compensation - compensation_) * inv;
  ramp.delay_step = (t.delay - delay_) * inv;
  ramp.disp_step = (disp_target - dispersion_state_) * inv;

  ramp.loop = loop_filter_;
  ramp.loop.g = t.loop_g;
  ramp.loop.r = t.loop_r;
  ramp.loop.h = t.loop_h;
  ramp.fc = t.fc;
  ramp.noise_scale = t.noise_scale;
  ramp.stiff_base = t.stiff_base;
  ramp.stiff_slope = t.stiff_slope;
  ramp.stiff_whole = t.stiff_whole;
  return true;
}

template <bool kDispersive>
void RingsString::Run(const float* input, float* out, float* aux, int size) {
  BlockRamp ramp;
  // With no samples the outputs are left untouched.
  if (!PrepareBlock(size, ramp)) return;
  const float clock = ramp.clock;
  const float gain_step = ramp.gain_step, beta_step = ramp.beta_step, pickup_step = ramp.pickup_step;
  const float comp_step = ramp.comp_step, delay_step = ramp.delay_step, disp_step = ramp.disp_step;
  RingsSvf loop = ramp.loop;  // a local copy stays in registers
  const float fc = ramp.fc, noise_scale = ramp.noise_scale;

  float delay = delay_, compensation = compensation_, pickup = pickup_;
  float gain_ramp = damping_gain_ramp_, beta_ramp = brightness_ramp_;
  float disp = dispersion_state_;
  float phase = clock_phase_;
  const float dc = rate_.dc_coefficient;
  const float dc_share = rate_.loop_dc_block;

  for (int n = 0; n < size; ++n) {
    phase += clock;
    if (phase > 1.0f) {
      phase -= 1.0f;
      delay += delay_step;
      compensation += comp_step;
      float m = delay * compensation - 1.0f;
      float s;
      if constexpr (kDispersive) {
        disp += disp_step;
        const uint32_t u = SharedRandomState::GetWord();
        // One-pole low-pass with coefficient fc on uniform noise in (-1, 1]; noise_scale lifts its
        // level as fc falls with brightness.
        noise_ -= fc * (noise_ + (1.0f - static_cast<float>(u) * (1.0f / 2147483648.0f)) * noise_scale);
        const float stretch_point = disp > 0.75f ? 4.0f * disp - 3.0f : 0.0f;
        const float curving = disp < 0.0f ? -disp : 0.0f;
        const float stretch = disp > 0.0f ? 0.475f * disp * (2.0f - disp) : 0.0f;
        float total = (1.0f - 0.01f * curving * curving * bridge_ +
                       0.025f * noise_ * stretch_point * stretch_point) *
                      m;
        // Keeps the four-point read and the pickup tap inside the 2048-sample line.
        total = Clamp(total, 1.0f, static_cast<float>(kLineSize - 4));
        const float stretch_delay = total * stretch;
        const int stretch_whole = static_cast<int>(stretch_delay);
        const float main_delay =
            total - (ramp.stiff_base + (static_cast<float>(stretch_whole) - ramp.stiff_whole) * ramp.stiff_slope);
        // Too short a line for either part falls back to a plain read of the whole delay.
        if (stretch_delay >= 4.0f && main_delay >= 4.0f) {
          const float s0 = ReadLine(main_delay);
          const float alpha = -0.618f * disp / (std::fabs(disp) + 0.15f);
          const float z = allpass_[(allpass_write_ + stretch_whole) & (kAllpassSize - 1)];
          const float y = s0 + alpha * z;
          allpass_[allpass_write_] = y;
          allpass_write_ = (allpass_write_ - 1) & (kAllpassSize - 1);
          s = z - alpha * y;
        } else {
          s = ReadLine(total);
        }
        const float q = s - dc_x_ + dc * dc_y_;
        dc_x_ = s;
        dc_y_ = q;
        // The DC-blocked signal is mixed in at the larger of the curving and the rate's least
        // share.
        s += (curving > dc_share ? curving : dc_share) * (q - s);
        const float mag = std::fabs(s) - 0.025f;
        // Asymmetric bridge: s = 0.125 gives 0.2, s = -0.125 gives -0.3; on the next tick it
        // shortens the delay by 0.01 * curving squared * bridge_, so a negative value lengthens
        // it.
        bridge_ = 2.0f * (mag > 0.0f ? mag : 0.0f) * (s > 0.0f ? 1.0f : -1.5f);
      } else {
        m = Clamp(m, 1.0f, static_cast<float>(kLineSize - 4));
        s = ReadLine(m);
      }
      const float y = s + input[n];
      // The three weights always sum to 1, so DC passes unchanged: beta 0 gives 1/4, 1/2, 1/4 as a
      // low-pass, and beta 1 passes y1 alone, a pure one-sample delay.
      const float filtered = (0.5f + 0.5f * beta_ramp) * y1_ + (0.25f - 0.25f * beta_ramp) * (y + y2_);
      y2_ = y1_;
      y1_ = y;
      const float lp = loop.LowPass(filtered * gain_ramp);
      beta_ramp += beta_step;
      gain_ramp += gain_step;
      line_[write_] = lp;
      // Write before the pickup read, so the tap counts from the sample just stored.
      write_ = (write_ - 1) & (kLineSize - 1);
      pickup += pickup_step;
      // The tap lies delay * pickup samples behind the write head and is read with linear
      // interpolation.
      float p = delay * pickup;
      if (!(p > 0.0f)) p = 0.0f;
      const int pi = static_cast<int>(p);
      const float pf = p - static_cast<float>(pi);
      const float t0 = line_[(write_ + pi) & (kLineSize - 1)];
      const float t1 = line_[(write_ + pi + 1) & (kLineSize - 1)];
      out_previous_ = out_current_;
      out_current_ = lp;
      aux_previous_ = aux_current_;
      aux_current_ = t0 + (t1 - t0) * pf;
    }
    // Between ticks the outputs are interpolated by the phase; added, not stored, so several
    // strings can share one buffer.
    out[n] += out_previous_ + (out_current_ - out_previous_) * phase;
    aux[n] += aux_previous_ + (aux_current_ - aux_previous_) * phase;
  }
  delay_ = delay;
  compensation_ = compensation;
  pickup_ = pickup;
  damping_gain_ramp_ = gain_ramp;
  brightness_ramp_ = beta_ramp;
  dispersion_state_ = disp;
  clock_phase_ = phase;
  loop_filter_ = loop;
}

}  // namespace fent::rings

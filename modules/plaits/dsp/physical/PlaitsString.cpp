#include "modules/plaits/dsp/physical/PlaitsString.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {
namespace {

constexpr size_t kMainMask = PlaitsString::kMainLineSize - 1;
constexpr size_t kDispersionMask = PlaitsString::kDispersionLineSize - 1;
constexpr float kDcPole = 0.9995833f;

// The delay that, with the DC blocker and the damping low-pass (q 0.5, warp
// coefficient g) in the loop, makes one pass take exactly one period of a loop
// length samples long: the blocker advances the phase (a lot for long loops),
// the low-pass holds it back. Both phases are taken exactly at the loop's
// fundamental, once per block, so a string is in tune across the keyboard and
// whatever its damping.
float LoopDelay(float length, float g) {
  constexpr double kTwoPi = 6.283185307179586;
  const double w = kTwoPi / length;
  const std::complex<double> z_inverse = std::polar(1.0, -w);
  const double dc_phase =
      std::arg((1.0 - z_inverse) / (1.0 - static_cast<double>(kDcPole) * z_inverse));
  const double low_pass_phase = -2.0 * std::atan(std::tan(0.5 * w) / static_cast<double>(g));
  return static_cast<float>((kTwoPi + dc_phase + low_pass_phase) / w);
}

}  // namespace

void PlaitsString::Init(PlaitsBufferAllocator* allocator) {
  line_ = allocator->Allocate<float>(kMainLineSize);
  dispersion_line_ = allocator->Allocate<float>(kDispersionLineSize);
  delay_ = 100.0f;
  dc_previous_input_ = 0.0f;
  dc_previous_output_ = 0.0f;
  Reset();
}

void PlaitsString::Reset() {
  if (line_ != nullptr) std::memset(line_, 0, kMainLineSize * sizeof(float));
  if (dispersion_line_ != nullptr) {
    std::memset(dispersion_line_, 0, kDispersionLineSize * sizeof(float));
  }
  write_position_ = 0;
  dispersion_write_position_ = 0;
  damping_filter_.Init();
  dispersion_noise_ = 0.0f;
  curved_bridge_ = 0.0f;
  resampling_phase_ = 0.0f;
  newest_ = 0.0f;
  previous_ = 0.0f;
}

// Reads wrap around the line, so a loop stretched past its nominal length by
// the curved bridge reads older samples instead of leaving the memory.
float PlaitsString::ReadHermite(float delay) const {
  const size_t whole = static_cast<size_t>(delay);
  const float t = delay - static_cast<float>(whole);
  const size_t p = write_position_ + whole;
  const float x0 = line_[(p - 1) & kMainMask];
  const float x1 = line_[p & kMainMask];
  const float x2 = line_[(p + 1) & kMainMask];
  const float x3 = line_[(p + 2) & kMainMask];
  const float c = (x2 - x0) * 0.5f;
  const float v = x1 - x2;
  const float w = c + v;
  const float a = w + v + (x3 - x1) * 0.5f;
  return ((a * t - (w + a)) * t + c) * t + x1;
}

float PlaitsString::ReadLinear(float delay) const {
  const size_t whole = static_cast<size_t>(delay);
  const float t = delay - static_cast<float>(whole);
  const size_t p = write_position_ + whole;
  const float a = line_[p & kMainMask];
  const float b = line_[(p + 1) & kMainMask];
  return a + (b - a) * t;
}

void PlaitsString::Process(float f0, float nonlinearity, float brightness, float damping,
                           const float* in, float* out, size_t size) {
  if (line_ == nullptr || dispersion_line_ == nullptr) return;
  if (nonlinearity <= 0.0f) {
    ProcessLoop<false>(f0, -nonlinearity, brightness, damping, in, out, size);
  } else {
    ProcessLoop<true>(f0, nonlinearity, brightness, damping, in, out, size);
  }
}

template <bool kDispersive>
void PlaitsString::ProcessLoop(float f0, float amount, float brightness, float damping,
                               const float* in, float* out, size_t size) {
  const float length = std::clamp(1.0f / f0, 4.0f, kMaxLoopLength);
  float ratio = length * f0;
  if (ratio >= 0.9999f) {
    resampling_phase_ = 1.0f;
    ratio = 1.0f;
  }

  // Damping: the loop's low-pass sits 12 to 84 semitones above the note.
  const float cutoff = std::min(12.0f + 60.0f * damping * damping + 24.0f * brightness, 84.0f);
  float damping_f = std::min(f0 * SemitonesToRatio(cutoff), 0.499f);
  // The top of MORPH fades to an endless string: no loss in the loop.
  if (damping >= 0.95f) {
    const float e = 20.0f * (damping - 0.95f);
    damping_f += e * (0.4999f - damping_f);
    if (kDispersive) brightness += e * (1.0f - brightness);
  }
  const float damping_g = PlaitsTanAccurate(damping_f);
  damping_filter_.SetCoefficients(damping_g, 2.0f);

  const float target = std::min(LoopDelay(length, damping_g), kMaxDelay);
  PlaitsParameterInterpolator delay_ramp(&delay_, target, size);

  const float noise_coefficient = 0.06f + 0.94f * brightness * brightness;
  const float stretch = amount * (2.0f - amount);
  const float stretch_point = 0.225f * stretch;
  const float all_pass_gain = -0.618f * amount / (std::fabs(amount) + 0.15f);
  const float main_share = (0.408f - 0.0693f * stretch) * std::clamp(length / 300.0f, 1.0f, 2.1f);
  const float jitter = 0.1f * (4.0f * amount - 3.0f) * (4.0f * amount - 3.0f);
  const float bridge_amount = 0.01f * amount * amount;

  for (size_t i = 0; i < size; ++i) {
    resampling_phase_ += ratio;
    if (resampling_phase_ > 1.0f) {
      resampling_phase_ -= 1.0f;
      float delay = delay_ramp.Next();
      float s;
      if constexpr (kDispersive) {
        const float noise = SharedRandomState::GetFloat() - 0.5f;
        dispersion_noise_ += noise_coefficient * (noise - dispersion_noise_);
        if (amount > 0.75f) delay *= 1.0f + jitter * dispersion_noise_;
        const float all_pass_delay = delay * stretch_point;
        const float main_delay = delay - all_pass_delay * main_share;
        if (all_pass_delay >= 4.0f && main_delay >= 4.0f) {
          s = ReadLinear(main_delay);
          const size_t tap = (dispersion_write_position_ + static_cast<size_t>(all_pass_delay)) &
                             kDispersionMask;
          const float t = dispersion_line_[tap];
          const float v = s + all_pass_gain * t;
          dispersion_line_[dispersion_write_position_] = v;
          dispersion_write_position_ = (dispersion_write_position_ - 1) & kDispersionMask;
          s = t - all_pass_gain * v;
        } else {
          s = ReadHermite(delay);
        }
      } else {
        delay *= 1.0f - bridge_amount * curved_bridge_;
        s = ReadHermite(delay);
        const float y = std::fabs(s) - 0.025f;
        curved_bridge_ = (std::fabs(y) + y) * (s > 0.0f ? 1.0f : -1.5f);
      }

      s = std::clamp(s + in[i], -20.0f, 20.0f);
      if (!(s == s)) s = 0.0f;  // NaN never enters the loop
      const float dc = s - dc_previous_input_ + kDcPole * dc_previous_output_;
      dc_previous_input_ = s;
      dc_previous_output_ = dc;
      const float value = damping_filter_.ProcessLowPass(dc);
      line_[write_position_] = value;
      write_position_ = (write_position_ - 1) & kMainMask;
      previous_ = newest_;
      newest_ = value;
    }
    out[i] += previous_ + (newest_ - previous_) * resampling_phase_;
  }
}

}  // namespace fent::plaits

#include "modules/plaits/speech/LpcSpeechSynth.h"

#include "core/dsp/SharedRandomState.h"

namespace fent::plaits {
namespace {

// The pitch value of a frame is its period in samples; its "frequency" in
// these units is the inverse.
constexpr float kBasePeriod = 0.0125f;

float Lerp(float a, float b, float x) { return a + (b - a) * x; }

}  // namespace

void LpcSpeechSynth::Init() {
  phase_ = 0.0f;
  period_ = kBasePeriod;
  noise_energy_ = 0.0f;
  pulse_energy_ = 0.0f;
  carried_ = 0.0f;
  pulse_position_ = 0;
  for (int i = 0; i < 10; ++i) k_[i] = state_[i] = 0.0f;
}

void LpcSpeechSynth::InterpolateFrames(const LpcFrame& a, const LpcFrame& b, float x) {
  const float period_a = a.pitch == 0 ? period_ : 1.0f / static_cast<float>(a.pitch);
  const float period_b = b.pitch == 0 ? period_ : 1.0f / static_cast<float>(b.pitch);
  period_ = Lerp(period_a, period_b, x);

  const float energy_a = static_cast<float>(a.energy) / 256.0f;
  const float energy_b = static_cast<float>(b.energy) / 256.0f;
  noise_energy_ = Lerp(a.pitch == 0 ? energy_a : 0.0f, b.pitch == 0 ? energy_b : 0.0f, x);
  pulse_energy_ = Lerp(a.pitch == 0 ? 0.0f : energy_a, b.pitch == 0 ? 0.0f : energy_b, x);

  k_[0] = Lerp(a.k1, b.k1, x) / 32768.0f;
  k_[1] = Lerp(a.k2, b.k2, x) / 32768.0f;
  for (int i = 0; i < 8; ++i) k_[2 + i] = Lerp(a.k[i], b.k[i], x) / 128.0f;
}

void LpcSpeechSynth::Render(float* excitation, float* speech, size_t size, float prosody,
                            float frequency) {
  float increment = (kBasePeriod + (period_ - kBasePeriod) * prosody) * frequency;
  if (!(increment > 0.0f)) increment = 0.0f;
  if (increment > 0.5f) increment = 0.5f;

  for (size_t i = 0; i < size; ++i) {
    phase_ += increment;
    float next = 0.0f;
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      // A new pulse starts t samples ago; the step from the pulse it cuts
      // off is band-limited across this sample and the next.
      const float t = phase_ / increment;
      const int32_t offset = static_cast<int32_t>(32.0f * t);
      const int32_t index = pulse_position_ - offset;
      float m = 0.0f;
      if (pulse_position_ <= kLpcExcitationSize - 1 && index >= 0) {
        m = static_cast<float>(kLpcExcitation.v[index]) / 128.0f * pulse_energy_;
      }
      pulse_position_ = offset;
      next = (1.0f - t) * (1.0f - t) * 0.5f * m;
      carried_ -= t * t * 0.5f * m;
    }
    // One step along the pulse per sample (it lasts 20 samples).
    if (pulse_position_ <= kLpcExcitationSize - 1) {
      next += static_cast<float>(kLpcExcitation.v[pulse_position_]) / 128.0f * pulse_energy_;
      pulse_position_ += 32;
    }

    const int32_t w = static_cast<int32_t>(SharedRandomState::GetWord());
    const float noise = (w >> 16) > 0 ? noise_energy_ : -noise_energy_;
    const float x = (noise + carried_) * 1.5f;
    excitation[i] = x;

    // Ten-stage lattice; K(n) is k_[n - 1], b(n) is state_[n].
    float u[11];
    u[10] = x - k_[9] * state_[9];
    for (int n = 9; n >= 1; --n) u[n] = u[n + 1] - k_[n - 1] * state_[n - 1];
    float y = u[1];
    if (!(y > -2.0f)) y = y != y ? 0.0f : -2.0f;
    if (y > 2.0f) y = 2.0f;
    for (int n = 9; n >= 2; --n) state_[n] = state_[n - 1] + k_[n - 1] * u[n];
    state_[1] = state_[0] + k_[0] * y;
    state_[0] = y;
    speech[i] = y;
    carried_ = next;
  }
}

}  // namespace fent::plaits

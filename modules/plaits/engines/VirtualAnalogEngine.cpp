#include "modules/plaits/engines/VirtualAnalogEngine.h"

#include <algorithm>
#include <cmath>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {
namespace {

const float kIntervals[5] = {0.0f, 7.01f, 12.01f, 19.01f, 24.01f};

inline float Smooth(float x) { return x * x * (3.0f - 2.0f * x); }

}  // namespace

void VirtualAnalogEngine::Init(PlaitsBufferAllocator* allocator) {
  primary_.Init();
  detuned_.Init();
  pulse_.Init();
  saw_.Init();
  pulse_gain_ = 0.0f;
  saw_gain_ = 0.0f;
  scratch_ = allocator->Allocate<float>(kPlaitsBlockSize);
}

float VirtualAnalogEngine::ComputeDetuning(float harmonics) {
  const float a = std::clamp(2.05f * harmonics - 1.025f, -1.0f, 1.0f);
  const float sign = a < 0.0f ? -1.0f : 1.0f;
  float x = std::fabs(a) * 3.9999f;
  if (!(x >= 0.0f)) x = 0.0f;  // NaN harmonics
  const int i = static_cast<int>(x);
  const float fraction = Smooth(Smooth(x - static_cast<float>(i)));
  return sign * (kIntervals[i] + (kIntervals[i + 1] - kIntervals[i]) * fraction);
}

void VirtualAnalogEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                                 size_t size, bool* already_enveloped) {
  const float note = parameters.note;
  const float timbre = parameters.timbre;
  const float morph = parameters.morph;

  // The synced pair and its detuned twin.
  const float detuning = ComputeDetuning(parameters.harmonics);
  const float sync_sweep = SyncSweep(timbre);
  const float f0 = PlaitsNoteToFrequency(note);
  const float f1 = PlaitsNoteToFrequency(note + detuning);
  const float s0 = PlaitsNoteToFrequency(note + sync_sweep);
  const float s1 = PlaitsNoteToFrequency(note + detuning + sync_sweep);
  const float shape = std::clamp(1.5f * morph, 0.0f, 1.0f);
  const float width = std::clamp(1.46f * morph - 0.4636f, 0.5f, 0.995f);
  // The synced pair is heard only in aux: out is rewritten by the saw below.
  if (!parameters.aux_unused) {
    primary_.RenderSynced(f0, s0, width, shape, out, size);
    detuned_.RenderSynced(f1, s1, width, shape, aux, size);
    for (size_t i = 0; i < size; ++i) aux[i] = 0.5f * (aux[i] - out[i]);
  }

  // Narrow pulse, synced above the middle of TIMBRE.
  const float pulse_width = std::clamp(1.3f * timbre - 0.15f, 0.005f, 0.5f);
  const float sync_offset = PulseSyncOffset(timbre);
  if (scratch_ != nullptr) {
    pulse_.RenderSynced(f0, PlaitsNoteToFrequency(note + sync_offset), pulse_width, 1.0f,
                        scratch_, size);
  }

  // The saw replaces the primary oscillator's signal in out (it lives on in aux).
  const float saw_width =
      std::clamp(1.1f * (morph < 0.5f ? morph + 0.5f : 2.0f - 2.0f * morph), 0.005f, 1.0f);
  const float saw_shape = std::clamp(10.0f - 21.0f * morph, 0.0f, 1.0f);
  saw_.Render(f1, saw_width, saw_shape, out, size);

  const MixGains gains = Mix(timbre, morph);
  PlaitsParameterInterpolator pulse_gain(&pulse_gain_, gains.pulse, size);
  PlaitsParameterInterpolator saw_gain(&saw_gain_, gains.saw, size);
  for (size_t i = 0; i < size; ++i) {
    const float pulse = scratch_ != nullptr ? scratch_[i] : 0.0f;
    out[i] = pulse * pulse_gain.Next() + out[i] * saw_gain.Next();
  }
}

VirtualAnalogEngine::MixGains VirtualAnalogEngine::Mix(float timbre, float morph) {
  // The pulse comes in over the first eighth of TIMBRE, the saw leaves over
  // the last eighth of MORPH; the louder of the two sits at full gain.
  const float a = std::min(8.0f * timbre, 1.0f);
  const float b = std::clamp(8.0f - 8.0f * morph, 0.02f, 1.0f);
  const float m = std::max(a, b);
  return MixGains{0.3f * a / m, 0.5f * b / m};
}

}  // namespace fent::plaits

// One voice of the swarm: a pitch that wanders between random points, either
// gliding continuously or held for the length of a windowed grain, heard as a
// band-limited sawtooth (OUT) and a sine (AUX). Exactly 64 bytes, so eight fit
// in 512 bytes of the shared working memory.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsSwarmVoice {
 public:
  // rank: the voice's place in the swarm, -1..4/3; scales its pitch spread.
  void Init(float rank);

  // Once per block. density: phase advance of the random steps per block;
  // burst_mode: the trigger is in use; start_burst: it rose in this block;
  // spread: 0..1; size_ratio: below 1 glides, from 1 up windowed grains.
  void Render(float f0, float density, bool burst_mode, bool start_burst, float spread,
              float size_ratio, float* out, float* aux, size_t size);

 private:
  void Randomise(bool burst_mode);
  void RenderSaw(float frequency, float amplitude, float* out, size_t size);
  void RenderSine(float frequency, float amplitude, float* aux, size_t size);

  float rank_;
  // Grain envelope.
  float from_;
  float interval_;
  float phase_;
  float rate_factor_;
  float amplitude_;
  float previous_size_ratio_;
  float smoothing_;
  // Sawtooth.
  float saw_phase_;
  float saw_next_sample_;
  float saw_frequency_;
  float saw_amplitude_;
  // Sine as a rotating vector.
  float sine_x_;
  float sine_y_;
  float sine_epsilon_;
  float sine_amplitude_;
};

static_assert(sizeof(PlaitsSwarmVoice) == 64);

}  // namespace fent::plaits

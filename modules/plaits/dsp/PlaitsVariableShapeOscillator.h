// Band-limited oscillator whose shape moves from triangle (waveshape 0)
// through saw (0.5) to a square of variable pulse width (1), optionally
// hard-synced to a master phase. Frequencies in cycles per sample, held to
// 0.25; the controls ramp across each block from the values kept at the end
// of the previous one.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsVariableShapeOscillator {
 public:
  void Init();

  // Hard-synced to a master of frequency master_frequency.
  void RenderSynced(float master_frequency, float frequency, float pulse_width, float waveshape,
                    float* out, size_t size);
  // Free running.
  void RenderUnsynced(float frequency, float pulse_width, float waveshape, float* out,
                      size_t size);

  float master_phase() const { return master_phase_; }
  float slave_phase() const { return slave_phase_; }
  float pulse_width() const { return pulse_width_; }

 private:
  template <bool kSync>
  void Render(float master_frequency, float frequency, float pulse_width, float waveshape,
              float* out, size_t size);

  float master_phase_ = 0.0f;
  float slave_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float previous_pulse_width_ = 0.5f;
  bool high_ = false;

  // Values reached at the end of the previous block.
  float master_frequency_ = 0.0f;
  float frequency_ = 0.01f;
  float pulse_width_ = 0.5f;
  float waveshape_ = 0.0f;
};

}  // namespace fent::plaits

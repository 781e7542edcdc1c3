// One partial of the six-partial oscillator: a phase and the one-sample
// delay line that lets every waveform smooth its corners with a polynomial
// correction split over two samples. All waveforms share this record, so a
// change of waveform keeps the phase running.
//
// Threads: audio thread only, inside the owning module's Render.
#pragma once

namespace fent {

enum class StagesWave { kSine = 0, kTriangle, kSquare, kSaw, kPulse75, kPulse90 };

// sin(2*pi*j/1024) for j = 0..1024; the last entry repeats the first.
const float* StagesSineTable();

struct StagesPartialOsc {
  float phase = 0.0f;
  float next_sample = 0.0f;
  bool high = false;
  float frequency = 0.0f;
  float pulse_width = 0.0f;

  void Init();
  // Writes frames (1..) samples of the waveform into out, gliding the
  // frequency (cycles per sample) from the last call's value to this one.
  void Render(StagesWave wave, float frequency, float* out, int frames);

 private:
  void RenderSine(float frequency, float* out, int frames);
  void RenderSaw(float frequency, float* out, int frames);
  void RenderPulse(float frequency, float width, float* out, int frames);
  void RenderTriangle(float frequency, float* out, int frames);
};

// Five or six partials that all play the sine, rendered side by side and
// mixed: lane l glides oscs[l] to frequencies[l] as oscs[l].Render with the
// sine would, and each of its frames (1..24) samples, held to -1.5..1.5 and
// weighted by an amplitude that ramps from amplitudes[l] to targets[l]
// across the block, is added into sum in lane order, lane 0 first.
// amplitudes[l] ends at the ramp's last value. Other counts do nothing.
void StagesMixSineLanes(StagesPartialOsc* oscs, const float* frequencies, float* amplitudes,
                        const float* targets, int count, float* sum, int frames);

}  // namespace fent

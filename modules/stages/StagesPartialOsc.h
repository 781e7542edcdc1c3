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

}  // namespace fent

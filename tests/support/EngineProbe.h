// Small voice modules for the audio engine's tests, the allocation check and
// the engine benchmark (header-only, so the benchmark needs no test library).
//
// ProbeModule: a module whose shape (knob count, kit lanes, voice span,
// extra outputs, amp envelope use, voice input) is chosen at construction,
// which records every call the engine makes and outputs a constant level
// (or a sine at the pitch it is given), so a test can read the engine's
// gains, pitches, knob values and timing straight off its output.
//
// TestSynth: a module of realistic cost for the benchmark and the busy
// render of the allocation check: three detuned band-limited-ish saws and a
// per-sample state-variable filter swept by its own envelope, about what a
// macro-oscillator model costs per frame.
//
// TestNoise: TestSynth with a little noise drawn from SharedRandomState
// added, so a render shows whether a voice's draws depend on the thread
// that rendered it.
//
// Threads: like any module, called by one audio-side thread at a time; the
// tests read the recorded fields between blocks on the same thread.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/dsp/SharedRandomState.h"
#include "core/module/Engine.h"
#include "core/module/ParamDesc.h"

namespace fent::testing {

inline const ParamDesc* ProbeParamTable() {
  static const char* const kNames[18] = {"P0",  "P1",  "P2",  "P3",  "P4",  "P5",
                                         "P6",  "P7",  "P8",  "P9",  "P10", "P11",
                                         "P12", "P13", "P14", "P15", "P16", "P17"};
  static ParamDesc table[18];
  static bool made = false;
  if (!made) {
    for (int i = 0; i < 18; ++i) table[i] = ParamDesc{kNames[i], kNames[i], kParamPercent, 0.5f, 0, nullptr};
    made = true;
  }
  return table;
}

struct ProbeShape {
  int params = 4;
  int kit = 0;              // SubtrackCount reported (may exceed 12)
  int span = 1;
  int extra_outputs = 0;
  bool uses_env = false;
  int wants_input = -1;     // voice to ask for, -1 none
};

class ProbeModule : public Engine {
 public:
  explicit ProbeModule(ProbeShape shape = {}) : shape_(shape) {}

  // What the output is: a constant `level` on both channels, or a sine of
  // amplitude `level` at the pitch handed to Render.
  float level = 0.5f;
  bool sine = false;
  float extra_level = 0.25f;  // constant written into every extra output
  bool log_calls = true;      // false: no list grows (allocation-free renders)

  // What the engine did.
  int note_ons = 0;
  int note_offs = 0;
  int last_note = -1;
  float last_velocity = 0.0f;
  int renders = 0;
  float last_pitch = 0.0f;
  float last_params[25] = {};
  std::vector<float> pitches;  // every Render's pitch
  std::vector<std::pair<int, float>> triggers;  // (lane, velocity)
  int trigger_count = 0;
  const float* sub_values = nullptr;
  int set_tempo_calls = 0;
  float last_tempo = 0.0f;
  int input_calls = 0;
  float input_first = 0.0f;

  const char* Name() override { return "PROBE"; }
  const char* Subtitle() override { return "TEST"; }
  const char* Description() override { return "TEST"; }
  EngineIdentity Identity() override { return EngineIdentity{0x808080, "probe"}; }
  const char* Help() override { return ""; }
  int ParamCount() override { return shape_.params; }
  const ParamDesc* Params() override { return ProbeParamTable(); }
  void Init() override { phase_ = 0.0; }
  void NoteOn(int note, float velocity) override {
    ++note_ons;
    last_note = note;
    last_velocity = velocity;
  }
  void NoteOff() override { ++note_offs; }
  void Render(const float* params, float* left, float* right, int frames, float pitch) override {
    ++renders;
    last_pitch = pitch;
    if (log_calls) pitches.push_back(pitch);
    std::memcpy(last_params, params, sizeof last_params);
    const double hz = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
    for (int i = 0; i < frames; ++i) {
      float x = level;
      if (sine) {
        x = level * static_cast<float>(std::sin(phase_ * 6.283185307179586));
        phase_ += hz / 48000.0;
        phase_ -= std::floor(phase_);
      }
      left[i] = x;
      right[i] = x;
    }
  }
  bool UsesAmpEnvelope() override { return shape_.uses_env; }
  int SubtrackCount() override { return shape_.kit; }
  int SubtrackParamCount(int) override { return shape_.kit > 0 ? 3 : 0; }
  const ParamDesc* SubtrackParams(int) override { return ProbeParamTable(); }
  int SubtrackForNote(int note) override {
    return (note >= 36 && note < 36 + shape_.kit) ? note - 36 : -1;
  }
  void SetSubtrackValues(const float* values) override { sub_values = values; }
  void TriggerSubtrack(int lane, float velocity) override {
    ++trigger_count;
    if (log_calls) triggers.emplace_back(lane, velocity);
  }
  int VoiceSpan() override { return shape_.span; }
  std::string DisplayText(const float*) override { return "PROBE"; }
  bool WantsVoiceInput(const float*, int* voice) override {
    if (shape_.wants_input < 0) return false;
    *voice = shape_.wants_input;
    return true;
  }
  void SetVoiceInput(const float* left, const float*, int) override {
    ++input_calls;
    input_first = left[0];
  }
  int ExtraOutputCount() override { return shape_.extra_outputs; }
  void RenderExtraOutput(int, float* left, float* right, int frames) override {
    for (int i = 0; i < frames; ++i) left[i] = right[i] = extra_level;
  }
  void SetTempo(float bpm) override {
    ++set_tempo_calls;
    last_tempo = bpm;
  }

  // Pitches handed to Render since the list was last cleared.
  void ClearLog() {
    pitches.clear();
    triggers.clear();
  }

 private:
  ProbeShape shape_;
  double phase_ = 0.0;
};

// A module of realistic per-frame cost; see the header comment.
class TestSynth : public Engine {
 public:
  const char* Name() override { return "TESTSYNTH"; }
  const char* Subtitle() override { return "BENCH VOICE"; }
  const char* Description() override { return "THREE SAWS\nAND A FILTER"; }
  EngineIdentity Identity() override { return EngineIdentity{0x40A0FF, "testsynth"}; }
  const char* Help() override { return ""; }
  int ParamCount() override { return 4; }
  const ParamDesc* Params() override { return ProbeParamTable(); }
  void Init() override {
    for (double& p : phase_) p = 0.0;
    low_ = band_ = env_ = 0.0f;
  }
  void NoteOn(int, float velocity) override { env_ = 0.5f + 0.5f * velocity; }
  void NoteOff() override {}
  bool UsesAmpEnvelope() override { return true; }
  void Render(const float* params, float* left, float* right, int frames, float pitch) override {
    const double base = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0) / 48000.0;
    const double detune[3] = {1.0, 1.0 + 0.01 * params[1], 1.0 - 0.013 * params[1]};
    const float resonance = 0.2f + 1.6f * (1.0f - params[2]);
    for (int i = 0; i < frames; ++i) {
      float x = 0.0f;
      for (int k = 0; k < 3; ++k) {
        phase_[k] += base * detune[k];
        if (phase_[k] >= 1.0) phase_[k] -= 1.0;
        const float t = static_cast<float>(phase_[k]);
        // Saw with a soft polynomial corner at the wrap.
        x += 2.0f * t - 1.0f - 0.5f * std::tanh(8.0f * (t - 0.999f));
      }
      env_ *= 0.99995f;
      const float cutoff = 0.02f + 0.5f * params[0] * env_;
      const float f = 2.0f * std::sin(3.14159265f * cutoff * 0.5f);
      low_ += f * band_;
      const float high = x * (1.0f / 3.0f) - low_ - resonance * band_;
      band_ += f * high;
      const float y = std::tanh(low_ * 0.8f);
      left[i] = y;
      right[i] = y * (0.9f + 0.1f * params[3]);
    }
  }
  std::string DisplayText(const float*) override { return "SYNTH"; }

 private:
  double phase_[3] = {0.0, 0.0, 0.0};
  float low_ = 0.0f;
  float band_ = 0.0f;
  float env_ = 0.0f;
};

class TestNoise : public TestSynth {
 public:
  EngineIdentity Identity() override { return EngineIdentity{0x40A0FF, "testnoise"}; }
  void Render(const float* params, float* left, float* right, int frames, float pitch) override {
    TestSynth::Render(params, left, right, frames, pitch);
    for (int i = 0; i < frames; ++i) {
      const float n = 0.1f * (SharedRandomState::GetFloat() - 0.5f);
      left[i] += n;
      right[i] += n;
    }
  }
};

}  // namespace fent::testing

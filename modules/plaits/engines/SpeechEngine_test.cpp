#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/PlaitsEngine.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/engines/SpeechEngine.h"
#include "modules/plaits/speech/LpcSpeechController.h"
#include "modules/plaits/speech/LpcWordBanks.h"
#include "modules/plaits/speech/PhonemeFormantSpeechSynth.h"
#include "modules/plaits/speech/PulseFormantSpeechSynth.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

using testing::kRateRatio;

struct SpeechRig {
  SpeechRig() {
    allocator.Init(memory->bytes, sizeof(memory->bytes));
    engine->Init(&allocator);
    engine->Reset();
    parameters.note = 48.0f;
    parameters.timbre = 0.5f;
    parameters.morph = 0.3f;
    parameters.accent = 0.8f;
    parameters.trigger = kTriggerUnpatched;
  }
  // Renders calls of 24 samples; trigger_at: the call given a rising edge.
  std::vector<float> Render(int calls, int trigger_at = -1, std::vector<float>* aux = nullptr) {
    std::vector<float> out;
    for (int c = 0; c < calls; ++c) {
      if (trigger_at >= 0) {
        parameters.trigger = c == trigger_at ? kTriggerRisingEdge | kTriggerHigh : 0;
      }
      float o[kPlaitsBlockSize], a[kPlaitsBlockSize];
      enveloped = false;
      engine->Render(parameters, o, a, kPlaitsBlockSize, &enveloped);
      out.insert(out.end(), o, o + kPlaitsBlockSize);
      if (aux != nullptr) aux->insert(aux->end(), a, a + kPlaitsBlockSize);
    }
    return out;
  }
  struct alignas(16) Memory {
    uint8_t bytes[kPlaitsSharedBufferSize];
  };
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  PlaitsBufferAllocator allocator;
  std::unique_ptr<SpeechEngine> engine = std::make_unique<SpeechEngine>();
  PlaitsEngineParameters parameters{};
  bool enveloped = false;
};

TEST(SpeechEngine, EachSynthesizerPlaysAloneAtItsHarmonicsPoint) {
  const float f0 = PlaitsNoteToFrequency(48.0f);
  float o[kPlaitsBlockSize], a[kPlaitsBlockSize];
  struct Case {
    const char* name;
    float harmonics;
  };
  for (const Case& c : {Case{"pulse formants", 0.0f}, Case{"phoneme formants", 1.0f / 6.0f},
                        Case{"lpc vowels", 1.0f / 3.0f}}) {
    SpeechRig rig;
    rig.parameters.harmonics = c.harmonics;
    std::vector<float> aux;
    const std::vector<float> out = rig.Render(200, -1, &aux);
    std::vector<float> alone, alone_aux;
    PulseFormantSpeechSynth pulse;
    pulse.Init();
    PhonemeFormantSpeechSynth phoneme;
    phoneme.Init();
    LpcSpeechController lpc;
    lpc.Init(nullptr);
    for (int i = 0; i < 200; ++i) {
      if (c.harmonics == 0.0f) {
        pulse.Render(false, a, o, kPlaitsBlockSize, f0, 0.3f, 0.5f);
      } else if (c.harmonics < 0.3f) {
        phoneme.Render(false, a, o, kPlaitsBlockSize, f0, 0.3f, 0.5f);
      } else {
        lpc.Render(true, false, LpcSpeechController::kVowelBank, a, o, kPlaitsBlockSize, f0,
                   0.0f, 0.0f, 0.3f, 0.5f, 1.0f);
      }
      alone.insert(alone.end(), o, o + kPlaitsBlockSize);
      alone_aux.insert(alone_aux.end(), a, a + kPlaitsBlockSize);
    }
    EXPECT_FALSE(rig.enveloped);
    EXPECT_GT(harness::Rms(out), 0.01f) << c.name;
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_NEAR(out[i], alone[i], 1e-5f) << c.name << " " << i;
      ASSERT_NEAR(aux[i], alone_aux[i], 1e-5f) << c.name << " " << i;
    }
  }
}

TEST(SpeechEngine, InBetweenTheSynthesizersCrossfade) {
  SpeechRig a, b, mid;
  a.parameters.harmonics = 0.0f;
  b.parameters.harmonics = 1.0f / 6.0f;
  mid.parameters.harmonics = 1.0f / 12.0f;
  const std::vector<float> x = a.Render(100), y = b.Render(100), m = mid.Render(100);
  // Halfway the smoothstep of a smoothstep is exactly one half.
  for (size_t i = 0; i < m.size(); ++i) ASSERT_NEAR(m[i], 0.5f * (x[i] + y[i]), 1e-4f) << i;
}

TEST(SpeechEngine, ARisingEdgeStartsTheConsonantBurst) {
  // The voice always sends the rising edge with the high flag.
  for (float harmonics : {0.0f, 1.0f / 6.0f}) {
    SpeechRig plain, struck;
    plain.parameters.harmonics = struck.parameters.harmonics = harmonics;
    const std::vector<float> p = plain.Render(200, 1000);
    const std::vector<float> s = struck.Render(200, 10);
    const auto stretch = [](const std::vector<float>& v, size_t from, size_t n) {
      return std::vector<float>(v.begin() + from, v.begin() + from + n);
    };
    // During the burst the sound changes; well after it, it is the vowel
    // again (the phases have moved, so compare levels).
    const float during = harness::Rms(stretch(s, 300, 2000));
    const float before = harness::Rms(stretch(p, 300, 2000));
    EXPECT_GT(std::fabs(during - before), 0.05f * before) << harmonics;
    const double pitch_after = harness::PitchHz(stretch(s, 2400, 2400), kPlaitsSampleRate);
    const double pitch_plain = harness::PitchHz(stretch(p, 2400, 2400), kPlaitsSampleRate);
    EXPECT_NEAR(harness::Cents(pitch_after, pitch_plain), 0.0, 30.0) << harmonics;
  }
}

TEST(SpeechEngine, HarmonicsAboveAThirdPicksTheWordBank) {
  struct Case {
    float harmonics;
    int loaded;  // -1: the LPC vowels, no bank decoded
  };
  // index = round(6 (1.65 h - 0.55) - 0.5) with hysteresis.
  const Case cases[] = {{0.34f, -1}, {0.5f, 0}, {0.6f, 1}, {0.7f, 2}, {0.8f, 3}, {1.0f, 4}};
  for (const Case& c : cases) {
    SpeechRig rig;
    rig.parameters.harmonics = c.harmonics;
    rig.Render(2, 0);
    EXPECT_EQ(rig.engine->word_bank().loaded_bank(), c.loaded) << c.harmonics;
    EXPECT_EQ(rig.enveloped, c.loaded >= 0) << c.harmonics;
  }
  SpeechRig drone;
  drone.parameters.harmonics = 1.0f;
  drone.Render(2);
  EXPECT_FALSE(drone.enveloped);  // free-running words are never enveloped
  // Choosing the model again forgets the decoded bank.
  drone.engine->Reset();
  EXPECT_EQ(drone.engine->word_bank().loaded_bank(), -1);
}

// SPEECH in the plaits module, as a listener hears it.
harness::Recording PlaySpeech(float harmonics, float morph, int note, int blocks) {
  harness::ModulePlay play;
  play.knobs = {{kPlaitsModel, 15.0f / 23.0f},
                {kPlaitsHarmonics, harmonics},
                {kPlaitsMorph, morph},
                {kPlaitsTrigger, 1.0f}};
  play.note = note;
  play.pitch = static_cast<float>(note);
  play.blocks = blocks;
  return harness::PlayModule(CreatePlaitsEngine, play);
}

// Fundamental from the autocorrelation's strongest peak between 50 and
// 1000 Hz: formants make upper harmonics louder than the fundamental, which
// a spectral peak picker would take for the pitch.
double PeriodicityHz(std::span<const float> x) {
  const int n = 8192;
  const float* s = x.data() + x.size() - n - 1000;
  double best = -1.0;
  double best_lag = 0.0;
  std::vector<double> r(1000, 0.0);
  for (int lag = 48; lag < 960; ++lag) {
    for (int i = 0; i < n; ++i) r[lag] += s[i] * s[i + lag];
  }
  for (int lag = 49; lag < 959; ++lag) {
    if (r[lag] > best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      best = r[lag];
      const double d = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
      best_lag = lag + (d != 0.0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / d : 0.0);
    }
  }
  return best_lag > 0.0 ? 48000.0 / best_lag : 0.0;
}

// Share of the spectrum's energy between lo and hi Hz.
double BandShare(const std::vector<float>& x, double lo, double hi) {
  const int n = 4096;
  double in_band = 0.0, total = 0.0;
  for (int k = 1; k < n / 2; ++k) {
    double re = 0.0, im = 0.0;
    const double w = 2.0 * M_PI * k / n;
    for (int i = 0; i < n; i += 1) {
      const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
      re += x[x.size() - n + i] * hann * std::cos(w * i);
      im -= x[x.size() - n + i] * hann * std::sin(w * i);
    }
    const double p = re * re + im * im;
    const double hz = k * 48000.0 / n;
    total += p;
    if (hz >= lo && hz < hi) in_band += p;
    if (k > 600) break;  // up to 7 kHz
  }
  return in_band / total;
}

TEST(SpeechEngine, VowelsAreVoicedAtTheNoteWithTheirFormants) {
  struct Case {
    float harmonics;
    float morph;
  };
  for (const Case& c : {Case{0.0f, 0.0f}, Case{1.0f / 6.0f, 0.5f}, Case{1.0f / 3.0f, 0.0f},
                        Case{1.0f / 3.0f, 1.0f}}) {
    const harness::Recording r = PlaySpeech(c.harmonics, c.morph, 45, 1200);
    const harness::Listening l = harness::Listen(std::span(r.left).subspan(4800));
    EXPECT_TRUE(l.finite);
    EXPECT_GT(l.rms, 0.02f) << c.harmonics;
    // The LPC synthesizer's 8 kHz steps fall on the same places in every
    // block, so only the largest jump is compared.
    EXPECT_LE(l.edges.edge_max, 1.5f * l.edges.inside_max) << c.harmonics;
    EXPECT_NEAR(harness::Cents(PeriodicityHz(r.left), harness::NoteHz(45) * kRateRatio), 0.0,
                15.0)
        << c.harmonics << " " << c.morph;
  }
  // The first vowel of the pulse synthesizer, low register: formants near
  // 590 and 990 Hz carry most of the energy.
  const harness::Recording a = PlaySpeech(0.0f, 0.0f, 45, 1200);
  EXPECT_GT(BandShare(a.left, 450.0, 1150.0), 0.6);
  // Two LPC vowels differ in where their energy lies.
  const harness::Recording dark = PlaySpeech(1.0f / 3.0f, 1.0f, 45, 1200);
  const harness::Recording bright = PlaySpeech(1.0f / 3.0f, 0.5f, 45, 1200);
  EXPECT_GT(harness::SpectralCentroidHz(bright.left), 1.3 * harness::SpectralCentroidHz(dark.left));
}

TEST(SpeechEngine, ATriggerSaysAWordThatEndsInSilence) {
  for (int bank = 0; bank < kLpcWordBankCount; ++bank) {
    for (float morph : {0.0f, 0.5f, 0.99f}) {
      SpeechRig rig;
      // The middle of the bank's sixth of 1.65 harmonics - 0.55.
      rig.parameters.harmonics = ((static_cast<float>(bank) + 1.5f) / 6.0f + 0.55f) / 1.65f;
      rig.parameters.morph = morph;
      rig.parameters.accent = 1.0f;
      const std::vector<float> out = rig.Render(4000, 10);
      ASSERT_EQ(rig.engine->word_bank().loaded_bank(), bank);
      EXPECT_TRUE(rig.enveloped);
      EXPECT_TRUE(harness::AllFinite(out));
      const std::span<const float> all(out);
      EXPECT_GT(harness::Rms(all.subspan(240, 12000)), 0.03f) << bank << " " << morph;
      EXPECT_LT(harness::Peak(all), 1.9f) << bank << " " << morph;  // the lattice never clips
      EXPECT_LT(harness::Peak(all.last(4800)), 1e-3f) << bank << " " << morph;  // said
    }
  }
}

}  // namespace
}  // namespace fent::plaits

/*
 * Lists what the fingerprint tool measures: one subject per built-in module, plus a single effects
 * subject covering every registered effect. Each subject pairs a table path with its cases and a
 * measure closure that builds a fresh engine or effect for each case. A probe engine supplies each
 * module's knobs for the cases and the telling extra settings. The sampler's factory is swapped
 * for one that loads a fixed synthesised sample, so its cases have something to play.
 */
#include "tools/FingerprintSubjects.h"

#include <cmath>
#include <memory>

#include "core/fx/FxRegistry.h"
#include "core/registry/BuiltinModules.h"
#include "modules/sampler/SamplerEngine.h"

namespace fent {
namespace {

// One second of a plucked C4 tone, its second and third harmonics decaying
// faster than the fundamental, with a little breath on the right: enough for
// every play mode, window and crusher setting to sound different.
std::shared_ptr<const SampleData> FingerprintSample() {
  auto s = std::make_shared<SampleData>();
  s->name = "fingerprint.wav";
  s->rate = 48000.0f;
  s->frames = 48000;
  s->stereo = true;
  s->left.resize(s->frames);
  s->right.resize(s->frames);
  // A fixed seed and LCG step make the breath identical on every run.
  uint32_t noise = 777u;
  for (int i = 0; i < s->frames; ++i) {
    const double t = i / 48000.0;
    const double w = 2.0 * 3.14159265358979 * 261.6256 * t;
    const double tone = 0.6 * std::exp(-t / 0.5) * std::sin(w) +
                        0.25 * std::exp(-t / 0.2) * std::sin(2.0 * w) +
                        0.15 * std::exp(-t / 0.1) * std::sin(3.0 * w);
    noise = noise * 1664525u + 1013904223u;
    // The top 24 bits of the state are scaled to [0, 1) and centred, so white lies in [-0.5, 0.5)
    // and the right channel moves by at most 0.025.
    const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) - 0.5;
    s->left[i] = static_cast<float>(tone);
    s->right[i] = static_cast<float>(tone + 0.05 * white);
  }
  // Called only after every frame of both channels is filled.
  BuildOverview(*s);
  return s;
}

// Exact, case-sensitive match on the parameter name; -1 when no knob has it.
int KnobIndex(Engine& engine, const char* name) {
  for (int i = 0; i < engine.ParamCount(); ++i) {
    if (std::string(engine.Params()[i].name) == name) return i;
  }
  return -1;
}

int OptionIndexOf(Engine& engine, int knob, const char* label) {
  const ParamDesc& p = engine.Params()[knob];
  // A knob with no option labels gives -1, as does a label not found; knob must be a valid index.
  for (int i = 0; i < p.option_count && p.option_labels != nullptr; ++i) {
    if (std::string(p.option_labels[i]) == label) return i;
  }
  return -1;
}

// Settings that reach what the generic low and high settings pass by: the
// elements space's dry/wet blend just above the all-dry end and its frozen
// top; the two-operator FM's phase feedback, strongest at MORPH 0.
std::vector<harness::TellingSetting> TellingSettings(const std::string& id, Engine& probe) {
  std::vector<harness::TellingSetting> telling;
  if (id == "plaits") {
    const int model = KnobIndex(probe, "MODEL");
    const int morph = KnobIndex(probe, "MORPH");
    // The option lookup indexes Params()[model], so it runs only when MODEL exists.
    const int fm = model >= 0 ? OptionIndexOf(probe, model, "2-OP FM") : -1;
    if (fm >= 0 && morph >= 0) {
      const float value = OptionValue(fm, probe.Params()[model].option_count);
      telling.push_back({"MODEL=2-OP FM MORPH=0.00", {{model, value}, {morph, 0.0f}}});
    }
  }
  if (id == "elements") {
    const int space = KnobIndex(probe, "SPACE");
    if (space >= 0) {
      telling.push_back({"SPACE=0.04", {{space, 0.04f}}});
      telling.push_back({"SPACE=1.00", {{space, 1.0f}}});
    }
  }
  return telling;
}

}  // namespace

std::vector<FingerprintSubject> FingerprintSubjects() {
  std::vector<FingerprintSubject> subjects;
  for (const BuiltinModule& module : kBuiltinModules) {
    std::function<Engine*()> make = module.factory;
    if (std::string(module.id) == "sampler") {
      // One sample is built per call and shared by every engine the closure makes; the captured
      // pointer keeps it alive.
      const std::shared_ptr<const SampleData> sample = FingerprintSample();
      make = [sample]() -> Engine* {
        auto* engine = new SamplerEngine();
        engine->Init();
        engine->SetSample(sample);
        return engine;
      };
    }
    // The probe comes from the unmodified factory, only supplies the knob list and is freed at the
    // end of each pass.
    std::unique_ptr<Engine> probe(module.factory());
    FingerprintSubject subject;
    subject.name = module.id;
    subject.table = std::string("modules/") + module.id + "/fingerprints.txt";
    subject.cases = harness::ModuleFingerprintCases(*probe, TellingSettings(module.id, *probe));
    // make is captured by value, so measure stays usable after the loop ends.
    subject.measure = [make](const harness::FingerprintCase& c) {
      return harness::FingerprintOfCase(make, c);
    };
    subjects.push_back(std::move(subject));
  }
  FingerprintSubject effects;
  effects.name = "effects";
  effects.table = "core/fx/fingerprints.txt";
  for (const FxDescriptor& fx : FxRegistry()) {
    for (harness::FingerprintCase c : harness::EffectFingerprintCases(fx)) {
      // The effect's name and a space prefix each case name; measure relies on this to find the
      // effect again.
      c.name = std::string(fx.name) + " " + c.name;
      effects.cases.push_back(std::move(c));
    }
  }
  effects.measure = [](const harness::FingerprintCase& c) {
    for (const FxDescriptor& fx : FxRegistry()) {
      const std::string prefix = std::string(fx.name) + " ";
      if (c.name.compare(0, prefix.size(), prefix) == 0) return harness::FingerprintOfEffectCase(fx, c);
    }
    // A case whose name matches no effect gets a default fingerprint.
    return harness::SoundFingerprint{};
  };
  subjects.push_back(std::move(effects));
  return subjects;
}

}  // namespace fent

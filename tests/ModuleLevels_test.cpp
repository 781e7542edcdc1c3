// How loud every option of every built-in module sounds next to the others.
// Each option plays through the module contract (the voice's envelope and
// level knob not applied) at default knobs, note 60, velocity 0.8, held;
// its level is the RMS of both sides over the first 300 ms after the note,
// so struck sounds (kit drums, resonators) and continuous ones are compared
// over the same window, the way a musician switching between voices hears
// them. The table printed here is the reference for output trims: a trim
// that breaks one of these bounds shows at once which option moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/registry/BuiltinModules.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr float kVelocity = 0.8f;
constexpr int kWindowFrames = harness::kRackRate * 3 / 10;  // 300 ms
constexpr int kBlocks = kWindowFrames / harness::kControlFrames;
constexpr double kOptionSpreadDb = 9.0;   // option to its module's median
constexpr double kModuleSpreadDb = 6.0;   // module median to the rack's
constexpr double kNoteDropDb = 15.0;      // notes 36..84 against note 60
const int kOtherNotes[] = {36, 48, 72, 84};

// One playable option: knob overrides by knob name, or a kit sub-track.
struct Option {
  std::string name;
  std::vector<std::pair<std::string, float>> knobs;
  int subtrack = -1;  // >= 0: a kit drum, triggered instead of a note
};

struct ModuleOptions {
  std::string id;
  std::vector<Option> options;
};

Engine* Make(const std::string& id) {
  for (const BuiltinModule& m : kBuiltinModules) {
    if (id == m.id) return m.factory();
  }
  return nullptr;
}

int KnobIndex(Engine& e, const std::string& name) {
  for (int i = 0; i < e.ParamCount(); ++i) {
    if (name == e.Params()[i].name) return i;
  }
  return -1;
}

// Every option of the list knob `knob` (the first `limit` of them, 0 = all).
std::vector<Option> ListOptions(const std::string& id, const std::string& knob, int limit = 0) {
  std::unique_ptr<Engine> e(Make(id));
  std::vector<Option> out;
  const int k = e ? KnobIndex(*e, knob) : -1;
  if (k < 0) return out;
  const ParamDesc& d = e->Params()[k];
  const int n = limit > 0 ? std::min(limit, d.option_count) : d.option_count;
  for (int i = 0; i < n; ++i) {
    out.push_back({d.option_labels[i], {{knob, OptionValue(i, d.option_count)}}});
  }
  return out;
}

// Every pair of options of two list knobs, named "A/B".
std::vector<Option> Cross(const std::vector<Option>& a, const std::vector<Option>& b) {
  std::vector<Option> out;
  for (const Option& x : a) {
    for (const Option& y : b) {
      Option o{x.name + "/" + y.name, x.knobs};
      o.knobs.insert(o.knobs.end(), y.knobs.begin(), y.knobs.end());
      out.push_back(o);
    }
  }
  return out;
}

std::vector<ModuleOptions> RackOptions() {
  std::vector<ModuleOptions> rack;
  rack.push_back({"plaits", ListOptions("plaits", "MODEL")});
  rack.push_back({"braids", ListOptions("braids", "SHAPE")});
  rack.push_back({"rings", ListOptions("rings", "RESONATOR")});
  rack.push_back({"elements", ListOptions("elements", "RESONATOR")});
  rack.push_back({"tides", Cross(ListOptions("tides", "RAMP MODE"),
                                 ListOptions("tides", "OUTPUT MODE"))});
  // Warps: its carrier waves against its own modulator sources (the voice
  // sources need another voice), and the frequency shifter.
  ModuleOptions warps{"warps", Cross(ListOptions("warps", "CARRIER"),
                                     ListOptions("warps", "MOD SOURCE", 4))};
  warps.options.push_back({"FREQ SHIFTER", {{"FREQ SHIFTER", 1.0f}}});
  rack.push_back(warps);
  // Stages: one wave on all six partials.
  ModuleOptions stages{"stages", {}};
  for (const Option& o : ListOptions("stages", "FUNDAMENTAL WAVE")) {
    Option both = o;
    both.knobs.push_back({"PARTIAL WAVE", o.knobs[0].second});
    stages.options.push_back(both);
  }
  rack.push_back(stages);
  // The kit: each drum struck alone. (The sampler is left out: it plays
  // the musician's own sample, at that sample's level.)
  ModuleOptions peaks{"peaks", {}};
  std::unique_ptr<Engine> kit(Make("peaks"));
  for (int s = 0; kit && s < kit->SubtrackCount(); ++s) {
    peaks.options.push_back({kit->SubtrackName(s), {}, s});
  }
  rack.push_back(peaks);
  return rack;
}

// The kit's sub-track knob block at its defaults.
std::vector<float> DefaultSubtrackBlock(Engine& e) {
  std::vector<float> block(kMaxSubtracks * kMaxSubtrackParams, 0.0f);
  for (int s = 0; s < e.SubtrackCount() && s < kMaxSubtracks; ++s) {
    for (int k = 0; k < e.SubtrackParamCount(s) && k < kMaxSubtrackParams; ++k) {
      block[static_cast<size_t>(s * kMaxSubtrackParams + k)] = e.SubtrackParams(s)[k].default_value;
    }
  }
  return block;
}

// Level in dBFS of the first 300 ms of the option at `note` (both sides).
double LevelDb(const std::string& id, const Option& option, int note) {
  harness::Recording r;
  if (option.subtrack >= 0) {
    auto kit = std::shared_ptr<Engine>(Make(id));
    kit->Init();
    auto block = std::make_shared<std::vector<float>>(DefaultSubtrackBlock(*kit));
    kit->SetSubtrackValues(block->data());
    std::vector<float> knobs = harness::DefaultKnobs(*kit);
    const int sub = option.subtrack;
    r = harness::RenderBlocks(
        [kit, block, knobs, sub](int b, float* l, float* rr, int frames) {
          if (b == 0) kit->TriggerSubtrack(sub, kVelocity);
          kit->Render(knobs.data(), l, rr, frames, 60.0f);
        },
        kBlocks);
  } else {
    harness::ModulePlay play;
    std::unique_ptr<Engine> probe(Make(id));
    for (const auto& [name, value] : option.knobs) {
      const int k = KnobIndex(*probe, name);
      EXPECT_GE(k, 0) << id << " has no knob " << name;
      play.knobs.push_back({k, value});
    }
    play.note = note;
    play.pitch = static_cast<float>(note);
    play.velocity = kVelocity;
    play.blocks = kBlocks;
    r = harness::PlayModule([&id] { return Make(id); }, play);
  }
  const double power = 0.5 * (std::pow(harness::Rms(r.left), 2.0) + std::pow(harness::Rms(r.right), 2.0));
  return 10.0 * std::log10(std::max(power, 1e-20));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Levels that fall away at the ends of the keyboard because of what the
// model is, not because of a trim: "module/OPTION@note" and the reason.
const std::map<std::string, std::string> kPhysics = {
    {"plaits/ADDITIVE@84", "most of its partials lie above half the sample rate at note 84"},
};

// Options that no output trim brings within 9 dB of their module, and why.
// An entry that starts passing fails the test, so the list only shrinks.
const std::map<std::string, std::string> kOutliers = {
    {"plaits/PARTICLES", "its limiter holds sparse impulses to one peak; a gain cannot raise the average"},
    {"braids/PLUCKED", "the strike already peaks near full scale; the 300 ms is mostly its decay"},
    {"braids/STRUCK BELL", "the strike already peaks near full scale; the 300 ms is mostly its decay"},
    {"braids/SNARE", "the strike already peaks near full scale; the 300 ms is mostly its decay"},
    {"braids/FILT NOISE", "its resonance at the top notes already reaches full scale"},
    {"tides/AD/AMPLITUDE", "one attack-decay cycle per note (4 ms at note 60) already reaching full scale"},
    {"tides/AD/PHASE", "one attack-decay cycle per note (4 ms at note 60) already reaching full scale"},
    {"tides/AD/FREQUENCY", "one attack-decay cycle per note (4 ms at note 60) already reaching full scale"},
    {"tides/AR/PHASE", "the level is the held offset of a sustained slope, which the rack's AC coupling removes"},
    {"tides/AR/FREQUENCY", "the level is the held offset of a sustained slope, which the rack's AC coupling removes"},
};

struct Failures {
  std::vector<std::string> list;
  std::map<std::string, bool> listed_failed;

  // Records a check; what fails counts unless it is listed.
  void Check(bool ok, const std::string& key, const std::string& what) {
    const bool listed = kPhysics.count(key) > 0 || kOutliers.count(key) > 0;
    if (listed) listed_failed[key] = listed_failed[key] || !ok;
    if (!ok && !listed) list.push_back(key + ": " + what);
  }
};

TEST(ModuleLevels, EveryOptionSitsWithItsModuleAndEveryModuleWithTheRack) {
  Failures failures;
  std::vector<std::pair<std::string, double>> medians;
  char line[160];
  for (const ModuleOptions& m : RackOptions()) {
    ASSERT_FALSE(m.options.empty()) << m.id;
    std::vector<double> levels;
    std::vector<std::string> rows;
    for (const Option& o : m.options) {
      const double at60 = LevelDb(m.id, o, 60);
      levels.push_back(at60);
      std::string row;
      std::snprintf(line, sizeof line, "%-9s %-22s %7.1f dBFS", m.id.c_str(), o.name.c_str(), at60);
      row = line;
      if (o.subtrack < 0) {  // kit drums ignore the note
        row += " |";
        for (int note : kOtherNotes) {
          const double drop = LevelDb(m.id, o, note) - at60;
          std::snprintf(line, sizeof line, " %d:%+5.1f", note, drop);
          row += line;
          const std::string key = m.id + "/" + o.name + "@" + std::to_string(note);
          std::snprintf(line, sizeof line, "%+.1f dB from its note-60 level", drop);
          failures.Check(drop >= -kNoteDropDb, key, line);
        }
      }
      rows.push_back(row);
    }
    const double median = Median(levels);
    medians.push_back({m.id, median});
    for (size_t i = 0; i < rows.size(); ++i) {
      const double off = levels[i] - median;
      std::printf("%s  (%+5.1f)\n", rows[i].c_str(), off);
      std::snprintf(line, sizeof line, "%.1f dBFS, %+.1f dB from the %s median %.1f", levels[i], off,
                    m.id.c_str(), median);
      failures.Check(std::fabs(off) <= kOptionSpreadDb, m.id + "/" + m.options[i].name, line);
    }
  }
  std::vector<double> values;
  for (const auto& [id, median] : medians) values.push_back(median);
  const double rack = Median(values);
  for (const auto& [id, median] : medians) {
    std::printf("%-9s median %6.1f dBFS (%+5.1f from the rack's)\n", id.c_str(), median, median - rack);
    std::snprintf(line, sizeof line, "median %.1f dBFS, %+.1f dB from the rack's %.1f", median,
                  median - rack, rack);
    failures.Check(std::fabs(median - rack) <= kModuleSpreadDb, id, line);
  }
  std::printf("rack median %.1f dBFS\n", rack);
  for (const auto* listed : {&kPhysics, &kOutliers}) {
    for (const auto& [key, why] : *listed) {
      if (!failures.listed_failed[key]) ADD_FAILURE() << key << " is listed but passes: take it off the list";
    }
  }
  for (const std::string& f : failures.list) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace fent

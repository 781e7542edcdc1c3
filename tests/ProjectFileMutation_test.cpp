// Hostile project texts: thousands of deterministic byte flips, cuts, line
// shuffles and garbage lines applied to real project texts. The reader must
// never crash, must either load or refuse with the project untouched, must
// leave every value in its range, and what it loaded must save, load and save
// again to the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/project/DemoProject.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectWriter.h"
#include "tests/support/RichProject.h"

namespace fent {
namespace {

// A 32-bit linear congruential generator with a fixed seed, so every mutated text, and any failure
// reported by iteration number, comes out the same on each run.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32, which the language defines, so the update never
    // overflows into undefined behaviour.
    state_ = state_ * 1664525u + 1013904223u;
    // The low bits of such a generator cycle with short periods, so they are dropped; results span
    // 0..16777215.
    return state_ >> 8;
  }
  // Below(0) returns 0 instead of taking a remainder by zero.
  size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }

 private:
  uint32_t state_;
};

// Empty pieces are kept, so "a\nb\n" splits into a, b and an empty last line, and empty text gives
// one empty line; the result is never empty, which keeps Mutate's Below(size) indexes inside the
// vector.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Separators go only between lines, the exact inverse of SplitLines, so a swap or an insert
// changes nothing but the lines themselves.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size()) text += '\n';
  }
  return text;
}

const char* const kKeys[] = {"name",  "bpm",     "swing",   "master",   "engine",      "param",
                             "sub",   "lfo",     "mix",     "fx_slot",  "fx",          "clouds",
                             "delay", "reverb",  "returns", "marbles",  "scale",       "image_file",
                             "track_sample", "sample_file", "image_bands", "image", "song_mode",
                             "song",  "track",   "step",    "lock",     "lane",        "llock",
                             "mod",   "modp",    "end"};
// Field values on and past range edges, non-finite and overflowing numbers, separators, path-like
// and unknown names, and an empty field.
const char* const kFields[] = {"0",    "1",     "9",       "15",   "63",   "64",   "-1",  "255",
                               "256",  "65535", "70000",   "nan",  "inf",  "-inf", "1e39",
                               "-1e39", "0.5",  "99999999999999999999999", "x", "|", "DRIVE|2",
                               "HAT DECAY|1e39", "TIME|nan", "@PITCH", "../up.png", "tkit",
                               "no-such-module-with-a-long-id", "\t", "\r", ""};

std::string Mutate(const std::string& base, Lcg& rng) {
  std::string text = base;
  // One to three mutations are stacked on the same text.
  const int count = 1 + static_cast<int>(rng.Below(3));
  for (int m = 0; m < count; ++m) {
    switch (rng.Below(8)) {
      case 0: {  // byte flips
        const char palette[] = "\n\r|-.0123456789e \t\x80\xff";
        for (int n = 1 + static_cast<int>(rng.Below(4)); n > 0 && !text.empty(); --n) {
          const size_t at = rng.Below(text.size());
          // Half the time the byte comes from the palette (sizeof - 1 leaves out its terminating
          // NUL); otherwise it is any value 1..255, with NUL left to the last case.
          text[at] = rng.Below(2) != 0 ? palette[rng.Below(sizeof palette - 1)]
                                       : static_cast<char>(1 + rng.Below(255));
        }
        break;
      }
      case 1:  // cut short
        // The new length is anywhere in 0..size, so the text may also stay whole or become empty.
        text.resize(rng.Below(text.size() + 1));
        break;
      case 2: {  // a range removed
        if (text.empty()) break;
        const size_t at = rng.Below(text.size());
        // std::string::erase stops at the end of the text, so a range running past it just cuts
        // the tail.
        text.erase(at, 1 + rng.Below(64));
        break;
      }
      case 3: {  // two lines swapped
        std::vector<std::string> lines = SplitLines(text);
        // Both indexes may be the same, which leaves the text unchanged.
        std::swap(lines[rng.Below(lines.size())], lines[rng.Below(lines.size())]);
        text = JoinLines(lines);
        break;
      }
      case 4: {  // a line repeated elsewhere
        std::vector<std::string> lines = SplitLines(text);
        const std::string line = lines[rng.Below(lines.size())];
        lines.insert(lines.begin() + static_cast<long>(rng.Below(lines.size() + 1)), line);
        text = JoinLines(lines);
        break;
      }
      case 5: {  // a garbage line of a known key
        std::string line = kKeys[rng.Below(std::size(kKeys))];
        for (int n = static_cast<int>(rng.Below(12)); n > 0; --n) {
          line += ' ';
          line += kFields[rng.Below(std::size(kFields))];
        }
        std::vector<std::string> lines = SplitLines(text);
        // The position is 1..size and never 0, so the garbage line can never displace the first
        // line.
        lines.insert(lines.begin() + static_cast<long>(1 + rng.Below(lines.size())), line);
        text = JoinLines(lines);
        break;
      }
      case 6: {  // a voice changes module part-way (installed or not)
        const char* const ids[] = {"no-such-module", "no-such-module", "tsynth", "tkit"};
        const int voices[] = {0, 2, 6};  // the voices with steps and locks in the bases
        std::vector<std::string> lines = SplitLines(text);
        // Voice 0, 2 or 6 switches to tsynth, to tkit or to an unknown id; the unknown id has two
        // of the four chances.
        const std::string line = "engine " + std::to_string(voices[rng.Below(3)]) + " " + ids[rng.Below(std::size(ids))];
        lines.insert(lines.begin() + static_cast<long>(1 + rng.Below(lines.size())), line);
        text = JoinLines(lines);
        break;
      }
      default: {  // an embedded NUL ends the text early
        // The reader receives text.c_str(), so it sees only the bytes before this NUL.
        if (!text.empty()) text[rng.Below(text.size())] = '\0';
        break;
      }
    }
  }
  return text;
}

// The first value outside its range, or "" when all are in range.
std::string FirstBadValue(const ProjectState& p) {
  auto unit = [](float x) { return std::isfinite(x) && x >= 0.0f && x <= 1.0f; };
  // A fixed-size text field is valid only if a NUL falls within its n bytes.
  auto terminated = [](const char* field, size_t n) { return strnlen(field, n) < n; };
  if (!std::isfinite(p.bpm) || p.bpm < 20.0f || p.bpm > 300.0f) return "bpm";
  if (!std::isfinite(p.swing) || p.swing < 0.5f || p.swing > 0.75f) return "swing";
  if (!unit(p.master)) return "master";
  if (!terminated(p.name, sizeof p.name) || !terminated(p.image_file, sizeof p.image_file)) {
    return "text field";
  }
  if (std::strchr(p.image_file, '/') != nullptr) return "image_file";
  for (int v = 0; v < kVoiceCount; ++v) {
    const VoiceParams& vp = p.voice[v];
    for (float x : vp.values) {
      if (!unit(x)) return "knob value";
    }
    for (const auto& row : vp.sub_values) {
      for (float x : row) {
        if (!unit(x)) return "kit value";
      }
    }
    for (const LfoRoute& r : vp.lfo) {
      if (r.source > 33 || r.sync > 1 || r.retrigger > 1 || !unit(r.rate) || !unit(r.phase)) {
        return "route";
      }
      if (!std::isfinite(r.depth) || r.depth < -1.0f || r.depth > 1.0f) return "route depth";
      // The allowed destinations are -1, 0..24, 100, 101 and 200..343; for example, 25 or 150
      // returns "route dest".
      if (r.dest < -1 || (r.dest > 24 && r.dest != 100 && r.dest != 101 && (r.dest < 200 || r.dest > 343))) {
        return "route dest";
      }
    }
    const MixerStrip& m = p.mixer[v];
    if (!unit(m.level) || !unit(m.pan) || !unit(m.send[0]) || !unit(m.send[1]) || !unit(m.send[2])) {
      return "mixer";
    }
    if (p.scale[v].root > 11 || p.scale[v].scale > 19 || p.scale[v].snap_notes > 1 ||
        p.scale[v].snap_mod > 1) {
      return "scale";
    }
    if (p.image_bands[v] < -1 || p.image_bands[v] > 9) return "image band";
    // The id must also name an installed module, so a load that keeps an unknown id fails the
    // test.
    if (!terminated(p.module_id[v], sizeof p.module_id[v]) || FindEngine(p.module_id[v]) < 0) {
      return "module id";
    }
    if (!terminated(p.track_sample[v], sizeof p.track_sample[v]) ||
        std::strchr(p.track_sample[v], '/') != nullptr || std::strchr(p.track_sample[v], '\\') != nullptr ||
        std::strcmp(p.track_sample[v], "..") == 0) {
      return "track sample";
    }
  }
  for (const FxSlotState& fx : p.fx) {
    for (float x : fx.params) {
      if (!unit(x)) return "effect knob";
    }
  }
  for (float x : p.returns) {
    if (!unit(x)) return "return";
  }
  for (float x : p.marbles) {
    if (!unit(x)) return "marbles";
  }
  for (float x : p.image) {
    if (!unit(x)) return "image knob";
  }
  for (const auto& section : p.mod_values) {
    for (float x : section) {
      if (!unit(x)) return "mod value";
    }
  }
  if (p.song_mode > 1 || p.song_loop > 1 || p.song_length < 1 || p.song_length > 64) return "song";
  for (const SongRow& row : p.song) {
    if (row.repeats < 1 || row.repeats > 16) return "song repeats";
    for (int8_t pattern : row.pattern) {
      if (pattern < -1 || pattern > 15) return "song pattern";
    }
  }
  auto step_ok = [](const Step& s) {
    if (s.note > 127 || s.velocity < 1 || s.velocity > 127 || s.probability > 100 ||
        s.ratchet < 1 || s.ratchet > 4 || s.micro < -11 || s.micro > 11) {
      return false;
    }
    // Lock values are not checked here.
    return true;  // every 16-bit lock is 0..65534 or none
  };
  // Built once through a static lambda: a Track after ResetTrack, which is what an untouched track
  // looks like.
  static const Track* const kDefaultTrack = [] {
    static Track t;
    ResetTrack(t);
    return &t;
  }();
  for (const auto& pattern : p.track) {
    for (const Track& t : pattern) {
      // Tracks equal to the default byte for byte are skipped without range checks.
      if (std::memcmp(&t, kDefaultTrack, sizeof t) == 0) continue;
      if (t.length < 1 || t.length > 64 || t.rate > 4) return "track";
      for (const Step& s : t.steps) {
        if (!step_ok(s)) return "step";
      }
      for (const auto& lane : t.lanes) {
        for (const Step& s : lane) {
          if (!step_ok(s)) return "lane step";
        }
      }
    }
  }
  return "";
}

TEST(ProjectFileMutation, HostileTextsLoadWholeOrNotAtAll) {
  auto rich = std::make_unique<ProjectState>();
  BuildRichProject(*rich);
  auto demo = std::make_unique<ProjectState>();
  BuildDemoProject(*demo);
  // Older forms too: a kit step bit mask, positional effects, source 11.
  const std::string older =
      "MIREDUNE 1\nengine 6 tkit\nstep 0 6 3 1 5 90 4 100 1 0\ndelay 0.1 0.2 0.3\n"
      "sample_file 0 a.wav\nlfo 2 0 11 0 0 0.5 0.5 0 @AMP\nimage_bands 2 2 2\nend\n";
  // Locks on steps that are off: such steps are saved for their locks only.
  const std::string lock_only =
      "FENTROLA 1\nengine 2 tsynth\nengine 6 tkit\ntrack 0 2 16 2\nstep 0 2 1 1 60 100 4 100 1 0\n"
      "lock 0 2 1 TIMBRE|100\nlock 0 2 5 TIMBRE|500\ntrack 0 6 16 2\nllock 0 6 0 5 BD TONE|700\nend\n";
  // Four bases: the rich and demo projects as saved, an older-format text, and a text with locks
  // on steps that are off.
  const std::string bases[] = {SaveProjectText(*rich), SaveProjectText(*demo), older, lock_only};

  auto p = std::make_unique<ProjectState>();
  auto q = std::make_unique<ProjectState>();
  // p starts from a real load so that last_saved, the reference for every refusal, is a genuine
  // saved text.
  ASSERT_TRUE(ReadProjectText(bases[0].c_str(), *p));
  std::string last_saved = SaveProjectText(*p);
  // With a fixed seed, the 800 texts are the same on every run.
  Lcg rng(20240611u);
  int loaded = 0, refused = 0;
  for (int iteration = 0; iteration < 800; ++iteration) {
    // Each iteration picks a base and mutates it, both choices drawn from the same generator.
    const std::string text = Mutate(bases[rng.Below(std::size(bases))], rng);
    if (!ReadProjectText(text.c_str(), *p)) {
      ++refused;
      // Refused: nothing changed, kept lines included.
      ASSERT_EQ(SaveProjectText(*p), last_saved) << "iteration " << iteration;
      continue;
    }
    ++loaded;
    const std::string bad = FirstBadValue(*p);
    // The mutated text is printed with the failure so the case can be read directly.
    ASSERT_EQ(bad, "") << "iteration " << iteration << "\n" << text;
    last_saved = SaveProjectText(*p);
    // Whatever loaded saves, loads and saves again to the same text.
    ASSERT_TRUE(ReadProjectText(last_saved.c_str(), *q));
    // A second save equal to the first shows the reader restores everything the writer emits.
    ASSERT_EQ(SaveProjectText(*q), last_saved) << "iteration " << iteration << "\n" << text;
    // q's read kept the same lines p's did, so last_saved still describes p.
  }
  // More than 550 loads and at least one refusal in 800 show the mutations are neither all
  // rejected nor all harmless.
  EXPECT_GT(loaded, 550);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace fent

// Packs the six-operator FM factory banks: reads the readable patch lists
// (one file per bank, 32 patches each) and writes the C++ source that embeds
// them as 4096-byte banks. Run it after editing a list:
//
//   cd tools/fm_banks && fent_pack_fm_banks bank1.txt bank2.txt bank3.txt
//       ../../modules/plaits/fm/SixOpFactoryBanks.cpp
//
// Patch list format (# starts a comment; operators numbered 1..6 as on the
// algorithm charts, operator 1 being the last one stored):
//
//   patch E.PIANO 1               name, up to 10 characters
//   algo 5 fb 6 sync 1            algorithm 1..32, feedback 0..7, key sync
//   lfo 34 33 0 0 sine pms 3      speed delay pitch-depth amp-depth wave
//                                 [pms n] [lsync 1]; waves: tri down up
//                                 square sine sh
//   pitchenv 99 99 99 99 50 50 50 50   rates then levels (50 = none)
//   op1 1 99 96 25 25 67 99 75 0 0 [key value]...
//       frequency (a ratio such as 1, 0.5, 3.5, or fixed as 440hz), output
//       level, four rates, four levels, then optional keys: det -7..7,
//       vel 0..7, rs 0..7 (rate scaling), ams 0..3, bp 0..99 (break point),
//       ld / rd 0..99 (left / right depth), lc / rc curves (-lin -exp +exp
//       +lin)
//   transpose 24
//
// Operators not listed are silent. Every patch must have a carrier that
// sounds; the packer refuses a list otherwise.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/plaits/fm/Dx7Patch.h"
#include "modules/plaits/fm/FmAlgorithms.h"

using fent::plaits::Dx7Patch;

namespace {

struct Bank {
  std::vector<Dx7Patch> patches;
};

bool Fail(const std::string& file, int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, message.c_str());
  return false;
}

// A frequency ratio as coarse (0 = 0.5) and fine (1 + fine / 100 times).
void SetRatio(Dx7Patch::Operator& op, double ratio) {
  double best_error = 1e9;
  for (int coarse = 0; coarse < 32; ++coarse) {
    const double base = coarse == 0 ? 0.5 : coarse;
    const int fine = static_cast<int>(std::lround((ratio / base - 1.0) * 100.0));
    if (fine < 0 || fine > 99) continue;
    const double error = std::fabs(base * (1.0 + fine / 100.0) - ratio);
    if (error < best_error - 1e-9) {
      best_error = error;
      op.coarse = static_cast<uint8_t>(coarse);
      op.fine = static_cast<uint8_t>(fine);
    }
  }
  op.mode = 0;
}

void SetFixed(Dx7Patch::Operator& op, double hz) {
  // The coarse value is the decade and fine is hundredths of the remaining log10. For 440hz, log10
  // is 2.6435, giving coarse 2 and fine 64. Inputs below 1 Hz count as 1 Hz, giving 0 and 0. From
  // 10000 Hz up, coarse is held at 3 and fine is capped at 99.
  const double x = std::log10(std::max(hz, 1.0));
  int coarse = std::min(static_cast<int>(x), 3);
  int fine = static_cast<int>(std::lround((x - coarse) * 100.0));
  if (fine > 99) fine = 99;
  op.mode = 1;
  op.coarse = static_cast<uint8_t>(coarse);
  op.fine = static_cast<uint8_t>(fine);
}

int Curve(const std::string& s) {
  if (s == "-lin") return 0;
  if (s == "-exp") return 1;
  if (s == "+exp") return 2;
  if (s == "+lin") return 3;
  // Any other text is read as a number, so "2" works; unknown words give 0.
  return std::atoi(s.c_str());
}

int Wave(const std::string& s) {
  static const char* const kNames[] = {"tri", "down", "up", "square", "sine", "sh"};
  for (int i = 0; i < 6; ++i) {
    if (s == kNames[i]) return i;
  }
  // As with curves, a number is taken as it stands; an unknown name gives 0.
  return std::atoi(s.c_str());
}

// True when some carrier of the patch can be heard.
bool Sounds(const Dx7Patch& p) {
  // The index runs over the stored order, so i = 5 is operator 1. An operator whose opcode has any
  // bit of kFmDestinationMask set is skipped, and only the rest count as carriers. A carrier
  // counts as heard when its output level is at least 50 and one of its first three envelope
  // levels is above 50.
  for (int i = 0; i < 6; ++i) {
    const uint8_t opcode = fent::plaits::FmAlgorithmOpcode(p.algorithm, i);
    if ((opcode & fent::plaits::kFmDestinationMask) != 0) continue;
    const auto& op = p.op[i];
    if (op.output_level >= 50 && (op.level[0] > 50 || op.level[1] > 50 || op.level[2] > 50)) {
      return true;
    }
  }
  return false;
}

bool ReadBank(const std::string& file, Bank* bank) {
  std::ifstream in(file);
  if (!in) return Fail(file, 0, "cannot read");
  std::string line;
  int number = 0;
  Dx7Patch* p = nullptr;
  while (std::getline(in, line)) {
    ++number;
    // Text from '#' on is dropped before splitting, and a line left without words is skipped.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    if (key == "patch") {
      std::string name;
      std::getline(words, name);
      // Only leading spaces are trimmed; trailing spaces stay in the name and count toward the 10
      // characters.
      name.erase(0, name.find_first_not_of(' '));
      if (name.empty() || name.size() > 10) return Fail(file, number, "name of 1..10 characters");
      bank->patches.push_back(fent::plaits::Dx7InitPatch());
      // p is taken afresh after each push_back, because growing the vector may move the patches
      // already stored.
      p = &bank->patches.back();
      // Only the name's own bytes are copied. The rest of the 10-byte field keeps what
      // Dx7InitPatch set, so the name is not necessarily null-terminated.
      std::memcpy(p->name, name.data(), name.size());
      continue;
    }
    if (p == nullptr) return Fail(file, number, "a patch line comes first");
    if (key == "algo") {
      std::string k;
      int value;
      int algorithm;
      words >> algorithm;
      if (algorithm < 1 || algorithm > 32) return Fail(file, number, "algorithm 1..32");
      // The list uses 1-based numbers, as on the charts, and the patch stores them 0-based: "algo
      // 5" stores 4.
      p->algorithm = static_cast<uint8_t>(algorithm - 1);
      // Optional key/value pairs follow; reading stops at the first pair that does not parse, and
      // an unrecognised key rejects the file.
      while (words >> k >> value) {
        if (k == "fb") {
          p->feedback = static_cast<uint8_t>(value);
        } else if (k == "sync") {
          p->reset_phase = static_cast<uint8_t>(value);
        } else {
          return Fail(file, number, "unknown key " + k);
        }
      }
    } else if (key == "lfo") {
      int speed, delay, pmd, amd;
      std::string wave;
      if (!(words >> speed >> delay >> pmd >> amd >> wave)) return Fail(file, number, "lfo");
      p->lfo.rate = static_cast<uint8_t>(speed);
      p->lfo.delay = static_cast<uint8_t>(delay);
      p->lfo.pitch_mod_depth = static_cast<uint8_t>(pmd);
      p->lfo.amp_mod_depth = static_cast<uint8_t>(amd);
      p->lfo.waveform = static_cast<uint8_t>(Wave(wave));
      std::string k;
      int value;
      while (words >> k >> value) {
        if (k == "pms") {
          p->lfo.pitch_mod_sensitivity = static_cast<uint8_t>(value);
        } else if (k == "lsync") {
          p->lfo.reset_phase = static_cast<uint8_t>(value);
        } else {
          return Fail(file, number, "unknown key " + k);
        }
      }
    } else if (key == "pitchenv") {
      int v[8];
      for (int& x : v) {
        // The first four numbers are rates and the last four are levels, matching the pitchenv
        // line format.
        if (!(words >> x)) return Fail(file, number, "pitchenv takes 8 numbers");
      }
      for (int k = 0; k < 4; ++k) {
        p->pitch_envelope.rate[k] = static_cast<uint8_t>(v[k]);
        p->pitch_envelope.level[k] = static_cast<uint8_t>(v[4 + k]);
      }
    } else if (key == "transpose") {
      int t;
      words >> t;
      p->transpose = static_cast<uint8_t>(t);
    } else if (key.size() == 3 && key[0] == 'o' && key[1] == 'p' && key[2] >= '1' &&
               key[2] <= '6') {
      // Operators are stored in reverse: op1 goes to slot 5 and op6 to slot 0.
      Dx7Patch::Operator& op = p->op[6 - (key[2] - '0')];
      std::string frequency;
      int level;
      int v[8];
      if (!(words >> frequency >> level)) return Fail(file, number, "operator frequency, level");
      for (int& x : v) {
        if (!(words >> x)) return Fail(file, number, "operator takes 4 rates and 4 levels");
      }
      // A value ending in "hz" is a fixed frequency. atof reads the leading number, so "440hz"
      // gives 440; any other value is a ratio.
      if (frequency.size() > 2 && frequency.substr(frequency.size() - 2) == "hz") {
        SetFixed(op, std::atof(frequency.c_str()));
      } else {
        SetRatio(op, std::atof(frequency.c_str()));
      }
      op.output_level = static_cast<uint8_t>(level);
      for (int k = 0; k < 4; ++k) {
        op.rate[k] = static_cast<uint8_t>(v[k]);
        op.level[k] = static_cast<uint8_t>(v[4 + k]);
      }
      std::string k, value;
      // Values are read as text so that lc and rc can take curve names; the numeric keys go
      // through atoi.
      while (words >> k >> value) {
        const int n = std::atoi(value.c_str());
        if (k == "det") {
          // Detune is stored with an offset of 7, so det -7 becomes 0 and det 7 becomes 14.
          op.detune = static_cast<uint8_t>(7 + n);
        } else if (k == "vel") {
          op.velocity_sensitivity = static_cast<uint8_t>(n);
        } else if (k == "rs") {
          op.rate_scaling = static_cast<uint8_t>(n);
        } else if (k == "ams") {
          op.amp_mod_sensitivity = static_cast<uint8_t>(n);
        } else if (k == "bp") {
          op.break_point = static_cast<uint8_t>(n);
        } else if (k == "ld") {
          op.left_depth = static_cast<uint8_t>(n);
        } else if (k == "rd") {
          op.right_depth = static_cast<uint8_t>(n);
        } else if (k == "lc") {
          op.left_curve = static_cast<uint8_t>(Curve(value));
        } else if (k == "rc") {
          op.right_curve = static_cast<uint8_t>(Curve(value));
        } else {
          return Fail(file, number, "unknown operator key " + k);
        }
      }
    } else {
      return Fail(file, number, "unknown line " + key);
    }
  }
  // The count is checked only after the whole file is read, so the error points at the last line
  // read.
  if (bank->patches.size() != 32) {
    return Fail(file, number, "a bank holds 32 patches, not " +
                                  std::to_string(bank->patches.size()));
  }
  for (const Dx7Patch& patch : bank->patches) {
    if (!Sounds(patch)) {
      return Fail(file, 0, "patch " + std::string(patch.name, 10) + " has no carrier that sounds");
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s bank1.txt bank2.txt bank3.txt out.cpp\n", argv[0]);
    return 2;
  }
  std::string source =
      "// Made by tools/PackFmBanks.cpp from tools/fm_banks/bank1.txt .. bank3.txt;\n"
      "// edit those lists and run the packer rather than changing these bytes.\n"
      "#include \"modules/plaits/fm/SixOpFactoryBanks.h\"\n\n"
      "namespace fent::plaits {\n\n"
      "const uint8_t kSixOpFactoryBanks[kSixOpFactoryBankCount][kDx7PatchBankSize] = {\n";
  // Banks are read in argument order. A bank that fails returns 1 before the output file is
  // opened, so an existing output file is left untouched.
  for (int b = 0; b < 3; ++b) {
    Bank bank;
    if (!ReadBank(argv[1 + b], &bank)) return 1;
    source += "    {\n";
    for (const Dx7Patch& patch : bank.patches) {
      // Each patch packs to 128 bytes, so 32 patches fill the 4096 bytes of a bank.
      uint8_t packed[128];
      fent::plaits::Dx7PatchPack(patch, packed);
      source += "        // " + std::string(patch.name, 10) + "\n";
      // Each patch is written as 8 rows of 16 hex bytes under a comment carrying its name.
      for (int row = 0; row < 8; ++row) {
        source += "        ";
        for (int i = 0; i < 16; ++i) {
          char hex[8];
          std::snprintf(hex, sizeof(hex), "0x%02X,", packed[row * 16 + i]);
          source += hex;
          if (i < 15) source += ' ';
        }
        source += '\n';
      }
    }
    source += "    },\n";
  }
  source += "};\n\n}  // namespace fent::plaits\n";
  // Binary mode writes the '\n' line ends exactly as they were built.
  FILE* f = std::fopen(argv[4], "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 1;
  }
  std::fwrite(source.data(), 1, source.size(), f);
  std::fclose(f);
  return 0;
}

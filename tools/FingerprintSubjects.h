// What the pinned-sound tables cover: every built-in module (the sample
// player with a fixed sample of its own) and every effect, each with the
// text file that holds its expected fingerprints. The tool that writes the
// files and the test that checks them share this list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/module/Engine.h"
#include "tests/support/FingerprintCases.h"

namespace fent {

struct FingerprintSubject {
  std::string name;   // "plaits", ..., "effects"
  std::string table;  // the file, relative to the source folder
  // Every row of the table: its name and how to measure it now.
  std::vector<harness::FingerprintCase> cases;
  std::function<harness::SoundFingerprint(const harness::FingerprintCase&)> measure;
};

std::vector<FingerprintSubject> FingerprintSubjects();

}  // namespace fent

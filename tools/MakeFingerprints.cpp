// Writes the pinned-sound tables: plays every case of every module and
// effect and prints its fingerprint into the subject's table file. Renewing
// a table is a deliberate step: run this after a change meant to alter a
// sound, look at the rows that moved (git diff), and say so in the commit.
//
//   fent_make_fingerprints SOURCE_DIR [SUBJECT...]   (no subject: all)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/FingerprintSubjects.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SOURCE_DIR [SUBJECT...]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  std::vector<std::string> wanted(argv + 2, argv + argc);
  int written = 0;
  for (const fent::FingerprintSubject& subject : fent::FingerprintSubjects()) {
    bool chosen = wanted.empty();
    for (const std::string& w : wanted) chosen = chosen || w == subject.name;
    if (!chosen) continue;
    std::vector<fent::harness::FingerprintRow> rows;
    for (const fent::harness::FingerprintCase& c : subject.cases) {
      rows.push_back({c.name, subject.measure(c)});
    }
    const std::string heading =
        "Pinned sound of " + subject.name +
        ": one row per take, written by fent_make_fingerprints.\n"
        "Figures: RMS and peak in dBFS, spectral centroid and fundamental in Hz\n"
        "(0: unpitched), side/mid width, seconds to fall 20 dB (-1: never), and\n"
        "energy in eight octave bands relative to the whole, in dB.";
    const std::string path = root + "/" + subject.table;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << fent::harness::FormatFingerprintTable(rows, heading);
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu rows -> %s\n", subject.name.c_str(), rows.size(), path.c_str());
    ++written;
  }
  return written > 0 ? 0 : 1;
}

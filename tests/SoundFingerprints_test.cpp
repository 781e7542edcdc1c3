// Every module option and every effect setting sounds as its table says:
// level, peak, brightness, pitch, width, decay and spectral envelope within
// their tolerances. A failing row names the take and each figure that moved.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/FingerprintSubjects.h"

namespace fent {
namespace {

class SoundFingerprints : public ::testing::TestWithParam<std::string> {};

const FingerprintSubject* FindSubject(const std::vector<FingerprintSubject>& all,
                                      const std::string& name) {
  for (const FingerprintSubject& s : all) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

TEST_P(SoundFingerprints, EveryTakeMatchesItsPinnedFigures) {
  const std::vector<FingerprintSubject> all = FingerprintSubjects();
  const FingerprintSubject* subject = FindSubject(all, GetParam());
  ASSERT_NE(subject, nullptr);
  std::string error;
  const auto table =
      harness::ReadFingerprintTable(std::string(FENT_SOURCE_DIR) + "/" + subject->table, &error);
  ASSERT_TRUE(table.has_value()) << error;
  std::map<std::string, harness::SoundFingerprint> expected;
  for (const harness::FingerprintRow& row : *table) expected[row.name] = row.print;

  // The table and the cases list the same takes.
  EXPECT_EQ(table->size(), subject->cases.size())
      << subject->table << " is out of date: renew it with fent_make_fingerprints";
  for (const harness::FingerprintCase& c : subject->cases) {
    const auto row = expected.find(c.name);
    if (row == expected.end()) {
      ADD_FAILURE() << subject->name << " \"" << c.name << "\": no row in " << subject->table;
      continue;
    }
    for (const std::string& moved : harness::CompareFingerprints(row->second, subject->measure(c))) {
      ADD_FAILURE() << subject->name << " \"" << c.name << "\": " << moved;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, SoundFingerprints,
                         ::testing::Values("plaits", "braids", "rings", "elements", "tides",
                                           "warps", "peaks", "stages", "sampler", "effects"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace fent

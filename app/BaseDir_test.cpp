/*
 * Checks ChooseBaseDir against a table of home-variable and program-folder pairs; on a failure
 * each row streams its two inputs, with null shown as "(null)", so the row can be told apart.
 */
#include "app/BaseDir.h"

#include <gtest/gtest.h>

namespace fent {
namespace {

TEST(BaseDir, Table) {
  struct Case { const char* home; const char* folder; const char* want; };
  // The "/" row and the null-folder row both strip down to nothing, so both fall back to ".".
  const Case cases[] = {
      {"/data/fent/", "/opt/x/", "/data/fent/"},  // FENTROLA_HOME used unchanged
      {nullptr, "/opt/fentrola/", "/opt/fentrola"},
      {nullptr, "/opt/fentrola\\/", "/opt/fentrola"},
      {nullptr, "/", "."},
      {nullptr, nullptr, "."},
      {"", "/opt/fentrola/", "/opt/fentrola"},  // empty counts as not set
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseBaseDir(c.home, c.folder), c.want)
        << (c.home ? c.home : "(null)") << " " << (c.folder ? c.folder : "(null)");
}

}  // namespace
}  // namespace fent

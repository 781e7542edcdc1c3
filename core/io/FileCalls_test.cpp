// The seam under the file calls: a fault fails one call and nothing else, a
// cut stops every call from it on, and only the arming thread is counted.
#include "core/io/FileCalls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "core/io/FileUtil.h"

namespace fent {
namespace {

namespace fs = std::filesystem;

class FileCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fent_calls_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    FileFaults::Disarm();
    fs::remove_all(dir_);
  }
  std::string Read(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);
    return text;
  }
  std::string dir_;
};

TEST_F(FileCallsTest, AFaultFailsItsCallAndACutEveryCallAfter) {
  const std::string path = dir_ + "/a.txt";
  ASSERT_TRUE(WriteFileAtomic(path, "old"));

  FileFaults::Arm({});
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  const std::vector<FileFaults::Call> calls = FileFaults::Calls();
  ASSERT_EQ(calls.size(), 8u);  // open, write, fsync, close, rename, and the folder's open, fsync, close
  EXPECT_EQ(calls[0].what, "open");
  EXPECT_EQ(calls[0].path, path + ".tmp");
  EXPECT_EQ(calls[4].what, "rename");
  EXPECT_EQ(calls[4].to, path);

  // The rename fails: the old file stands, the temporary one is removed.
  FileFaults::Arm({{5, EIO}});
  int error = 0;
  EXPECT_FALSE(WriteFileAtomic(path, "new", &error));
  EXPECT_EQ(error, EIO);
  FileFaults::Disarm();
  EXPECT_EQ(Read(path), "old");
  EXPECT_FALSE(PathOccupied(path + ".tmp"));

  // A cut at the rename: the temporary file stays as the cut left it, and
  // the unlink after the failure never reaches the card.
  FileFaults::Arm({{5, FileFaults::kCut}});
  EXPECT_FALSE(WriteFileAtomic(path, "new"));
  EXPECT_TRUE(FileFaults::CutFell());
  FileFaults::Disarm();
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(Read(path + ".tmp"), "new");

  // Unarmed, the calls are the plain ones again.
  EXPECT_TRUE(WriteFileAtomic(path, "after"));
  EXPECT_EQ(Read(path), "after");
}

TEST_F(FileCallsTest, OnlyTheArmingThreadIsCounted) {
  FileFaults::Arm({{1, FileFaults::kCut}});
  bool other_wrote = false;
  std::thread other([&] { other_wrote = WriteFileAtomic(dir_ + "/other.txt", "other"); });
  other.join();
  EXPECT_TRUE(other_wrote);
  EXPECT_TRUE(FileFaults::Calls().empty());
  EXPECT_FALSE(WriteFileAtomic(dir_ + "/mine.txt", "mine"));
  FileFaults::Disarm();
  EXPECT_EQ(Read(dir_ + "/other.txt"), "other");
  EXPECT_FALSE(PathOccupied(dir_ + "/mine.txt.tmp"));
}

}  // namespace
}  // namespace fent

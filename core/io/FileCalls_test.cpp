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

// Armed for the arming thread, another thread's calls pass uncounted;
// armed for every thread, they are counted and faulted like its own, and a
// slow call is still made.
TEST_F(FileCallsTest, OnlyTheArmingThreadIsCountedUnlessEveryThreadIs) {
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

  FileFaults::Arm({{2, EIO}, {FileFaults::kEvery, FileFaults::kSlow, "open", 1}}, "",
                  FileFaults::Counted::kEveryThread);
  int error = 0;
  std::thread faulted([&] { WriteFileAtomic(dir_ + "/faulted.txt", "faulted", &error); });
  faulted.join();
  FileFaults::Disarm();
  EXPECT_EQ(error, EIO) << "the other thread's write, call 2, failed";
  ASSERT_GE(FileFaults::Calls().size(), 2u);
  EXPECT_EQ(FileFaults::Calls()[0].what, "open") << "made, though slowly";
  EXPECT_EQ(FileFaults::Calls()[1].what, "write");
  EXPECT_FALSE(PathOccupied(dir_ + "/faulted.txt"));
}

// A folder's fsync that fails is a failure with its cause; one the file
// system does not offer is no failure (there is nothing more to do).
TEST_F(FileCallsTest, AFolderSyncSaysItsErrorUnlessTheCallIsNotOffered) {
  const std::string path = dir_ + "/a.txt";
  struct Case {
    int error;
    bool done;
  };
  for (const Case c : {Case{EIO, false}, Case{EROFS, false}, Case{EINVAL, true}, Case{ENOTSUP, true},
                       Case{ENOSYS, true}}) {
    SCOPED_TRACE(c.error);
    FileFaults::Arm({{2, c.error}});  // the folder's open, then its fsync
    int error = -1;
    EXPECT_EQ(SyncFolderOf(path, &error), c.done);
    EXPECT_EQ(error, c.done ? 0 : c.error);
    FileFaults::Disarm();
    ASSERT_EQ(FileFaults::Calls().size(), 3u);
    EXPECT_EQ(FileFaults::Calls()[1].what, "fsync");
  }
  FileFaults::Arm({{1, EACCES}});
  int error = 0;
  EXPECT_FALSE(SyncFolder(dir_, &error));
  EXPECT_EQ(error, EACCES);
}

// Each folder made is synced into its parent before the next is made in
// it; a sync that fails fails the call and takes the folders made away, so
// that the next call makes them anew and syncs them.
TEST_F(FileCallsTest, AFolderMadeIsSyncedIntoItsParent) {
  const std::string folder = dir_ + "/a/b";
  FileFaults::Arm({});
  ASSERT_TRUE(CreateDirectories(folder));
  FileFaults::Disarm();
  std::vector<std::string> seen;
  for (const FileFaults::Call& c : FileFaults::Calls()) seen.push_back(c.what + " " + c.path);
  const std::vector<std::string> wanted = {"mkdir " + dir_ + "/a", "open " + dir_, "fsync",
                                           "close", "mkdir " + folder, "open " + dir_ + "/a", "fsync", "close"};
  ASSERT_EQ(seen.size(), wanted.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].substr(0, seen[i].find(' ')), wanted[i].substr(0, wanted[i].find(' '))) << i;
  }
  EXPECT_EQ(seen[0], wanted[0]);
  EXPECT_EQ(seen[1], wanted[1]);
  EXPECT_EQ(seen[4], wanted[4]);
  EXPECT_EQ(seen[5], wanted[5]);
  fs::remove_all(dir_ + "/a");

  for (const int call : {3, 7}) {  // the fsync of dir_, then of a
    SCOPED_TRACE(call);
    FileFaults::Arm({{call, EIO}});
    int error = 0;
    EXPECT_FALSE(CreateDirectories(folder, &error));
    EXPECT_EQ(error, EIO);
    FileFaults::Disarm();
    EXPECT_FALSE(PathOccupied(dir_ + "/a"));
  }
  EXPECT_TRUE(CreateDirectories(folder));
}

}  // namespace
}  // namespace fent

// The states a power cut may leave of a small card, from the record the
// file calls seam keeps: names and bytes not yet durable lost each alone
// and all together, never what an fsync made durable.
#include "core/io/CrashRecord.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "core/io/FileCalls.h"
#include "core/io/FileUtil.h"

namespace fent {
namespace {

namespace fs = std::filesystem;

class CrashRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fent_crash_XXXXXX";
    dir_ = mkdtemp(pattern);
    card_ = dir_ + "/card";
    fs::create_directory(card_);
  }
  void TearDown() override {
    FileFaults::Disarm();
    fs::remove_all(dir_);
  }

  // Each state as "name=bytes name/ ..." in path order.
  static std::set<std::string> Shown(const std::vector<CrashState>& states) {
    std::set<std::string> shown;
    for (const CrashState& s : states) {
      std::string text;
      for (const CrashState::Entry& e : s.entries) {
        text += (text.empty() ? "" : " ") + e.path + (e.kind == 'd' ? "/" : "=" + e.content);
      }
      shown.insert(text);
    }
    return shown;
  }

  std::set<std::string> StatesAfter(const std::vector<FileFaults::Fault>& plan, void (*run)(const std::string&)) {
    FileFaults::Arm(plan, card_);
    run(card_);
    FileFaults::Disarm();
    return Shown(CrashStates());
  }

  std::string dir_;
  std::string card_;
};

void WriteNew(const std::string& path, const char* bytes, bool sync) {
  const int fd = filecalls::Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(filecalls::Write(fd, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
  if (sync) {
    ASSERT_EQ(filecalls::Fsync(fd), 0);
  }
  filecalls::Close(fd);
}

TEST_F(CrashRecordTest, AFileNeverSyncedMayLoseItsBytesOrItsName) {
  EXPECT_EQ(StatesAfter({}, [](const std::string& card) { WriteNew(card + "/a", "abc", false); }),
            (std::set<std::string>{"a=abc", "a=", ""}));
  // Its bytes synced, not its folder: whole or not there.
  EXPECT_EQ(StatesAfter({}, [](const std::string& card) { WriteNew(card + "/b", "abc", true); }),
            (std::set<std::string>{"a=abc b=abc", "a=abc"}));
  // And its folder: nothing can be lost.
  EXPECT_EQ(StatesAfter({}, [](const std::string& card) { ASSERT_TRUE(SyncFolder(card)); }),
            (std::set<std::string>{"a=abc b=abc"}));
}

TEST_F(CrashRecordTest, AReplacementIsDurableOnlyOnceItsFolderIsSynced) {
  ASSERT_TRUE(WriteFileAtomic(card_ + "/a", "old"));
  // The whole write: every step durable.
  EXPECT_EQ(StatesAfter({}, [](const std::string& card) { ASSERT_TRUE(WriteFileAtomic(card + "/a", "new")); }),
            (std::set<std::string>{"a=new"}));
  // Cut at the folder's fsync (after open, write, fsync, close, rename and
  // the folder's open): the rename, and the temporary file's name, may be
  // lost.
  EXPECT_EQ(StatesAfter({{7, FileFaults::kCut}},
                        [](const std::string& card) { WriteFileAtomic(card + "/a", "newer"); }),
            (std::set<std::string>{"a=newer", "a=new a.tmp=newer", "a=new"}));
}

// A file set aside before the name of the new one is durable: the rename
// alone may be kept, and then neither stands under the file's name.
TEST_F(CrashRecordTest, EachChangeOfNamesMayBeKeptAlone) {
  ASSERT_TRUE(WriteFileAtomic(card_ + "/a", "old"));
  const auto run = [](const std::string& card) {
    WriteNew(card + "/a.tmp", "new", true);
    ASSERT_EQ(filecalls::Rename((card + "/a").c_str(), (card + "/a.bad").c_str()), 0);
  };
  EXPECT_EQ(StatesAfter({}, run), (std::set<std::string>{"a.bad=old a.tmp=new", "a=old", "a=old a.tmp=new", "a.bad=old"}));
  // Put back and synced: nothing left to lose.
  FileFaults::Arm({}, card_);
  ASSERT_TRUE(PutInPlace(card_ + "/a.bad", card_ + "/a"));
  FileFaults::Disarm();
  EXPECT_EQ(Shown(CrashStates()), (std::set<std::string>{"a=old a.tmp=new"}));
}

// A writer through C stdio: its bytes are seen at its fsync (or fdatasync:
// the same for the data) and at the cut, its name where the card differs
// from the record. A header rewritten in place after the sync is as much at
// risk as the bytes appended.
TEST_F(CrashRecordTest, AStdioWriterIsCoveredThroughItsFsync) {
  for (const bool data_only : {false, true}) {
    SCOPED_TRACE(data_only ? "fdatasync" : "fsync");
    fs::remove(card_ + "/take.wav");
    FileFaults::Arm({}, card_);
    std::FILE* f = std::fopen((card_ + "/take.wav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("head", f);
    std::fflush(f);
    ASSERT_EQ(data_only ? filecalls::Fdatasync(fileno(f)) : filecalls::Fsync(fileno(f)), 0);
    std::fputs("tail", f);
    std::fflush(f);
    ASSERT_EQ(filecalls::Pwrite(fileno(f), "H", 1, 0), 1);
    std::fclose(f);
    FileFaults::Disarm();
    EXPECT_EQ(Shown(CrashStates()), (std::set<std::string>{"take.wav=Headtail", "take.wav=head", ""}));
  }
}

// A folder made is durable in its parent only once the parent is synced:
// what is in it goes with it. A state laid on a card is that state.
TEST_F(CrashRecordTest, AFolderMadeGoesWithWhatItHolds) {
  const auto run = [](const std::string& card) {
    ASSERT_EQ(filecalls::Mkdir((card + "/p").c_str(), 0777), 0);
    ASSERT_TRUE(WriteFileAtomic(card + "/p/s", "song"));
  };
  EXPECT_EQ(StatesAfter({}, run), (std::set<std::string>{"p/ p/s=song", ""}));
  FileFaults::Arm({}, card_);
  ASSERT_TRUE(CreateDirectories(card_ + "/q/r"));
  ASSERT_TRUE(WriteFileAtomic(card_ + "/q/r/s", "song"));
  FileFaults::Disarm();
  const std::vector<CrashState> states = CrashStates();
  ASSERT_EQ(states.size(), 1u);
  const std::string laid = dir_ + "/laid";
  ASSERT_TRUE(LayCrashState(states[0], laid));
  std::string text;
  EXPECT_TRUE(ReadWholeFile(laid + "/q/r/s", text));
  EXPECT_EQ(text, "song");
  EXPECT_TRUE(fs::is_directory(laid + "/p"));
  EXPECT_EQ(states[0].lost, "nothing");
}

}  // namespace
}  // namespace fent

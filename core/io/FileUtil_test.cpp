#include "core/io/FileUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/WavTestFixture.h"
#include "tests/support/SmallCard.h"

namespace fent {
namespace {
namespace fs = std::filesystem;

// A fresh temporary folder per test, removed afterwards.
class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fent-fileutil-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Get(const std::string& name) const {
    std::string s;
    EXPECT_TRUE(ReadWholeFile(Path(name), s)) << name;
    return s;
  }
  fs::path dir_;
};

TEST_F(FileUtilTest, CreateDirectories) {
  EXPECT_TRUE(CreateDirectories(dir_.string())) << "an existing folder";
  EXPECT_TRUE(CreateDirectories(Path("a/b/c")));
  EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
  int error = -1;
  EXPECT_TRUE(CreateDirectories(Path("a/b/c"), &error));
  EXPECT_EQ(error, 0);
  // A failure says why, in the words a failed write would use. A file
  // where a folder belongs is a folder blocked (ENOTDIR), never "that name
  // is taken" (EEXIST), which the exit reads as no free .bad name.
  Put("file", "x");
  for (const char* blocked : {"file", "file/below"}) {
    error = 0;
    EXPECT_FALSE(CreateDirectories(Path(blocked), &error)) << blocked;
    EXPECT_EQ(error, ENOTDIR) << blocked << ": " << std::strerror(error);
    EXPECT_STREQ(WriteFailureWords(error), "FOLDER MISSING OR BLOCKED") << blocked;
  }
  EXPECT_FALSE(CreateDirectories(""));
}

TEST_F(FileUtilTest, FileExists) {
  Put("file", "x");
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  fs::create_symlink(Path("file"), Path("link"));
  EXPECT_TRUE(FileExists(dir_.string()));
  EXPECT_TRUE(FileExists(Path("file")));
  EXPECT_TRUE(FileExists(Path("link")));
  EXPECT_FALSE(FileExists(Path("dangling")));
  EXPECT_FALSE(FileExists(Path("nowhere")));
  EXPECT_FALSE(FileExists(""));
}

TEST_F(FileUtilTest, ReadWholeFile) {
  Put("empty", "");
  std::string out = "old";
  EXPECT_TRUE(ReadWholeFile(Path("empty"), out));
  EXPECT_EQ(out, "");

  std::string big(20000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
  Put("big", big);
  EXPECT_TRUE(ReadWholeFile(Path("big"), out));
  EXPECT_EQ(out, big) << "three chunks, binary bytes intact";

  out = "kept";
  EXPECT_FALSE(ReadWholeFile(Path("missing"), out));
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(ReadWholeFile(dir_.string(), out));
  EXPECT_EQ(out, "kept");
}

// Only regular files of a sane size are read; anything else is refused at
// once, without blocking and without reading a byte.
TEST_F(FileUtilTest, OnlyBoundedRegularFilesAreRead) {
  Put("ten", "0123456789");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero").c_str()), 0);
  ASSERT_EQ(symlink(Path("ten").c_str(), Path("link").c_str()), 0);
  const struct {
    const char* name;
    int64_t limit;
    const char* why;  // "" when the file is read
  } cases[] = {
      {"ten", 10, ""},
      {"link", 10, ""},
      {"ten", 9, "too large"},
      {"fifo", 1 << 20, "not a regular file"},
      {"zero", 1 << 20, "not a regular file"},
      {"", 1 << 20, "not a regular file"},  // the folder itself
      {"missing", 1 << 20, "can't open"},
  };
  for (const auto& c : cases) {
    std::string out = "kept";
    std::string why = "untouched";
    const bool read = ReadWholeFile(Path(c.name), out, c.limit, &why);
    EXPECT_EQ(read, c.why[0] == '\0') << c.name;
    EXPECT_EQ(out, read ? "0123456789" : "kept") << c.name;
    if (!read) {
      EXPECT_EQ(why, c.why) << c.name;
    }

    int64_t size = -1;
    UniqueFile f = OpenRegularFile(Path(c.name), c.limit, &size, nullptr);
    EXPECT_EQ(f != nullptr, read) << c.name;
    if (f) {
      EXPECT_EQ(size, 10) << c.name;
    }
  }
  // The default limit holds every real project and refuses far larger files.
  Put("huge", "");
  ASSERT_EQ(truncate(Path("huge").c_str(), kMaxTextFileBytes + 1), 0);
  std::string out, why;
  EXPECT_FALSE(ReadWholeFile(Path("huge"), out, kMaxTextFileBytes, &why));
  EXPECT_EQ(why, "too large");
  EXPECT_GE(kMaxTextFileBytes, 8 * 1024 * 1024);
}

TEST_F(FileUtilTest, WriteFileAtomicReplacesWhole) {
  const std::string target = Path("settings.cfg");
  EXPECT_TRUE(WriteFileAtomic(target, "first version, rather long\n"));
  EXPECT_EQ(Get("settings.cfg"), "first version, rather long\n");
  EXPECT_TRUE(WriteFileAtomic(target, "second\n"));
  EXPECT_EQ(Get("settings.cfg"), "second\n");
  EXPECT_TRUE(WriteFileAtomic(target, ""));
  EXPECT_EQ(Get("settings.cfg"), "");
  EXPECT_FALSE(FileExists(target + ".tmp"));
}

// Every way a save can fail leaves the previous file as it was. Tests run as
// root in CI, where permissions do not stop a write, so the failures are
// forced in ways that hold for root too.
TEST_F(FileUtilTest, FailedWriteKeepsTheOldFile) {
  const std::string target = Path("P01.mrd");
  const std::string old = "FENTROLA 1\nend\n";

  // The temporary file cannot be created: its name is taken by a folder.
  Put("P01.mrd", old);
  fs::create_directory(target + ".tmp");
  EXPECT_FALSE(WriteFileAtomic(target, "new"));
  EXPECT_EQ(Get("P01.mrd"), old);
  EXPECT_TRUE(fs::is_directory(target + ".tmp"));
  fs::remove(target + ".tmp");

  // The write itself fails (a full card: files may not grow past 1000 bytes).
  {
    wavtest::FileSizeLimit limit(1000);
    EXPECT_FALSE(WriteFileAtomic(target, std::string(100000, 'n')));
  }
  EXPECT_EQ(Get("P01.mrd"), old);
  EXPECT_FALSE(PathOccupied(target + ".tmp")) << "temporary removed";

  // The rename fails (the target is a folder): no remove-and-retry, which
  // would have deleted the empty folder and put the file in its place.
  fs::create_directory(Path("slot"));
  EXPECT_FALSE(WriteFileAtomic(Path("slot"), "new"));
  EXPECT_TRUE(fs::is_directory(Path("slot")));
  EXPECT_FALSE(FileExists(Path("slot.tmp")));

  // The folder of the path is a regular file.
  EXPECT_FALSE(WriteFileAtomic(Path("P01.mrd/inner"), "new"));
  EXPECT_EQ(Get("P01.mrd"), old);

  // A read-only folder, where permissions apply (not as root).
  if (geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteFileAtomic(target, "new"));
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(Get("P01.mrd"), old);
  }
}

// A failed write names what a user can act on: a full card, a read-only one,
// a folder in the way.
TEST_F(FileUtilTest, FailedWriteSaysWhy) {
  fenttest::SmallCard card(Path("card"), 16 * 1024);
  if (!card.Mounted()) GTEST_SKIP() << "no mount namespace here for a small card";
  const std::string target = Path("card/P01.mrd");
  ASSERT_TRUE(WriteFileAtomic(target, "FENTROLA 1\nend\n"));

  int error = -1;
  EXPECT_FALSE(WriteFileAtomic(target, std::string(64 * 1024, 'n'), &error));
  EXPECT_STREQ(WriteFailureWords(error), "CARD FULL");
  EXPECT_EQ(Get("card/P01.mrd"), "FENTROLA 1\nend\n");

  ASSERT_TRUE(card.MakeReadOnly());
  EXPECT_FALSE(WriteFileAtomic(target, "new", &error));
  EXPECT_STREQ(WriteFailureWords(error), "CARD READ-ONLY");

  fs::create_directory(Path("slot.tmp"));
  EXPECT_FALSE(WriteFileAtomic(Path("slot"), "new", &error));
  EXPECT_STREQ(WriteFailureWords(error), "FOLDER MISSING OR BLOCKED");

  EXPECT_TRUE(WriteFileAtomic(Path("fine"), "new", &error));
  EXPECT_EQ(error, 0);
}

TEST_F(FileUtilTest, ListFilesWithExtension) {
  for (const char* name : {"b.wav", "a.wav", "c.WAV", "d.txt", ".wav"}) Put(name, "x");
  fs::create_directory(Path("e.wav"));
  fs::create_symlink(Path("b.wav"), Path("f.wav"));
  fs::create_symlink(Path("gone"), Path("g.wav"));
  EXPECT_EQ(ListFilesWithExtension(dir_.string(), ".wav"),
            (std::vector<std::string>{".wav", "a.wav", "b.wav", "f.wav"}));
  EXPECT_EQ(ListFilesWithExtension(dir_.string(), ""),
            (std::vector<std::string>{".wav", "a.wav", "b.wav", "c.WAV", "d.txt", "f.wav"}));
  EXPECT_TRUE(ListFilesWithExtension(Path("missing"), ".wav").empty());
  EXPECT_TRUE(ListFilesWithExtension(Path("d.txt"), ".wav").empty());
}

}  // namespace
}  // namespace fent

#include "core/io/WavWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "core/io/FileCalls.h"
#include "core/io/FileUtil.h"
#include "core/io/WavReader.h"
#include "core/io/WavTestFixture.h"
#include "tests/support/HeaderAfterData.h"

namespace fent {
namespace {

using wavtest::Bytes;
using wavtest::GetU16;
using wavtest::GetU32;
namespace fs = std::filesystem;

TEST(WavWriter, EmptyFileIsAComplete44ByteHeader) {
  wavtest::TempFolder tmp;
  WavWriter w;
  ASSERT_TRUE(w.Open(tmp.Path("e.wav"), 2, 24, 48000));
  w.Close();
  const Bytes b = tmp.Get(tmp.Path("e.wav"));
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(GetU32(b, 4), 36u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(GetU32(b, 16), 16u);
  EXPECT_EQ(GetU16(b, 20), 1u);
  EXPECT_EQ(GetU16(b, 22), 2u);
  EXPECT_EQ(GetU32(b, 24), 48000u);
  EXPECT_EQ(GetU32(b, 28), 288000u);
  EXPECT_EQ(GetU16(b, 32), 6u);
  EXPECT_EQ(GetU16(b, 34), 24u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(GetU32(b, 40), 0u);
}

TEST(WavWriter, SampleBytesAtBothDepths) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int bits;
    std::vector<float> in;
    Bytes out;
  } cases[] = {
      {16, {1.0f, -1.0f}, {0xFF, 0x7F, 0x01, 0x80}},
      {24, {1.0f, -1.0f}, {0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80}},
      // Beyond full scale clamps; NaN is silence; 16383.5 rounds to even.
      {16, {3.0f, -7.5f}, {0xFF, 0x7F, 0x01, 0x80}},
      {16, {nan, 0.5f}, {0x00, 0x00, 0x00, 0x40}},
      {16, {-0.5f, 0.0f}, {0x00, 0xC0, 0x00, 0x00}},
      {24, {nan, 0.5f}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40}},  // 4194303.5 -> 4194304
      {24, {-std::numeric_limits<float>::infinity(), 0.25f},
       {0x01, 0x00, 0x80, 0x00, 0x00, 0x20}},  // 2097151.75 -> 2097152
  };
  wavtest::TempFolder tmp;
  for (const auto& c : cases) {
    WavWriter w;
    const std::string path = tmp.Path("s.wav");
    ASSERT_TRUE(w.Open(path, 2, c.bits, 48000));
    w.Write(c.in.data(), 1);
    w.Close();
    const Bytes b = tmp.Get(path);
    ASSERT_EQ(b.size(), 44 + c.out.size());
    EXPECT_EQ(Bytes(b.begin() + 44, b.end()), c.out) << c.bits << " bits, " << c.in[0];
    EXPECT_EQ(GetU32(b, 40), c.out.size());
    EXPECT_EQ(GetU32(b, 4), 36 + c.out.size());
  }
}

TEST(WavWriter, ReopeningFinishesTheFirstFile) {
  wavtest::TempFolder tmp;
  WavWriter w;
  ASSERT_TRUE(w.Open(tmp.Path("a.wav"), 1, 16, 44100));
  const float x[3] = {0.1f, 0.2f, 0.3f};
  w.Write(x, 3);
  ASSERT_TRUE(w.Open(tmp.Path("b.wav"), 2, 24, 48000));
  const Bytes a = tmp.Get(tmp.Path("a.wav"));
  ASSERT_EQ(a.size(), 50u);
  EXPECT_EQ(GetU32(a, 40), 6u);
  EXPECT_EQ(GetU32(a, 4), 42u);
  EXPECT_EQ(w.data_bytes(), 0u);
}

TEST(WavWriter, UnclosedFileKeepsTheOpeningHeader) {
  wavtest::TempFolder tmp;
  {
    WavWriter w;
    ASSERT_TRUE(w.Open(tmp.Path("u.wav"), 2, 16, 48000));
    const float x[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    w.Write(x, 2);
    std::fflush(nullptr);
    const Bytes b = tmp.Get(tmp.Path("u.wav"));
    ASSERT_EQ(b.size(), 52u);
    EXPECT_EQ(GetU32(b, 40), 0u);
    EXPECT_EQ(GetU32(b, 4), 36u);
  }  // the destructor closes it properly
  EXPECT_EQ(GetU32(tmp.Get(tmp.Path("u.wav")), 40), 8u);
}

TEST(WavWriter, FailuresAndClosedWritersDoNothing) {
  wavtest::TempFolder tmp;
  WavWriter w;
  const float x[2] = {0.5f, 0.5f};
  w.Write(x, 1);
  w.Close();
  EXPECT_FALSE(w.Open(tmp.Path("no/such/folder/x.wav"), 2, 16, 48000));
  EXPECT_FALSE(w.is_open());
  w.Write(x, 1);
  w.Close();
  EXPECT_FALSE(w.Open(tmp.Path("zero.wav"), 0, 16, 48000));
  EXPECT_FALSE(w.Open(tmp.Path("zero.wav"), 2, 16, 0));
}

// At the data limit the writer takes whole frames up to it, leaves the rest
// out and says so; the file is whole, its header naming what it holds.
TEST(WavWriter, TheDataLimitEndsTheFileWholeAndSaysSo) {
  wavtest::TempFolder tmp;
  const std::vector<float> x(2 * 100, 0.25f);
  const struct {
    uint64_t limit;
    int writes;     // of 100 stereo 16-bit frames
    uint32_t data;  // bytes kept
    bool at_limit;
  } cases[] = {
      {400, 1, 400, false},   // exactly full: nothing left out yet
      {400, 2, 400, true},
      {1003, 3, 1000, true},  // a part frame is no frame
      {1 << 20, 3, 1200, false},
  };
  // The real limit: the whole file within 4 GiB - 1 bytes (the most a FAT32
  // card allows), 4.14 hours of 24-bit stereo at 48 kHz.
  EXPECT_EQ(WavWriter::kMaxDataBytes + 44, 0xFFFFFFFFull);
  EXPECT_NEAR(static_cast<double>(WavWriter::kMaxDataBytes / 6) / 48000.0 / 3600.0, 4.14, 0.005);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    WavWriter w;
    w.set_data_limit(c.limit);
    ASSERT_TRUE(w.Open(tmp.Path("l.wav"), 2, 16, 48000));
    for (int i = 0; i < c.writes; ++i) EXPECT_TRUE(w.Write(x.data(), 100));
    EXPECT_EQ(w.at_limit(), c.at_limit);
    EXPECT_TRUE(w.Close());
    const Bytes b = tmp.Get(tmp.Path("l.wav"));
    EXPECT_EQ(b.size(), 44u + c.data);
    EXPECT_EQ(GetU32(b, 40), c.data);
  }
}

// A failed open says why, in the errno a user's words come from.
TEST(WavWriter, AFailedOpenSaysWhy) {
  wavtest::TempFolder tmp;
  std::filesystem::create_symlink(tmp.Path("gone.wav"), tmp.Path("link.wav"));
  std::filesystem::create_directory(tmp.Path("dir.wav"));
  WavWriter w;
  for (const char* name : {"link.wav", "dir.wav", "no/folder.wav"}) {
    EXPECT_FALSE(w.Open(tmp.Path(name), 2, 16, 48000)) << name;
    EXPECT_STREQ(WriteFailureWords(w.error()), "FOLDER MISSING OR BLOCKED") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.Path("gone.wav")));
  ASSERT_TRUE(w.Open(tmp.Path("fine.wav"), 2, 16, 48000));
  EXPECT_EQ(w.error(), 0);
}

// A card that fills up, at the header, in the middle of a take, or only when
// stdio's buffer is flushed at the close: every case reports failure.
TEST(WavWriter, AFullCardIsReportedNotSaved) {
  wavtest::TempFolder tmp;
  WavWriter w;
  EXPECT_FALSE(w.Open("/dev/full", 2, 16, 48000)) << "the header cannot be written";
  EXPECT_FALSE(w.is_open());
  struct stat st {};
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device the header could not go to is left alone";

  std::vector<float> x(2 * 48000, 0.25f);
  struct Case {
    const char* name;
    rlim_t limit;  // bytes the file may grow to
    int frames;    // frames written before closing
    bool write_ok;
  };
  const Case cases[] = {
      {"fits", 1 << 20, 1000, true},
      {"fails while writing", 10000, 48000, false},
      {"fails only at the close", 1000, 400, true},  // 1644 bytes stay in stdio's buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.Path(std::string(c.name) + ".wav");
    bool write_ok = false;
    bool close_ok = false;
    {
      wavtest::FileSizeLimit limit(c.limit);
      ASSERT_TRUE(w.Open(path, 2, 16, 48000));
      write_ok = w.Write(x.data(), c.frames);
      close_ok = w.Close();
    }
    const bool fits = 44u + 4u * static_cast<unsigned>(c.frames) <= c.limit;
    EXPECT_EQ(write_ok, c.write_ok);
    EXPECT_EQ(close_ok, fits);
    EXPECT_EQ(w.ok(), fits);
  }
}

// During a take what was written is handed on (stdio keeps nothing back)
// and made durable before the header names it: after the hand-off the file
// plays what was flushed, though frames written since wait in stdio. A card
// that refuses the flush, the fdatasync or the header fails the take, and
// the header then never names more than was made durable.
TEST(WavWriter, AHandOffMakesTheDataDurableBeforeTheHeaderNamesIt) {
  wavtest::TempFolder tmp;
  const std::vector<float> x(2 * 400, 0.25f);  // 1600 bytes: within stdio's buffer
  struct Case {
    const char* name;
    rlim_t limit;
    std::vector<FileFaults::Fault> plan;
    bool flushed;
    bool handed_on;        // the hand-off of what was flushed went through
    uint32_t header_data;  // what the header names after the hand-off
    int error;             // 0: the take goes on and closes whole
  };
  const Case cases[] = {
      {"room", 1 << 20, {}, true, true, 1600, 0},
      {"card full", 1000, {}, false, true, 0, EFBIG},
      {"the fdatasync fails", 1 << 20, {{1, EIO}}, true, false, 0, EIO},
      {"the header's write fails", 1 << 20, {{2, ENOSPC}}, true, false, 0, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.Path(std::string(c.name) + ".wav");
    WavWriter w;
    wavtest::FileSizeLimit limit(c.limit);
    ASSERT_TRUE(w.Open(path, 2, 16, 48000));
    ASSERT_TRUE(w.Write(x.data(), 400)) << "the frames wait in stdio's buffer";
    EXPECT_EQ(w.FlushForHandOff(), c.flushed);
    // The next frames stay in stdio's buffer: not handed on, not named.
    w.Write(x.data(), 400);
    FileFaults::Arm(c.plan);
    const bool handed_on = w.HandOff();
    FileFaults::Disarm();
    EXPECT_EQ(handed_on, c.handed_on);
    if (c.flushed) {
      std::vector<std::string> calls;
      for (const FileFaults::Call& call : FileFaults::Calls()) calls.push_back(call.what);
      ASSERT_FALSE(calls.empty()) << "the hand-off made nothing durable";
      EXPECT_EQ(calls[0], "fdatasync") << "the data is durable before the header names it";
      if (calls.size() > 1) {
        EXPECT_EQ(calls[1], "pwrite");
      }
      const Bytes b = tmp.Get(path);
      EXPECT_EQ(b.size(), 44u + 1600u);
      EXPECT_EQ(GetU32(b, 4), 36u + c.header_data);
      EXPECT_EQ(GetU32(b, 40), c.header_data);
      if (c.header_data > 0) {
        std::string error;
        const auto s = LoadWav(path, &error);
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(s->frames, 400);
        EXPECT_FALSE(s->cut_short);
      }
    }
    const bool good = c.error == 0;
    EXPECT_EQ(w.ok(), good);
    EXPECT_EQ(w.Write(x.data(), 400), good) << "nothing more goes out after a failure";
    EXPECT_EQ(w.Close(), good);
    EXPECT_EQ(w.error(), c.error);
    if (good) {
      EXPECT_EQ(GetU32(tmp.Get(path), 40), 3u * 1600u);
    }
  }
}

// After a failure the file left behind plays: its header names exactly the
// whole frames that reached the card (a partial frame is cut off), or, once
// the card refused a sync of it, no more than it confirmed; with no whole
// frame on the card there is no file at all. Cut short and removed are said
// only where the card confirmed them, and a file holding frames is never
// removed for a mend the card refuses.
TEST(WavWriter, AFailedFileIsCutToWhatReachedTheCardOrRemoved) {
  wavtest::TempFolder tmp;
  std::vector<float> x(2 * 48000, 0.25f);
  using O = WavWriter::Outcome;
  struct Case {
    const char* name;
    int bits;
    rlim_t limit;
    int frames;       // written before closing
    int kept_frames;  // 0: removed, or left with none
    std::vector<FileFaults::Fault> at_close;
    O outcome;
    bool vanishes = false;  // something else removes the file before the close
    int named = -1;         // the frames its header names where fewer than it holds
  };
  const int kEvery = FileFaults::kEvery;
  const Case cases[] = {
      {"fails while writing", 16, 10000, 48000, (10000 - 44) / 4, {}, O::kCutShort},
      {"fails only at the close", 16, 1000, 400, (1000 - 44) / 4, {}, O::kCutShort},
      {"a partial frame is cut off", 24, 1000, 400, (1000 - 44) / 6, {}, O::kCutShort},
      {"less than a frame reached the card", 24, 49, 400, 0, {}, O::kRemoved},
      {"only the header reached the card", 16, 44, 400, 0, {}, O::kRemoved},
      // A file without a frame that cannot be removed is not called
      // removed: it stays as an empty take that says so...
      {"not removable, emptied", 24, 49, 400, 0, {{kEvery, EIO, "unlink"}}, O::kCutShort},
      // ... or, where it can be neither emptied nor removed, damaged.
      {"neither emptied nor removed", 24, 49, 400, -1,
       {{kEvery, EROFS, "ftruncate"}, {kEvery, EROFS, "unlink"}}, O::kDamaged},
      // A file holding frames whose cut the card refuses stands as it is,
      // its frames under the header of the open, naming none.
      {"its cut refused", 16, 10000, 48000, (10000 - 44) / 4,
       {{kEvery, EROFS, "ftruncate"}, {kEvery, EROFS, "unlink"}}, O::kNotConfirmed, false, 0},
      // A mend whose header cannot be written after its data sync confirmed
      // the frames leaves them as they stand, under the header of the open.
      {"header not rewritten", 16, 10000, 48000, (10000 - 44) / 4, {{kEvery, EIO, "pwrite"}}, O::kNotConfirmed,
       false, 0},
      {"header not rewritten, not removable", 16, 10000, 48000, (10000 - 44) / 4,
       {{kEvery, EIO, "pwrite"}, {kEvery, EIO, "unlink"}}, O::kNotConfirmed, false, 0},
      // A file already gone is removed all the same.
      {"the file vanished", 16, 44, 400, 0, {}, O::kRemoved, true},
      // What the card did not confirm claims no length: a mend whose sync
      // is refused stays as it stands, not confirmed, its header naming no
      // frame the card did not confirm...
      {"the mend's data sync refused", 16, 10000, 48000, (10000 - 44) / 4, {{kEvery, EIO, "fdatasync"}},
       O::kNotConfirmed, false, 0},
      {"the mend's header sync refused", 24, 10000, 48000, (10000 - 44) / 6, {{kEvery, ENOSPC, "fsync"}},
       O::kNotConfirmed},
      {"an emptied file's sync refused", 24, 49, 400, 0, {{kEvery, EIO, "unlink"}, {kEvery, EIO, "fsync"}},
       O::kNotConfirmed},
      // ... and so does a file whose name its folder's sync did not confirm.
      {"cut short, the folder's sync refused", 16, 10000, 48000, (10000 - 44) / 4,
       {{kEvery, EROFS, "fsync", 0, 2}}, O::kNotConfirmed},
      {"removed, the folder's sync refused", 16, 44, 400, 0, {{kEvery, EIO, "fsync"}}, O::kRemovalNotConfirmed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.Path(std::string(c.name) + ".wav");
    WavWriter w;
    {
      wavtest::FileSizeLimit limit(c.limit);
      ASSERT_TRUE(w.Open(path, 2, c.bits, 48000));
      w.Write(x.data(), c.frames);
      if (c.vanishes) fs::remove(path);
      FileFaults::Arm(c.at_close);
      EXPECT_FALSE(w.Close());
      FileFaults::Disarm();
    }
    EXPECT_EQ(w.outcome(), c.outcome);
    if (c.outcome == O::kDamaged) {
      EXPECT_FALSE(w.kept());
      // As the card left it: the frames that reached it, under the header
      // written at the open.
      const Bytes b = tmp.Get(path);
      EXPECT_GT(b.size(), 44u) << "a file that could not be removed stands, its frames with it";
      EXPECT_EQ(GetU32(b, 40), 0u);
      continue;
    }
    const uint32_t frame_bytes = 2u * static_cast<uint32_t>(c.bits / 8);
    const uint32_t held = static_cast<uint32_t>(c.kept_frames) * frame_bytes;
    const uint32_t data = c.named < 0 ? held : static_cast<uint32_t>(c.named) * frame_bytes;
    const bool gone = c.outcome == O::kRemoved || c.outcome == O::kRemovalNotConfirmed;
    EXPECT_EQ(w.kept(), !gone);
    if (gone) {
      EXPECT_EQ(w.data_bytes(), 0u);
      EXPECT_FALSE(FileExists(path));
      continue;
    }
    const Bytes b = tmp.Get(path);
    EXPECT_EQ(b.size(), 44u + held);
    if (b.size() < 44) continue;  // gone: said above
    EXPECT_EQ(GetU32(b, 4), 36u + data);
    EXPECT_EQ(GetU32(b, 40), data);
    if (data == 0) continue;
    EXPECT_EQ(w.data_bytes(), data);
    std::string error;
    const auto s = LoadWav(path, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->frames, c.kept_frames);
    EXPECT_EQ(s->left.back(), c.bits == 16 ? 8192.0f / 32768.0f : 2097152.0f / 8388608.0f);
  }
}

// The close writes what stdio holds, makes it durable, and only then writes
// the final header and fsyncs the file, then its folder: a cut can never
// leave a header naming data the card does not hold. A failure of the
// header's write or either fsync is a failed close with its errno, and the
// file left plays whole (its header names every frame written, all of which
// stand in the file, made durable by the data's sync): whole but not
// confirmed. A refused write of frames cuts the file short. A refused sync
// of the data, with no frame confirmed before, leaves the file holding
// every frame it had under a header naming none: the card may have lost
// some of them, not necessarily all, and it is kept whether or not it can
// be removed.
TEST(WavWriter, AFailedSyncOrHeaderLeavesTheFileWholeButNotConfirmed) {
  wavtest::TempFolder tmp;
  std::vector<float> x(2 * 4800, 0.25f);
  const std::string path = tmp.Path("take.wav");
  // The plain close: the last frames, their sync, the header, the file's
  // fsync, then its folder's open and fsync.
  WavWriter w;
  ASSERT_TRUE(w.Open(path, 2, 24, 48000));
  w.Write(x.data(), 4800);
  FileFaults::Arm({});
  EXPECT_TRUE(w.Close());
  FileFaults::Disarm();
  EXPECT_EQ(w.outcome(), WavWriter::Outcome::kSaved);
  std::vector<std::string> calls;
  for (const FileFaults::Call& c : FileFaults::Calls()) calls.push_back(c.what + (c.what == "open" ? " " + c.path : ""));
  const std::vector<std::string> expected = {"write", "fdatasync", "pwrite", "fsync",
                                             "open " + fs::path(path).parent_path().string(), "fsync", "close"};
  ASSERT_EQ(calls, expected);
  int headers = 0;
  EXPECT_TRUE(testing::HeadersFollowDurableData(FileFaults::Calls(), &headers));
  EXPECT_EQ(headers, 1);

  struct Case {
    const char* name;
    int call;
    WavWriter::Outcome outcome;
    bool names_all = true;     // the header names every frame (else none)
    bool pages_lost = false;   // the refused sync lost what the close wrote
    bool unlink_refused = false;
  };
  const Case cases[] = {
      {"the last frames' write", 1, WavWriter::Outcome::kCutShort},
      {"the data's fdatasync, its pages lost", 2, WavWriter::Outcome::kNotConfirmed, false, true},
      {"the data's fdatasync, its pages kept", 2, WavWriter::Outcome::kNotConfirmed, false},
      {"the data's fdatasync and the removal", 2, WavWriter::Outcome::kNotConfirmed, false, false, true},
      {"the header's write", 3, WavWriter::Outcome::kNotConfirmed},
      {"the file's fsync", 4, WavWriter::Outcome::kNotConfirmed},
      {"the folder's fsync", 6, WavWriter::Outcome::kNotConfirmed},
  };
  for (const Case& c : cases) {
    for (const int error : {EIO, ENOSPC}) {
      SCOPED_TRACE(std::string(c.name) + ", errno " + std::to_string(error));
      ASSERT_TRUE(w.Open(path, 2, 24, 48000));
      w.Write(x.data(), 4800);
      std::vector<FileFaults::Fault> plan = {{c.call, error, nullptr, 0, 0, c.pages_lost}};
      if (c.unlink_refused) plan.push_back({FileFaults::kEvery, EIO, "unlink"});
      FileFaults::Arm(plan);
      EXPECT_FALSE(w.Close());
      FileFaults::Disarm();
      EXPECT_FALSE(w.ok());
      EXPECT_EQ(w.error(), error);
      EXPECT_EQ(w.outcome(), c.outcome);
      EXPECT_TRUE(w.kept());
      if (!FileExists(path)) {
        ADD_FAILURE() << "the file is gone";
        continue;
      }
      if (!c.names_all) {
        // Every byte it had, its frames after a header naming none; where
        // the card kept the pages, every frame is the take's.
        const Bytes b = tmp.Get(path);
        EXPECT_EQ(b.size(), 44u + 6u * 4800u);
        EXPECT_EQ(GetU32(b, 40), 0u);
        EXPECT_EQ(GetU32(b, 4), 36u);
        size_t takes = 0;
        for (size_t at = 44; at + 6 <= b.size(); at += 6) {
          takes += b[at] == 0x00 && b[at + 1] == 0x00 && b[at + 2] == 0x20;  // 0.25 at 24 bits
        }
        if (c.pages_lost) {
          EXPECT_LT(takes, 4800u) << "the refused sync lost pages";
        } else {
          EXPECT_EQ(takes, 4800u);
        }
        continue;
      }
      std::string why;
      const auto s = LoadWav(path, &why);
      ASSERT_TRUE(s) << why;
      EXPECT_FALSE(s->cut_short);
      EXPECT_EQ(fs::file_size(path), 44u + 6u * static_cast<uint64_t>(s->frames));
      if (c.outcome == WavWriter::Outcome::kNotConfirmed) {
        EXPECT_EQ(s->frames, 4800);
      } else {
        EXPECT_LT(s->frames, 4800);
      }
    }
  }
  // A sync its owner makes for the closed file (its folder's) that fails.
  ASSERT_TRUE(w.Open(path, 2, 24, 48000));
  w.Write(x.data(), 4800);
  ASSERT_TRUE(w.Close());
  w.MarkNotConfirmed(EROFS);
  EXPECT_EQ(w.outcome(), WavWriter::Outcome::kNotConfirmed);
  EXPECT_EQ(w.error(), EROFS);
  EXPECT_FALSE(w.ok());
}

// A take handed to the card once (400 frames confirmed, the header naming
// them) and then 400 frames more: whatever the card refuses at the close,
// a file holding frames it confirmed keeps every byte it had, and no header
// names a frame past what a good sync confirmed; after a refused data sync
// (whose pages the kernel may drop) that is the hand-off's 400 frames,
// however well the syncs after it go. The frames past them are not known
// lost, so the file is not called cut short.
TEST(WavWriter, AFileTheCardConfirmedFramesOfIsKeptAndNamesNoFramePastThem) {
  wavtest::TempFolder tmp;
  const std::vector<float> x(2 * 400, 0.25f);
  using O = WavWriter::Outcome;
  using F = FileFaults::Fault;
  const int kEvery = FileFaults::kEvery;
  struct Case {
    const char* name;
    std::vector<F> plan;  // from the hand-off on: its fdatasync and header pwrite come first
    O outcome;
    uint32_t named;  // frames the header names
    uint32_t takes;  // frames of the file that are the take's (past them: lost pages)
  };
  const Case cases[] = {
      {"the final header's write and the mend's refused", {{kEvery, EIO, "pwrite", 0, 2}, {kEvery, EIO, "pwrite", 0, 3}},
       O::kNotConfirmed, 400, 800},
      {"the close's fsync and the mend's cut refused", {{kEvery, EIO, "fsync", 0, 1}, {kEvery, EIO, "ftruncate"}},
       O::kNotConfirmed, 800, 800},
      {"the close's data sync and the mend's cut refused",
       {{kEvery, EROFS, "fdatasync", 0, 2, true}, {kEvery, EROFS, "ftruncate"}}, O::kNotConfirmed, 400, 400},
      {"the close's data sync refused, the mend's syncs good", {{kEvery, EIO, "fdatasync", 0, 2, true}},
       O::kNotConfirmed, 400, 400},
      {"the close's data sync refused, its pages kept", {{kEvery, EIO, "fdatasync", 0, 2}}, O::kNotConfirmed, 400,
       800},
      {"the close's data sync refused, then the folder's", {{kEvery, EIO, "fdatasync", 0, 2, true},
       {kEvery, EIO, "fsync", 0, 2}}, O::kNotConfirmed, 400, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.Path("take.wav");
    WavWriter w;
    ASSERT_TRUE(w.Open(path, 2, 16, 48000));
    ASSERT_TRUE(w.Write(x.data(), 400));
    ASSERT_TRUE(w.FlushForHandOff());
    FileFaults::Arm(c.plan);
    ASSERT_TRUE(w.HandOff());
    ASSERT_TRUE(w.Write(x.data(), 400));
    EXPECT_FALSE(w.Close());
    FileFaults::Disarm();
    EXPECT_EQ(w.outcome(), c.outcome);
    EXPECT_TRUE(w.kept());
    const Bytes b = tmp.Get(path);
    EXPECT_EQ(b.size(), 44u + 800u * 4u) << "every byte the file had";
    if (b.size() < 44) continue;
    EXPECT_EQ(GetU32(b, 4), 36u + 4u * c.named);
    EXPECT_EQ(GetU32(b, 40), 4u * c.named);
    size_t takes = 0;
    for (size_t at = 44; at + 4 <= b.size(); at += 4) takes += GetU16(b, at) == 8192;  // 0.25 at 16 bits
    EXPECT_EQ(takes, c.takes);
    std::string error;
    const auto s = LoadWav(path, &error);
    EXPECT_TRUE(s) << error;
    if (!s) continue;
    EXPECT_EQ(s->frames, static_cast<int>(c.named));
    // Every frame named is one the take wrote; none is a lost page.
    EXPECT_EQ(std::count(s->left.begin(), s->left.end(), 0.25f), static_cast<long>(c.named));
  }
}

// Something planted under a take's name neither receives the take nor
// holds the writer up, and is left as it was.
TEST(WavWriter, OnlyARegularFileAtThePathItselfIsWritten) {
  wavtest::TempFolder tmp;
  const std::string outside = tmp.Path("outside.txt");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
  };
  const Case cases[] = {
      {"a link to a file outside", [&](const std::string& p) {
         tmp.Put("outside.txt", {'k', 'e', 'e', 'p'});
         ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0);
       }},
      {"a link to a name outside", [&](const std::string& p) { ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0); }},
      {"a FIFO nobody reads", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(outside);
    const std::string path = tmp.Path("REC_001.wav");
    std::filesystem::remove(path);
    c.plant(path);
    const bool outside_before = std::filesystem::exists(outside);
    WavWriter w;
    EXPECT_FALSE(w.Open(path, 2, 16, 48000));
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    if (outside_before) {
      EXPECT_EQ(tmp.Get(outside), Bytes({'k', 'e', 'e', 'p'}));
    } else {
      EXPECT_FALSE(std::filesystem::exists(outside));
    }
  }
}

TEST(WavWriter, HeaderNamesTheDepthActuallyWritten) {
  wavtest::TempFolder tmp;
  for (int bits : {8, 20, 32}) {
    WavWriter w;
    ASSERT_TRUE(w.Open(tmp.Path("d.wav"), 2, bits, 48000));
    const float x[2] = {0.0f, 0.0f};
    w.Write(x, 1);
    w.Close();
    const Bytes b = tmp.Get(tmp.Path("d.wav"));
    EXPECT_EQ(GetU16(b, 34), 24u) << bits;
    EXPECT_EQ(GetU16(b, 32), 6u) << bits;
    EXPECT_EQ(b.size(), 50u) << bits;
  }
}

}  // namespace
}  // namespace fent

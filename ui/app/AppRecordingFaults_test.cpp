// A take is called saved only once its data, its header and its name are on
// the card: a fault or a cut at any fsync of the stop (a mix with its
// stems) or of the save (a sampler take from the input or from the mix)
// makes it say it failed, with its cause, and never "SAVED"; what reached
// the card is kept as a file whose header matches its data, or removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/io/CrashRecord.h"
#include "core/io/FileCalls.h"
#include "core/io/FileUtil.h"
#include "core/io/MixRecorder.h"
#include "core/io/WavReader.h"
#include "core/project/SharedValue.h"
#include "modules/sampler/SamplerEngine.h"
#include "core/io/WavTestFixture.h"
#include "tests/support/HandOff.h"
#include "tests/support/HeaderAfterData.h"
#include "tests/support/SmallCard.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/ButtonId.h"
#include "ui/pages/SysPage.h"

namespace fent {
namespace recording_faults_test {

namespace fs = std::filesystem;

enum class Take { kMixWithStems, kInputTake, kSampledTake };

const char* TakeName(Take t) {
  return t == Take::kMixWithStems ? "mix with stems" : t == Take::kInputTake ? "input take" : "sampled take";
}

constexpr int kMixBlocks = 20;        // 0.08 s
constexpr int kSampleFrames = 48000;  // 1.0 s

// An fsync of a folder: the one right after that folder's open.
bool FolderFsync(const std::vector<FileFaults::Call>& calls, size_t i) {
  return calls[i].what == "fsync" && i > 0 && calls[i - 1].what == "open" && (calls[i - 1].flags & O_DIRECTORY) != 0;
}

// The little-endian 32-bit value at byte `at` of a file's bytes.
uint32_t LittleU32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

class AppRecordingFaultsTest : public ::testing::Test, public AppFixture {
 protected:
  // On a card in memory where one can be mounted: each run's fsyncs take
  // a moment there and much longer on a disk.
  void SetUp() override {
    card_ = std::make_unique<fenttest::SmallCard>(dir, 64L << 20);
    recorder = std::make_unique<MixRecorder>();
    MakeApp();
    SharedStore(settings.record_stems, 1);
    ASSERT_TRUE(CreateDirectories(dir + "/samples"));
    PutModule(8, FindEngine("sampler"));
    app->audio_inputs.open = [](std::string&) { return true; };
    app->audio_inputs.close = [] {};
    recorder->wall_clock = [] { return std::time_t{1767225600}; };
  }
  void TearDown() override {
    FileFaults::Disarm();
    if (recorder) recorder->Stop();
    app.reset();
    card_.reset();
  }

  // One take, its stop or save under the plan; the calls of that stop or
  // save. The take's files are in files_ afterwards (the mix first).
  std::vector<FileFaults::Call> Record(Take take, const std::vector<FileFaults::Fault>& plan) {
    files_.clear();
    folders_.clear();
    if (take == Take::kMixWithStems) {
      app->ToggleMixRecording();
      EXPECT_TRUE(recorder->recording.load()) << app->message;
      std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
      std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.125f);
      for (int b = 0; b < kMixBlocks; ++b) {
        recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
      }
      FileFaults::Arm(plan);
      app->ToggleMixRecording();
      FileFaults::Disarm();
      const std::string mix = recorder->current;
      const std::string stems = mix.substr(0, mix.size() - 4) + "_stems";
      // The same names every time (the clock stands still): the plain run
      // names them.
      NameStemFiles(stems);
      files_.push_back(mix);
      files_.insert(files_.end(), stem_files_.begin(), stem_files_.end());
      folders_ = {dir + "/recordings", stems};
    } else {
      app->StartRecording(8, take == Take::kInputTake ? 1 : 0);
      EXPECT_TRUE(app->recording_open) << app->message;
      FillSampleRecorder(0, kSampleFrames, 0);
      FileFaults::Arm(plan);
      Tap(kA);
      FileFaults::Disarm();
      files_.push_back(dir + "/samples/REC_001.wav");
      folders_ = {dir + "/samples"};
    }
    return FileFaults::Calls();
  }

  // Pushes `rounds` hand-offs' worth of blocks, each waited for until the
  // hand-off thread has finished it, then `after` blocks more, waited for
  // until the writer thread has written them (the mix 0.25, the voices
  // 0.125).
  void PushHandedOn(int rounds, int after) {
    const std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
    const std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.125f);
    const auto push = [&](int blocks) {
      for (int b = 0; b < blocks; ++b) recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
    };
    const int first = recorder->handoffs.load();
    for (int round = 1; round <= rounds; ++round) {
      push(MixRecorder::kHandOffBlocks);
      ASSERT_TRUE(testing::WaitForHandOff("a hand-off", [&] { return recorder->handoffs.load() >= first + round; }));
    }
    push(after);
    ASSERT_TRUE(testing::WaitForHandOff("the writer thread to empty the ring", [&] {
      return recorder->read_block.load() == recorder->write_block.load();
    }));
  }

  // Clears away what a take left, for the next.
  void Clear() {
    app->last_recording.clear();
    fs::remove_all(dir + "/recordings");
    fs::remove_all(dir + "/samples");
    ASSERT_TRUE(CreateDirectories(dir + "/samples"));
    app->LoadSample(8, "");
  }

  // The stem files of the first take, in order (the names stay the same
  // take after take while the clock stands still).
  void NameStemFiles(const std::string& stems) {
    if (!stem_files_.empty()) return;
    for (const auto& entry : fs::directory_iterator(stems)) stem_files_.push_back(entry.path().string());
    std::sort(stem_files_.begin(), stem_files_.end());
  }

  std::vector<std::string> files_;
  std::vector<std::string> folders_;
  std::vector<std::string> stem_files_;
  std::unique_ptr<fenttest::SmallCard> card_;
};

// Every fsync failing, then each fsync of the plain run alone failed or cut,
// and each final header's write alone failed: the take says it failed with
// the cause, never SAVED; a mix keeps each file whole with a header matching
// its data and says so (the card did not confirm it; no frame was lost, so
// nothing is called cut short), a sampler take keeps nothing.
TEST_F(AppRecordingFaultsTest, AFailedOrCutFsyncIsAFailedSaveWithItsCause) {
  for (const Take take : {Take::kMixWithStems, Take::kInputTake, Take::kSampledTake}) {
    SCOPED_TRACE(TakeName(take));
    Clear();
    const std::vector<FileFaults::Call> calls = Record(take, {});
    const std::string saved = take == Take::kMixWithStems
                                  ? "SAVED " + fs::path(files_[0]).filename().string()
                                  : "SAVED REC_001.wav (1.0 S)";
    ASSERT_EQ(app->message, saved);
    // The plain stop fsyncs each file and then each file's folder.
    size_t file_fsyncs = 0;
    std::vector<std::string> folders_synced;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (FolderFsync(calls, i)) {
        folders_synced.push_back(calls[i - 1].path);
      } else if (calls[i].what == "fsync") {
        ++file_fsyncs;
      }
    }
    EXPECT_EQ(file_fsyncs, files_.size());
    for (const std::string& folder : folders_) {
      EXPECT_NE(std::find(folders_synced.begin(), folders_synced.end(), folder), folders_synced.end()) << folder;
    }
    // Each file's final header goes out only once its data is durable.
    int final_headers = 0;
    EXPECT_TRUE(testing::HeadersFollowDurableData(calls, &final_headers));
    EXPECT_EQ(static_cast<size_t>(final_headers), files_.size());

    std::vector<std::vector<FileFaults::Fault>> plans = {{{FileFaults::kEvery, EIO, "fsync"}}};
    size_t headers = 0;
    for (size_t n = 1; n <= calls.size(); ++n) {
      // A final header: the write at the file's start right before its fsync.
      const bool header = (calls[n - 1].what == "write" || calls[n - 1].what == "pwrite") &&
                          calls[n - 1].offset == 0 && n < calls.size() && calls[n].what == "fsync";
      if (header) {
        ++headers;
        plans.push_back({{static_cast<int>(n), EIO}});
      }
      if (calls[n - 1].what != "fsync") continue;
      for (const int error : {EIO, static_cast<int>(FileFaults::kCut)}) plans.push_back({{static_cast<int>(n), error}});
    }
    EXPECT_EQ(headers, files_.size());
    for (const std::vector<FileFaults::Fault>& plan : plans) {
      const FileFaults::Fault& f = plan[0];
      SCOPED_TRACE((f.error == FileFaults::kCut ? "cut" : "EIO") + std::string(" at ") +
                   (f.call == FileFaults::kEvery ? std::string("every fsync")
                                                 : "call " + std::to_string(f.call) + " " + calls[f.call - 1].what +
                                                       (FolderFsync(calls, f.call - 1) ? " (folder " + calls[f.call - 2].path + ")"
                                                                                        : " (a file)")));
      Clear();
      Record(take, plan);
      const std::string said = app->message;
      EXPECT_EQ(said.find("SAVED"), std::string::npos) << said;
      if (take == Take::kMixWithStems) {
        EXPECT_EQ(said.rfind("RECORDING FAILED (WRITE ERROR)", 0), 0u) << said;
        if (f.error == FileFaults::kCut) continue;  // the card as the cut left it: the crash walk's part
        // The stems' folder is synced once for its ten files: its failure
        // leaves all ten unconfirmed.
        const bool stems_folder = f.call != FileFaults::kEvery && FolderFsync(calls, f.call - 1) &&
                                  calls[f.call - 2].path.size() > 6 &&
                                  calls[f.call - 2].path.compare(calls[f.call - 2].path.size() - 6, 6, "_stems") == 0;
        EXPECT_EQ(said, f.call == FileFaults::kEvery ? "RECORDING FAILED (WRITE ERROR) - 11 FILES NOT CONFIRMED"
                        : stems_folder             ? "RECORDING FAILED (WRITE ERROR) - 10 FILES NOT CONFIRMED"
                                                   : "RECORDING FAILED (WRITE ERROR) - 1 FILE NOT CONFIRMED");
        // Every file stands whole and plays to its end: a header matching
        // its data, every frame.
        for (const std::string& file : files_) {
          std::string error;
          const auto wav = LoadWav(file, &error);
          ASSERT_TRUE(wav) << file << ": " << error;
          EXPECT_FALSE(wav->cut_short) << file;
          EXPECT_EQ(wav->frames, kMixBlocks * MixRecorder::kBlockFrames) << file;
          EXPECT_EQ(fs::file_size(file), 44u + 6u * static_cast<uint64_t>(wav->frames)) << file;
        }
      } else {
        EXPECT_EQ(said, "CAN'T WRITE REC_001.wav (WRITE ERROR)");
        EXPECT_STREQ(project->track_sample[8], "");
        if (f.error != FileFaults::kCut) {
          EXPECT_FALSE(PathOccupied(files_[0]));
        }
      }
    }
  }
}

// The file an open descriptor of this process writes to ("" when none).
std::string FileOf(const std::string& fd_call_path) {
  if (fd_call_path.rfind("fd ", 0) != 0) return "";
  char target[4096];
  const std::string link = "/proc/self/fd/" + fd_call_path.substr(3);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// What a take's file is on the card afterwards.
enum class Left {
  kGone,
  kWhole,     // every frame pushed, a header to match
  kEmpty,     // a header naming no data, and nothing else
  kUnmended,  // the frames that reached it under a header still naming none
  kUnnamed,   // the same, mended: the card confirmed none of them
  kHeld,      // every frame pushed, under a header naming none
  kCutShort,  // fewer frames than pushed, a header to match
  kStub,      // as kEmpty, but neither emptied nor removed: not said to stand
};

::testing::AssertionResult FileLeft(const std::string& path, Left left, uint32_t pushed_frames) {
  if (left == Left::kGone) {
    if (PathOccupied(path)) return ::testing::AssertionFailure() << "it stands";
    return ::testing::AssertionSuccess();
  }
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return ::testing::AssertionFailure() << "it is gone";
  if (bytes.size() < 44) return ::testing::AssertionFailure() << bytes.size() << " bytes";
  const uint32_t header_data = LittleU32(bytes, 40);
  const uint64_t data = bytes.size() - 44;
  const bool matches = header_data == data && data % 6 == 0;
  bool as_said = false;
  switch (left) {
    case Left::kWhole: as_said = matches && data == 6u * pushed_frames; break;
    case Left::kEmpty:
    case Left::kStub: as_said = matches && data == 0; break;
    case Left::kUnmended:
    case Left::kUnnamed: as_said = header_data == 0 && data > 0; break;
    case Left::kHeld: as_said = header_data == 0 && data == 6u * pushed_frames; break;
    case Left::kCutShort: as_said = matches && data < 6u * pushed_frames; break;
    case Left::kGone: break;
  }
  if (as_said) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << data << " data bytes under a header naming " << header_data;
}

// A take with stems whose writes the card refuses as the writer thread
// makes them, or whose stop it refuses: the take ends as soon as the mix
// cannot be written (a stem alone ends nothing), the message names the
// card's refusal in its own words, and what it says of the files is what
// stands: removed only what is gone, cut short only what lost frames.
TEST_F(AppRecordingFaultsTest, ARefusedTakeEndsAtOnceAndSaysWhatTheCardHolds) {
  constexpr int kBlocks = 40;  // each file's stdio buffer goes to the card five times
  constexpr uint32_t kPushed = kBlocks * MixRecorder::kBlockFrames;
  using F = FileFaults::Fault;
  const int kEvery = FileFaults::kEvery;
  struct Row {
    const char* name;
    int blocks_before;            // written whole before the faults
    std::vector<F> while_taking;  // the writes the card refuses
    int refused;                  // the file the one refused write was for: 0 the mix, 1..10 a stem, -1 none
    std::vector<F> at_stop;
    bool ends_itself;             // the take ends by itself, without the user
    const char* message;
    Left mix, stems;
    bool with_stems = true;
    int vanishes = 0;             // a stem (1..10) whose file something else removes before the stop
  };
  const Row rows[] = {
      // Each cause in its own words, at the take's writes...
      {"writes refused, no space", 0, {{kEvery, ENOSPC, "write"}}, -1, {}, true,
       "RECORDING FAILED (CARD FULL) - 11 FILES REMOVED", Left::kGone, Left::kGone},
      {"writes refused, read-only", 0, {{kEvery, EROFS, "write"}}, -1, {}, true,
       "RECORDING FAILED (CARD READ-ONLY) - 11 FILES REMOVED", Left::kGone, Left::kGone},
      {"writes refused, I/O error", 0, {{kEvery, EIO, "write"}}, -1, {}, true,
       "RECORDING FAILED (WRITE ERROR) - 11 FILES REMOVED", Left::kGone, Left::kGone},
      {"writes refused, over quota", 0, {{kEvery, EDQUOT, "write"}}, -1, {}, true,
       "RECORDING FAILED (CARD FULL) - 11 FILES REMOVED", Left::kGone, Left::kGone},
      // ... and at its fsyncs, where every frame stands: not cut short.
      {"fsyncs refused, no space", 0, {}, -1, {{kEvery, ENOSPC, "fsync"}}, false,
       "RECORDING FAILED (CARD FULL) - 11 FILES NOT CONFIRMED", Left::kWhole, Left::kWhole},
      {"fsyncs refused, read-only", 0, {}, -1, {{kEvery, EROFS, "fsync"}}, false,
       "RECORDING FAILED (CARD READ-ONLY) - 11 FILES NOT CONFIRMED", Left::kWhole, Left::kWhole},
      {"fsyncs refused, I/O error", 0, {}, -1, {{kEvery, EIO, "fsync"}}, false,
       "RECORDING FAILED (WRITE ERROR) - 11 FILES NOT CONFIRMED", Left::kWhole, Left::kWhole},
      {"fsyncs refused, over quota", 0, {}, -1, {{kEvery, EDQUOT, "fsync"}}, false,
       "RECORDING FAILED (CARD FULL) - 11 FILES NOT CONFIRMED", Left::kWhole, Left::kWhole},
      // The first writes go out in the order of a block (the mix, then
      // voices 1 to 10); the 12th is the mix's second.
      {"the mix's second write refused", 0, {{12, ENOSPC}}, 0, {}, true,
       "RECORDING FAILED (CARD FULL) - MIX CUT SHORT AT 0.0 S", Left::kCutShort, Left::kWhole},
      {"a stem's first write refused", 0, {{4, ENOSPC}}, 3, {}, false,
       "RECORDING FAILED (CARD FULL) - 1 FILE REMOVED", Left::kWhole, Left::kWhole},
      // A file without a frame that the card lets be neither cut nor
      // removed is not called removed: it is mended to an empty take where
      // it can be...
      {"writes and unlinks refused", 0, {{kEvery, EIO, "write"}}, -1, {{kEvery, EIO, "unlink"}}, true,
       "RECORDING FAILED (WRITE ERROR) - MIX CUT SHORT AT 0.0 S, 10 FILES CUT SHORT", Left::kEmpty, Left::kEmpty},
      // ... and said to be damaged where it cannot.
      {"writes, cuts, headers and unlinks refused", 0, {{kEvery, EROFS, "write"}}, -1,
       {{kEvery, EROFS, "ftruncate"}, {kEvery, EROFS, "pwrite"}, {kEvery, EROFS, "unlink"}}, true,
       "RECORDING FAILED (CARD READ-ONLY) - 11 FILES DAMAGED", Left::kStub, Left::kStub},
      // A file holding frames is never removed: where the card refuses its
      // mend (a card turned read-only part-way) it stands as it is, its
      // audio under the header of the open, naming none.
      {"the card turned read-only", 20, {{kEvery, EROFS, "write"}}, -1,
       {{kEvery, EROFS, "ftruncate"}, {kEvery, EROFS, "pwrite"}, {kEvery, EROFS, "unlink"}}, true,
       "RECORDING FAILED (CARD READ-ONLY) - 11 FILES NOT CONFIRMED", Left::kUnmended, Left::kUnmended},
      {"no stems, the card turned read-only", 20, {{kEvery, EROFS, "write"}}, -1,
       {{kEvery, EROFS, "ftruncate"}, {kEvery, EROFS, "pwrite"}, {kEvery, EROFS, "unlink"}}, true,
       "RECORDING FAILED (CARD READ-ONLY) - 1 FILE NOT CONFIRMED", Left::kUnmended, Left::kGone, false},
      // Nor where the card confirmed none of its frames (the take is too
      // short for a hand-off, and each close's data sync is refused): the
      // refusal may have lost some of them, not all, so each file keeps
      // every byte it had, under a header naming none, whether the card
      // lost the pages or kept them, and whether or not it would let the
      // file be removed.
      {"the closes' data syncs refused, their pages lost", 0, {}, -1, {{kEvery, EIO, "fdatasync", 0, 0, true}},
       false, "RECORDING FAILED (WRITE ERROR) - 11 FILES NOT CONFIRMED", Left::kHeld, Left::kHeld},
      {"the closes' data syncs refused, their pages kept", 0, {}, -1, {{kEvery, EROFS, "fdatasync"}}, false,
       "RECORDING FAILED (CARD READ-ONLY) - 11 FILES NOT CONFIRMED", Left::kHeld, Left::kHeld},
      {"the closes' data syncs and the unlinks refused", 0, {}, -1,
       {{kEvery, EIO, "fdatasync", 0, 0, true}, {kEvery, EIO, "unlink"}}, false,
       "RECORDING FAILED (WRITE ERROR) - 11 FILES NOT CONFIRMED", Left::kHeld, Left::kHeld},
      // (the mend's own syncs go through: it lost no frame, so it is not
      // cut short)
      {"no stems, the close's data sync and the unlink refused", 0, {}, -1,
       {{kEvery, EIO, "fdatasync", 0, 1}, {kEvery, EIO, "unlink"}}, false,
       "RECORDING FAILED (WRITE ERROR) - 1 FILE NOT CONFIRMED", Left::kHeld, Left::kGone, false},
      // A file that vanished while the card refused the take is removed all
      // the same.
      {"a stem vanished, writes refused", 0, {{kEvery, ENOSPC, "write"}}, -1, {}, true,
       "RECORDING FAILED (CARD FULL) - 11 FILES REMOVED", Left::kGone, Left::kGone, true, 4},
      // What the card did not confirm is said without a length: a mend whose
      // own sync is refused stands, not confirmed...
      {"the mix's second write refused, the mends' syncs refused", 0, {{12, ENOSPC}}, 0, {{kEvery, EIO, "fsync"}},
       true, "RECORDING FAILED (CARD FULL) - 11 FILES NOT CONFIRMED", Left::kCutShort, Left::kWhole},
      // (the card may have lost every frame the refused sync was to make
      // durable, and none was confirmed before: the header names none)
      {"no stems, the mix's write refused, its mend's data sync refused", 0, {{2, EIO}}, 0,
       {{kEvery, EROFS, "fdatasync"}}, true, "RECORDING FAILED (WRITE ERROR) - 1 FILE NOT CONFIRMED",
       Left::kUnnamed, Left::kGone, false},
      // ... and so does a file whose folder's sync at the stop is refused
      // (the stop's fsyncs: the mix, the ten stems, their folder, then the
      // recordings folder), in the folder's own words.
      {"the recordings folder's sync refused", 0, {}, -1, {{kEvery, EROFS, "fsync", 0, 13}}, false,
       "RECORDING FAILED (CARD READ-ONLY) - 1 FILE NOT CONFIRMED", Left::kWhole, Left::kWhole},
      {"the stems' folder's sync refused", 0, {}, -1, {{kEvery, ENOSPC, "fsync", 0, 12}}, false,
       "RECORDING FAILED (CARD FULL) - 10 FILES NOT CONFIRMED", Left::kWhole, Left::kWhole},
      // The folder's refusal holds for a file whose own close failed too: a
      // cut the card did not confirm (the mix's mend, the ten stems, their
      // folder, then the recordings folder). A file removed held no frame:
      // removed it is, though a cut may bring it back empty.
      {"writes refused, then the folders' syncs", 0, {{kEvery, ENOSPC, "write"}}, -1, {{kEvery, EIO, "fsync"}}, true,
       "RECORDING FAILED (CARD FULL) - 11 FILES REMOVED", Left::kGone, Left::kGone},
      {"the mix's second write refused, then its folder's sync", 0, {{12, ENOSPC}}, 0,
       {{kEvery, EROFS, "fsync", 0, 13}}, true, "RECORDING FAILED (CARD FULL) - 1 FILE NOT CONFIRMED",
       Left::kCutShort, Left::kWhole},
  };
  std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
  std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.125f);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Clear();
    SharedStore(settings.record_stems, row.with_stems ? 1 : 0);
    // The test's own thread writes the blocks the writer thread would, so
    // that the plan meets the take's writes.
    recorder->hold_writer.store(true);
    app->ToggleMixRecording();
    ASSERT_TRUE(recorder->recording.load()) << app->message;
    for (int b = 0; b < row.blocks_before; ++b) recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
    recorder->Drain();
    for (int b = 0; b < kBlocks; ++b) recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
    FileFaults::Arm(row.while_taking);
    recorder->Drain();
    FileFaults::Disarm();
    const std::string mix = recorder->current;
    const std::string stems = mix.substr(0, mix.size() - 4) + "_stems/";
    // Named while they all stand (the clock stands still: the same names
    // every row).
    if (row.with_stems) NameStemFiles(stems);
    if (row.vanishes > 0) fs::remove(stem_files_[static_cast<size_t>(row.vanishes - 1)]);
    const std::string refused_stem = row.refused > 0 ? stems + std::to_string(row.refused) + "_" : "";
    if (row.refused >= 0) {
      const std::vector<FileFaults::Call> calls = FileFaults::Calls();
      const size_t at = static_cast<size_t>(row.while_taking[0].call - 1);
      ASSERT_LT(at, calls.size());
      EXPECT_EQ(calls[at].what, "write");
      const std::string file = FileOf(calls[at].path);
      if (row.refused == 0) {
        EXPECT_EQ(file, mix);
      } else {
        EXPECT_EQ(file.rfind(refused_stem, 0), 0u) << file;
      }
    }
    FileFaults::Arm(row.at_stop);
    ::testing::internal::CaptureStdout();
    app->Update(0.0f);
    const bool ended = !recorder->recording.load();
    EXPECT_EQ(ended, row.ends_itself);
    std::vector<std::string> boxes;
    for (const App::StatusBox& box : app->StatusBoxes()) boxes.push_back(box.text);
    if (!ended) {
      EXPECT_NE(std::find(boxes.begin(), boxes.end(), "REC 00:00"), boxes.end());
      EXPECT_EQ(SysRowValue(*app, 20), "STOP");
      app->ToggleMixRecording();
    } else {
      EXPECT_EQ(std::find_if(boxes.begin(), boxes.end(), [](const std::string& t) { return t.rfind("REC", 0) == 0; }),
                boxes.end());
      EXPECT_EQ(SysRowValue(*app, 20), "START");
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    FileFaults::Disarm();
    recorder->hold_writer.store(false);
    EXPECT_EQ(app->message, row.message);

    const uint32_t pushed = kPushed + static_cast<uint32_t>(row.blocks_before) * MixRecorder::kBlockFrames;
    EXPECT_TRUE(FileLeft(mix, row.mix, pushed)) << mix;
    // A file left damaged, or left as it stood, is named in the log.
    if (row.mix == Left::kStub) {
      EXPECT_NE(log.find("[fentrola] " + mix + " could be neither mended nor removed"), std::string::npos) << log;
    }
    if (row.mix == Left::kUnmended) {
      EXPECT_NE(log.find("[fentrola] " + mix + " was left as it stands: the card refused its mend"), std::string::npos)
          << log;
    }
    // The SYS page names a mix that stands, its header naming only frames
    // it holds.
    const bool mix_stands = row.mix != Left::kGone && row.mix != Left::kStub;
    EXPECT_EQ(app->last_recording, mix_stands ? mix : "");
    ASSERT_EQ(stem_files_.size(), 10u);
    if (!row.with_stems) {
      EXPECT_FALSE(PathOccupied(stems.substr(0, stems.size() - 1)));
      continue;
    }
    for (const std::string& stem : stem_files_) {
      const bool refused = !refused_stem.empty() && stem.rfind(refused_stem, 0) == 0;
      EXPECT_TRUE(FileLeft(stem, refused ? Left::kGone : row.stems, pushed)) << stem;
    }
  }
}

// A real card that fills during a take with no stems: the interface ends the
// take as soon as the writer thread finds the mix refused, and says how much
// of it the card holds.
TEST_F(AppRecordingFaultsTest, ATakeOnAFullCardEndsAsTheCardFills) {
  SharedStore(settings.record_stems, 0);
  ASSERT_TRUE(CreateDirectories(dir + "/recordings"));
  fenttest::SmallCard card(dir + "/recordings", 64L << 10);
  if (!card.Mounted()) GTEST_SKIP() << "no mount namespace for a small card";
  app->ToggleMixRecording();
  ASSERT_TRUE(recorder->recording.load()) << app->message;
  std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
  std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.0f);
  ASSERT_TRUE(testing::WaitForHandOff("the take to end once the card is full", [&] { return !recorder->recording.load(); },
                                      [&] {
                                        // As the audio thread would, without outrunning the ring.
                                        if (recorder->write_block.load() - recorder->read_block.load() < 128) {
                                          recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
                                        }
                                        app->Update(0.0f);
                                      }));
  EXPECT_EQ(SysRowValue(*app, 20), "START");
  const std::string mix = recorder->current;
  std::string error;
  const auto take = LoadWav(mix, &error);
  ASSERT_TRUE(take) << error;
  EXPECT_GT(take->frames, 0);
  EXPECT_EQ(fs::file_size(mix), 44u + 6u * static_cast<uint64_t>(take->frames));
  const int tenths = static_cast<int>(static_cast<int64_t>(take->frames) * 10 / MixRecorder::kRate);
  EXPECT_EQ(app->message, "RECORDING FAILED (CARD FULL) - MIX CUT SHORT AT " + std::to_string(tenths / 10) + "." +
                              std::to_string(tenths % 10) + " S");
}

// A take whose hand-off to the card is refused while it runs (the writer
// and hand-off threads at work): the mix's refusal ends the take at once, a
// stem's ends nothing. The kernel says once that it lost the pages of a
// refused sync and never writes them again, so a refused file's header
// names only the half second its first hand-off confirmed, or none; a
// refusal may lose some pages, not all, so the file keeps every byte it had
// past that, unnamed, whether or not the card would let it be removed. A
// file that lost frames the writer was handed (they came after its
// refusal) is cut short at what the card confirmed; one of which the card
// confirmed nothing is not confirmed.
TEST_F(AppRecordingFaultsTest, AHandOffTheCardRefusesEndsTheTakeOnlyForTheMix) {
  constexpr int kRound = MixRecorder::kHandOffBlocks;  // 0.5 s: one hand-off
  constexpr int kAfter = 40;                           // blocks pushed once the second is through
  constexpr uint32_t kHanded = kRound * MixRecorder::kBlockFrames;
  constexpr uint32_t kPushed = (2 * kRound + kAfter) * MixRecorder::kBlockFrames;
  using F = FileFaults::Fault;
  const int kEvery = FileFaults::kEvery;
  struct Row {
    const char* name;
    bool with_stems;
    std::vector<F> plan;  // from the start on, every thread's calls
    int refused;          // the file whose hand-off alone is refused: 0 the mix, 1..10 a stem, -1 all
    bool ends_itself;
    const char* message;
    uint32_t refused_named;  // frames a refused file's header names
    uint32_t refused_held;   // frames a refused file holds
  };
  // A round's fdatasyncs (and header pwrites) go the mix first, then the
  // stems in order: eleven a round with stems, one without.
  const Row rows[] = {
      {"the mix's second refused, read-only", true, {{kEvery, EROFS, "fdatasync", 0, 12}}, 0, true,
       "RECORDING FAILED (CARD READ-ONLY) - MIX CUT SHORT AT 0.5 S", kHanded, 2 * kHanded},
      {"the mix's second refused, no stems, I/O error", false, {{kEvery, EIO, "fdatasync", 0, 2}}, 0, true,
       "RECORDING FAILED (WRITE ERROR) - MIX CUT SHORT AT 0.5 S", kHanded, 2 * kHanded},
      {"stem 2's second refused, no space", true, {{kEvery, ENOSPC, "fdatasync", 0, 14}}, 2, false,
       "RECORDING FAILED (CARD FULL) - 1 FILE CUT SHORT", kHanded, 2 * kHanded},
      // The data made durable, the header naming it refused: every frame
      // after it is lost to the file.
      {"stem 2's first header refused, no space", true, {{kEvery, ENOSPC, "pwrite", 0, 3}}, 2, false,
       "RECORDING FAILED (CARD FULL) - 1 FILE CUT SHORT", kHanded, kHanded},
      {"the mix's first refused, read-only", true, {{kEvery, EROFS, "fdatasync", 0, 1}}, 0, true,
       "RECORDING FAILED (CARD READ-ONLY) - 1 FILE NOT CONFIRMED", 0, kHanded},
      {"stem 2's first refused, no space", true, {{kEvery, ENOSPC, "fdatasync", 0, 3}}, 2, false,
       "RECORDING FAILED (CARD FULL) - 1 FILE NOT CONFIRMED", 0, kHanded},
      {"every sync after the start refused", true, {{kEvery, EIO, "fdatasync"}, {kEvery, EIO, "fsync"}}, -1, true,
       "RECORDING FAILED (WRITE ERROR) - 11 FILES NOT CONFIRMED", 0, kHanded},
  };
  for (const Row& row : rows) {
    for (const bool pages_lost : {true, false}) {
      for (const bool unlink_refused : {false, true}) {
        SCOPED_TRACE(std::string(row.name) + (pages_lost ? ", the refused pages lost" : ", the refused pages kept") +
                     (unlink_refused ? ", unlinks refused" : ""));
        std::vector<F> plan = row.plan;
        for (F& f : plan) f.pages_lost = pages_lost;
        if (unlink_refused) plan.push_back({kEvery, EIO, "unlink"});
        Clear();
        SharedStore(settings.record_stems, row.with_stems ? 1 : 0);
        app->ToggleMixRecording();
        ASSERT_TRUE(recorder->recording.load()) << app->message;
        const std::string mix = recorder->current;
        FileFaults::Arm(plan, "", FileFaults::Counted::kEveryThread);
        // The blocks after the second round: what a refused file can no
        // longer take.
        PushHandedOn(2, kAfter);
        app->Update(0.0f);
        EXPECT_EQ(!recorder->recording.load(), row.ends_itself);
        EXPECT_EQ(SysRowValue(*app, 20), row.ends_itself ? "START" : "STOP");
        if (recorder->recording.load()) app->ToggleMixRecording();
        FileFaults::Disarm();
        EXPECT_EQ(app->message, row.message);

        // The files not refused hold every frame; a refused one names only
        // what its first hand-off confirmed (or none), every frame of it
        // the take's own (none a lost page), and keeps every byte it had.
        std::vector<std::string> files = {mix};
        if (row.with_stems) {
          NameStemFiles(mix.substr(0, mix.size() - 4) + "_stems");
          files.insert(files.end(), stem_files_.begin(), stem_files_.end());
        }
        const std::string refused_stem = "/" + std::to_string(row.refused) + "_";
        for (size_t i = 0; i < files.size(); ++i) {
          const bool refused = row.refused < 0 || (row.refused == 0 && i == 0) ||
                               (row.refused > 0 && files[i].find(refused_stem) != std::string::npos);
          const uint32_t named = refused ? row.refused_named : kPushed;
          const uint32_t held = refused ? row.refused_held : kPushed;
          const uint32_t level = i == 0 ? 0x200000u : 0x100000u;  // 0.25 and 0.125 at 24 bits
          std::string bytes;
          if (!ReadWholeFile(files[i], bytes)) {
            ADD_FAILURE() << files[i] << " is gone";
            continue;
          }
          EXPECT_EQ(bytes.size(), 44u + 6u * static_cast<uint64_t>(held)) << files[i] << ": every byte it had";
          if (bytes.size() < 44) continue;
          EXPECT_EQ(LittleU32(bytes, 40), 6u * named) << files[i];
          // Frame by frame, the take's own where the card kept its pages;
          // where a refused sync lost them, past the last good one, zeros.
          uint32_t takes = 0;
          for (size_t at = 44; at + 6 <= bytes.size(); at += 6) {
            takes += (LittleU32(bytes, at) & 0xFFFFFFu) == level;
          }
          const uint32_t kept = refused && pages_lost && row.plan[0].what != std::string("pwrite") ? named : held;
          EXPECT_EQ(takes, kept) << files[i];
          if (named == 0) continue;
          std::string error;
          const auto wav = LoadWav(files[i], &error);
          EXPECT_TRUE(wav) << files[i] << ": " << error;
          if (!wav) continue;
          EXPECT_FALSE(wav->cut_short) << files[i];
          EXPECT_EQ(static_cast<uint32_t>(wav->frames), named) << files[i];
        }
        EXPECT_EQ(app->last_recording, mix) << "the SYS page names the mix while it stands";
      }
    }
  }
}

// A take with stems handed to the card once (half a second confirmed under
// the mix's header), then more: where the stop's own call and then the
// mend of the mix are refused, the mix is not removed for it. It keeps
// every byte it had, under a header that names only frames the card
// confirmed, and is said to be not confirmed; so it is where the
// recordings folder's sync is refused as well (the stop's fsyncs: the
// mix's own where it gets that far, the ten stems, their folder, then the
// recordings folder).
TEST_F(AppRecordingFaultsTest, AStopWhoseMendTheCardRefusesKeepsEveryByteOfTheMix) {
  constexpr int kAfter = 40;
  constexpr uint32_t kHanded = MixRecorder::kHandOffBlocks * MixRecorder::kBlockFrames;
  constexpr uint32_t kPushed = (MixRecorder::kHandOffBlocks + kAfter) * MixRecorder::kBlockFrames;
  using F = FileFaults::Fault;
  const int kEvery = FileFaults::kEvery;
  struct Row {
    const char* name;
    std::vector<F> at_stop;
    int recordings_folder_fsync;  // the stop's fsync of the recordings folder
    const char* message;
    uint32_t named;  // the frames the mix's header names
  };
  const Row rows[] = {
      {"the final header's write and the mend's refused", {{kEvery, EIO, "pwrite", 0, 1}, {kEvery, EIO, "pwrite", 0, 2}},
       12, "RECORDING FAILED (WRITE ERROR) - 1 FILE NOT CONFIRMED", kHanded},
      {"the stop's fsync and the mend's cut refused", {{kEvery, EIO, "fsync", 0, 1}, {kEvery, EIO, "ftruncate", 0, 1}},
       13, "RECORDING FAILED (WRITE ERROR) - 1 FILE NOT CONFIRMED", kPushed},
      {"the stop's data sync and the mend's cut refused",
       {{kEvery, EROFS, "fdatasync", 0, 1, true}, {kEvery, EROFS, "ftruncate", 0, 1}}, 12,
       "RECORDING FAILED (CARD READ-ONLY) - 1 FILE NOT CONFIRMED", kHanded},
  };
  for (const Row& row : rows) {
    for (const bool folder_refused : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (folder_refused ? ", the recordings folder's sync refused" : ""));
      Clear();
      app->ToggleMixRecording();
      ASSERT_TRUE(recorder->recording.load()) << app->message;
      const std::string mix = recorder->current;
      PushHandedOn(1, kAfter);
      std::vector<F> plan = row.at_stop;
      if (folder_refused) plan.push_back({kEvery, ENOSPC, "fsync", 0, row.recordings_folder_fsync});
      FileFaults::Arm(plan);
      app->ToggleMixRecording();
      FileFaults::Disarm();
      EXPECT_EQ(app->message, row.message);
      EXPECT_EQ(app->last_recording, mix) << "the mix stands: the SYS page names it";

      NameStemFiles(mix.substr(0, mix.size() - 4) + "_stems");
      for (const std::string& stem : stem_files_) EXPECT_TRUE(FileLeft(stem, Left::kWhole, kPushed)) << stem;
      EXPECT_TRUE(PathOccupied(mix)) << "the mix stands";
      if (!PathOccupied(mix)) continue;
      EXPECT_EQ(fs::file_size(mix), 44u + 6u * kPushed) << "every byte the mix had";
      std::string error;
      const auto wav = LoadWav(mix, &error);
      EXPECT_TRUE(wav) << error;
      if (wav) {
        EXPECT_EQ(static_cast<uint32_t>(wav->frames), row.named);
      }
    }
  }
}

// A WAV file's bytes hold a whole take of `frames` 24-bit stereo frames: its
// size fields match its length and name exactly those frames.
::testing::AssertionResult WholeTake(const std::string& bytes, uint32_t frames) {
  const auto u32 = [&bytes](size_t at) { return LittleU32(bytes, at); };
  if (bytes.size() < 44) return ::testing::AssertionFailure() << bytes.size() << " bytes, no whole header";
  const uint32_t data = u32(40);
  if (bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0 || u32(4) != data + 36 ||
      bytes.size() != 44u + data || data != 6u * frames) {
    return ::testing::AssertionFailure() << bytes.size() << " bytes, header data size " << data << ", said "
                                         << frames << " frames";
  }
  return ::testing::AssertionSuccess();
}

// A row of the crash walk: a take, on a card that has its folder and an
// earlier take or is fresh (no recordings or samples folder yet).
struct CrashRow {
  Take take;
  bool earlier;  // an earlier take of the same kind stands, called SAVED
  const char* name;
};

void PrintTo(const CrashRow& r, std::ostream* os) { *os << r.name; }

class AppRecordingCrashTest : public AppRecordingFaultsTest, public ::testing::WithParamInterface<CrashRow> {
 protected:
  // What the App called SAVED so far: each file (below the card) and the
  // bytes it held when it was said, which every crash state must keep.
  struct Said {
    std::string path;
    std::string bytes;
    uint32_t frames;
  };

  // Records one take under the plan, armed with the crash record from its
  // start (a mix) or its save (a sampler take); the calls counted.
  std::vector<FileFaults::Call> RecordArmed(Take take, const std::vector<FileFaults::Fault>& plan) {
    if (take == Take::kMixWithStems) {
      FileFaults::Arm(plan, dir);
      app->ToggleMixRecording();
      if (recorder->recording.load()) {
        std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
        std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.125f);
        for (int b = 0; b < kMixBlocks; ++b) {
          recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
        }
        app->ToggleMixRecording();
      }
      FileFaults::Disarm();
      return FileFaults::Calls();
    }
    app->StartRecording(8, take == Take::kInputTake ? 1 : 0);
    FillSampleRecorder(0, kSampleFrames, 0);
    FileFaults::Arm(plan, dir);
    Tap(kA);
    FileFaults::Disarm();
    return FileFaults::Calls();
  }

  // The files of the take just recorded that the App called SAVED (none
  // when it did not say so).
  std::vector<Said> SaidNow(Take take) {
    std::vector<Said> said;
    const auto add = [&](const std::string& path, uint32_t frames) {
      said.push_back({path.substr(dir.size() + 1), Read(path), frames});
    };
    if (take == Take::kMixWithStems) {
      const std::string mix = recorder->current;
      if (app->message != "SAVED " + fs::path(mix).filename().string()) return said;
      add(mix, kMixBlocks * MixRecorder::kBlockFrames);
      for (const auto& entry : fs::directory_iterator(mix.substr(0, mix.size() - 4) + "_stems")) {
        add(entry.path().string(), kMixBlocks * MixRecorder::kBlockFrames);
      }
      return said;
    }
    const std::string& m = app->message;
    if (m.rfind("SAVED REC_", 0) != 0 || m.size() < 17) return said;
    EXPECT_EQ(m.substr(17), " (1.0 S)") << m;
    add(dir + "/samples/" + m.substr(6, 11), kSampleFrames);
    return said;
  }

  // The card as the row starts: fresh, or with an earlier take (recorded
  // and said SAVED like any other).
  void Lay(const CrashRow& row) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    earlier_.clear();
    app->LoadSample(8, "");
    if (!row.earlier) return;
    RecordArmed(row.take, {});
    earlier_ = SaidNow(row.take);
    ASSERT_FALSE(earlier_.empty()) << app->message;
    // Another second on the recorder's clock: the next mix is a new name.
    recorder->wall_clock = [] { return std::time_t{1767225601}; };
  }

  std::vector<Said> earlier_;
};

// A cut at each file call of the take's start and stop (a mix) or save (a
// sampler take), and a cut just after it all: in every state the cut may
// leave, each file the App called SAVED stands with the bytes it had when
// it was said, a header matching its data and the frames that were said.
TEST_P(AppRecordingCrashTest, WhatWasCalledSavedOutlivesEveryCut) {
  const CrashRow& row = GetParam();
  Lay(row);
  if (HasFatalFailure()) return;
  const std::vector<FileFaults::Call> calls = RecordArmed(row.take, {});
  size_t runs = 0, states = 0;
  for (size_t n = 1; n <= calls.size() + 1; ++n) {
    // n past the last call: the whole take ran, then the power went.
    const bool after = n == calls.size() + 1;
    SCOPED_TRACE(after ? std::string("a cut after the last call") : "a cut at call " + std::to_string(n) + " (" +
                                                                         calls[n - 1].what + " " + calls[n - 1].path + ")");
    Lay(row);
    if (HasFatalFailure()) return;
    RecordArmed(row.take, after ? std::vector<FileFaults::Fault>{} : std::vector<FileFaults::Fault>{{static_cast<int>(n), FileFaults::kCut}});
    ++runs;
    // (A cut at a close after the last fsync leaves the take SAVED.)
    std::vector<Said> said = earlier_;
    const std::vector<Said> now = SaidNow(row.take);
    said.insert(said.end(), now.begin(), now.end());
    for (const Said& s : said) EXPECT_TRUE(WholeTake(s.bytes, s.frames)) << s.path;
    for (const CrashState& state : CrashStates()) {
      ++states;
      SCOPED_TRACE("lost: " + state.lost);
      for (const Said& s : said) {
        const auto at = std::find_if(state.entries.begin(), state.entries.end(),
                                     [&s](const CrashState::Entry& e) { return e.path == s.path; });
        if (at == state.entries.end()) {
          ADD_FAILURE() << s.path << " was called SAVED and is gone";
          continue;
        }
        EXPECT_TRUE(at->content == s.bytes) << s.path << " holds " << at->content.size() << " bytes, not the "
                                            << s.bytes.size() << " it held when it was called SAVED";
      }
    }
    if (HasFailure()) return;  // one cut's account is enough to read
  }
  std::printf("[walked] %s, %s: %zu calls, %zu cuts, %zu crash states\n", TakeName(row.take),
              row.earlier ? "after an earlier take" : "the first on the card", calls.size(), runs, states);
}

// What a WAV file left by a cut gives a player: nothing when none of it
// reached the card (an empty file), else a whole header whose data size is
// whole 24-bit stereo frames, all of them in the file. *data: that size.
::testing::AssertionResult PlaysWhatItsHeaderSays(const std::string& bytes, uint32_t* data) {
  *data = 0;
  if (bytes.empty()) return ::testing::AssertionSuccess();
  const auto u32 = [&bytes](size_t at) { return LittleU32(bytes, at); };
  if (bytes.size() < 44) return ::testing::AssertionFailure() << bytes.size() << " bytes, no whole header";
  *data = u32(40);
  if (bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 || bytes.compare(36, 4, "data") != 0 ||
      u32(4) != *data + 36 || *data % 6 != 0 || 44u + static_cast<uint64_t>(*data) > bytes.size()) {
    return ::testing::AssertionFailure() << bytes.size() << " bytes, header data size " << *data << ", RIFF size "
                                         << u32(4);
  }
  return ::testing::AssertionSuccess();
}

// A mix with stems cut off while it runs, at a spread of its file calls from
// the start through two hand-offs to the stop (the hand-off thread's calls
// counted with the rest): in every state the cut may leave, each file of
// the take plays exactly what its header says, and once two hand-offs are
// through (about a second), every file is there with that second in it.
TEST_F(AppRecordingFaultsTest, ACutWhileATakeRunsLeavesFilesThatPlayWhatTheirHeadersSay) {
  constexpr int kRound = MixRecorder::kHandOffBlocks;
  const std::vector<float> master(MixRecorder::kBlockFrames, 0.25f);
  const std::vector<float> voices(MixRecorder::kVoices * MixRecorder::kBlockFrames, 0.125f);
  size_t started = 0;       // calls made by the start
  size_t handed_twice = 0;  // calls made once two hand-offs were through
  std::string mix;
  // One take under the plan: two hand-offs' worth of blocks, each hand-off
  // awaited so that the calls come in the same order every run, then a few
  // blocks more and the stop.
  const auto take = [&](const std::vector<FileFaults::Fault>& plan) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    FileFaults::Arm(plan, dir, FileFaults::Counted::kEveryThread);
    app->ToggleMixRecording();
    ASSERT_TRUE(recorder->recording.load()) << app->message;
    mix = recorder->current;
    started = FileFaults::Calls().size();
    for (int round = 1; round <= 2; ++round) {
      for (int b = 0; b < kRound; ++b) recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
      ASSERT_TRUE(testing::WaitForHandOff("hand-off " + std::to_string(round),
                                          [&] { return recorder->handoffs.load() >= round; }));
    }
    handed_twice = FileFaults::Calls().size();
    for (int b = 0; b < 10; ++b) recorder->PushBlock(master.data(), master.data(), voices.data(), voices.data());
    ASSERT_TRUE(testing::WaitForHandOff("the writer thread to empty the ring", [&] {
      return recorder->read_block.load() == recorder->write_block.load();
    }));
    app->ToggleMixRecording();
    FileFaults::Disarm();
  };
  take({});
  if (HasFatalFailure()) return;
  ASSERT_EQ(app->message, "SAVED " + fs::path(mix).filename().string());
  const std::vector<FileFaults::Call> calls = FileFaults::Calls();
  const size_t marked = handed_twice;
  const std::string recordings = dir + "/recordings";
  const std::string stems = mix.substr(0, mix.size() - 4) + "_stems";
  const std::string laid = dir + "/laid";
  const uint32_t second = kRound * MixRecorder::kBlockFrames * 6u;  // what the first hand-off made durable

  // Every call after the start (the crash walk above cuts the start) but
  // the data writes after the first of a run: a cut later in a run of
  // writes leaves only more bytes past what any header names, none of them
  // durable. And each call of the second hand-off's end and the stop's
  // start, where the last header becomes durable.
  size_t last_sync = 0;
  for (size_t n = 1; n <= calls.size(); ++n) {
    if (calls[n - 1].what == "fsync") last_sync = n;
  }
  std::vector<size_t> cuts;
  for (size_t n = started + 1; n <= calls.size(); ++n) {
    const bool later_write = calls[n - 1].what == "write" && calls[n - 2].what == "write";
    if (!later_write || (n + 3 > marked && n < marked + 3)) cuts.push_back(n);
  }
  size_t states = 0;
  for (const size_t n : cuts) {
    SCOPED_TRACE("a cut at call " + std::to_string(n) + " (" + calls[n - 1].what + " " + calls[n - 1].path + ")");
    take({{static_cast<int>(n), FileFaults::kCut}});
    if (HasFatalFailure()) return;
    // Only a cut after the stop's last sync (the folder's descriptor being
    // closed) leaves a take that is whole on the card, and may say so.
    if (n <= last_sync) {
      EXPECT_EQ(app->message.find("SAVED"), std::string::npos) << app->message;
    }
    const std::vector<CrashState> left = CrashStates();
    for (const CrashState& state : left) {
      ++states;
      SCOPED_TRACE("lost: " + state.lost);
      size_t files = 0;
      for (const CrashState::Entry& e : state.entries) {
        if (e.kind != 'f' || e.path.size() < 4 || e.path.compare(e.path.size() - 4, 4, ".wav") != 0) continue;
        ++files;
        uint32_t data = 0;
        EXPECT_TRUE(PlaysWhatItsHeaderSays(e.content, &data)) << e.path;
        if (n > marked) {
          EXPECT_GE(data, second) << e.path << ": the first hand-off's second is not in it";
        }
      }
      if (n > marked) {
        EXPECT_EQ(files, 11u) << "every file of the take outlives the cut";
      }
      // Laid on a card, the worst and the best a cut may leave play as their
      // headers say to the program's own reader.
      if (state.lost != "nothing" && state.lost != "everything not durable") continue;
      ASSERT_TRUE(LayCrashState(state, laid));
      for (const CrashState::Entry& e : state.entries) {
        if (e.kind != 'f' || e.content.size() <= 44) continue;
        uint32_t data = 0;
        if (!PlaysWhatItsHeaderSays(e.content, &data) || data == 0) continue;
        std::string error;
        const auto wav = LoadWav(laid + "/" + e.path, &error);
        ASSERT_TRUE(wav) << e.path << ": " << error;
        EXPECT_EQ(static_cast<uint64_t>(wav->frames) * 6u, data) << e.path;
        EXPECT_FALSE(wav->cut_short) << e.path;
      }
      fs::remove_all(laid);
    }
    if (HasFailure()) return;  // one cut's account is enough to read
  }
  std::printf("[walked] a mix with stems cut while it runs: %zu calls (%zu of the start), %zu cuts, %zu crash "
              "states\n", calls.size(), started, cuts.size(), states);
}

INSTANTIATE_TEST_SUITE_P(Recordings, AppRecordingCrashTest,
                         ::testing::Values(CrashRow{Take::kMixWithStems, false, "FirstMixWithStems"},
                                           CrashRow{Take::kMixWithStems, true, "NextMixWithStems"},
                                           CrashRow{Take::kInputTake, false, "FirstInputTake"},
                                           CrashRow{Take::kInputTake, true, "NextInputTake"},
                                           CrashRow{Take::kSampledTake, false, "FirstSampledTake"},
                                           CrashRow{Take::kSampledTake, true, "NextSampledTake"}),
                         [](const ::testing::TestParamInfo<CrashRow>& info) { return std::string(info.param.name); });

}  // namespace recording_faults_test
}  // namespace fent

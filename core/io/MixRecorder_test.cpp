#include "core/io/MixRecorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <thread>
#include <filesystem>
#include <regex>

#include "core/io/FileCalls.h"
#include "core/io/WavReader.h"
#include "core/io/WavTestFixture.h"
#include "tests/support/HandOff.h"

namespace fent {
namespace {

namespace fs = std::filesystem;
constexpr int kFrames = MixRecorder::kBlockFrames;

// A block whose every sample tells where it came from: block b, part p
// (0 master, 1..10 voices), side, frame.
float Value(int b, int part, int side, int i) {
  return 0.9f * std::sin(0.37f * static_cast<float>(b * 7 + part * 3 + side) + 0.011f * i);
}

struct Block {
  float master[2][kFrames];
  float voices[2][MixRecorder::kVoices * kFrames];
  explicit Block(int b) {
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < kFrames; ++i) master[side][i] = Value(b, 0, side, i);
      for (int v = 0; v < MixRecorder::kVoices; ++v) {
        for (int i = 0; i < kFrames; ++i) voices[side][v * kFrames + i] = Value(b, 1 + v, side, i);
      }
    }
  }
  void PushTo(MixRecorder& r) const { r.PushBlock(master[0], master[1], voices[0], voices[1]); }
};

// What a 24-bit file reads back for x.
float At24(float x) {
  return static_cast<float>(std::nearbyint(static_cast<double>(x) * 8388607.0) / 8388608.0);
}

// The recorded file holds exactly blocks `fed` of `part`, in order.
void ExpectContent(const std::string& path, const std::vector<int>& fed, int part) {
  std::string error;
  const auto s = LoadWav(path, &error);
  ASSERT_TRUE(s) << path << ": " << error;
  ASSERT_EQ(s->frames, static_cast<int>(fed.size()) * kFrames) << path;
  for (size_t k = 0; k < fed.size(); ++k) {
    for (int i = 0; i < kFrames; ++i) {
      const size_t j = k * kFrames + i;
      ASSERT_EQ(s->left[j], At24(Value(fed[k], part, 0, i))) << path << " block " << k;
      ASSERT_EQ(s->right[j], At24(Value(fed[k], part, 1, i))) << path << " block " << k;
    }
  }
}

std::string Stamp(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
  return text;
}

TEST(MixRecorder, FiveSecondsOfMixAreWrittenExactly) {
  wavtest::TempFolder tmp;
  MixRecorder r;
  const std::string folder = tmp.Path("home/recordings");
  const std::string path = r.Start(folder, 24, false, nullptr);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                               std::regex("FENTROLA_[0-9]{8}_[0-9]{6}\\.wav")))
      << path;
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder));
  EXPECT_EQ(r.current, path);
  EXPECT_TRUE(r.recording.load());

  // Five seconds, fed as fast as the real writer thread keeps up.
  constexpr int kBlocks = 5 * 48000 / kFrames;
  std::vector<int> fed;
  for (int b = 0; b < kBlocks; ++b) {
    if (r.write_block.load() - r.read_block.load() >= 200) {
      ASSERT_TRUE(testing::WaitForHandOff("the writer thread to drain the ring below 100 blocks", [&] { return r.write_block.load() - r.read_block.load() < 100; }));
    }
    Block(b).PushTo(r);
    fed.push_back(b);
  }
  EXPECT_EQ(r.frames.load(), static_cast<uint64_t>(kBlocks) * kFrames);
  r.Stop();
  EXPECT_FALSE(r.recording.load());
  EXPECT_EQ(r.overflow.load(), 0);
  EXPECT_EQ(r.current, path) << "the last recording's name stays for the interface";

  const wavtest::Bytes b = tmp.Get(path);
  EXPECT_EQ(wavtest::GetU32(b, 40), 5u * 48000 * 2 * 3);
  EXPECT_EQ(b.size(), 44u + 5u * 48000 * 2 * 3);
  ExpectContent(path, fed, 0);
  EXPECT_FALSE(fs::exists(fs::path(folder) / (fs::path(path).stem().string() + "_stems")));

  // Blocks after Stop go nowhere.
  Block(0).PushTo(r);
  EXPECT_EQ(r.frames.load(), static_cast<uint64_t>(kBlocks) * kFrames);
  r.Stop();
}

TEST(MixRecorder, StemsHoldEachVoiceUnderItsName) {
  wavtest::TempFolder tmp;
  const char* names[10] = {"PLAITS", "BRAIDS", "RINGS", "A/B\\C", "TIDES",
                           "WARPS",  "PEAKS",  "STAGES", "SAMPLER", "SAMPLER"};
  for (const bool with_names : {true, false}) {
    MixRecorder r;
    const std::string path = r.Start(tmp.Path("rec"), 24, true, with_names ? names : nullptr);
    ASSERT_FALSE(path.empty());
    std::vector<int> fed;
    for (int b = 0; b < 12; ++b) {
      Block(b).PushTo(r);
      fed.push_back(b);
    }
    r.Stop();
    const fs::path stems = fs::path(path).parent_path() / (fs::path(path).stem().string() + "_stems");
    ASSERT_TRUE(fs::is_directory(stems));
    ExpectContent(path, fed, 0);
    for (int v = 1; v <= 10; ++v) {
      std::string name = with_names ? names[v - 1] : "VOICE";
      if (v == 4 && with_names) name = "A_B_C";  // stays one file inside the folder
      const fs::path stem = stems / (std::to_string(v) + "_" + name + ".wav");
      ASSERT_TRUE(fs::exists(stem)) << stem;
      ExpectContent(stem.string(), fed, v);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(stems), fs::directory_iterator()), 10);
  }
}

// A wall clock that stands still: every recording is started in one second.
constexpr std::time_t kOneSecond = 1767225600;
std::time_t StandingClock() { return kOneSecond; }

TEST(MixRecorder, NamesTakenInTheSameSecondGetSuffixes) {
  wavtest::TempFolder tmp;
  // Three recordings in one second: base, _2, _3.
  const std::string folder = tmp.Path("rec");
  const std::string base = folder + "/FENTROLA_" + Stamp(kOneSecond);
  MixRecorder r;
  r.wall_clock = &StandingClock;
  std::vector<std::string> paths;
  for (int k = 0; k < 3; ++k) {
    paths.push_back(r.Start(folder, 16, false, nullptr));
    r.Stop();
  }
  EXPECT_EQ(paths, (std::vector<std::string>{base + ".wav", base + "_2.wav", base + "_3.wav"}));

  // A stems folder left behind (its mix file deleted) still takes the name.
  const std::string left = tmp.Path("left");
  fs::create_directories(left);
  fs::create_directory(left + "/FENTROLA_" + Stamp(kOneSecond) + "_stems");
  EXPECT_EQ(r.Start(left, 16, false, nullptr), left + "/FENTROLA_" + Stamp(kOneSecond) + "_2.wav");
  r.Stop();
}

TEST(MixRecorder, StartWhileRecordingAndStopWhileIdleChangeNothing) {
  wavtest::TempFolder tmp;
  MixRecorder r;
  r.Stop();
  const std::string path = r.Start(tmp.Path("rec"), 16, false, nullptr);
  ASSERT_FALSE(path.empty());
  Block(1).PushTo(r);
  EXPECT_EQ(r.Start(tmp.Path("elsewhere"), 24, true, nullptr), path);
  EXPECT_FALSE(fs::exists(tmp.Path("elsewhere")));
  EXPECT_FALSE(r.stems.load());
  Block(2).PushTo(r);
  r.Stop();
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path("rec")), fs::directory_iterator()), 1);
  const auto s = LoadWav(path, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames, 2 * kFrames);
}

TEST(MixRecorder, FolderThatCannotBeMadeFailsCleanly) {
  wavtest::TempFolder tmp;
  tmp.Put("file", {1, 2, 3});
  MixRecorder r;
  EXPECT_EQ(r.Start(tmp.Path("file"), 24, true, nullptr), "");
  EXPECT_FALSE(r.recording.load());
  Block(0).PushTo(r);
  EXPECT_EQ(r.frames.load(), 0u);
  r.Stop();
}

TEST(MixRecorder, StalledWriterDropsAndCountsBlocksThenResumes) {
  wavtest::TempFolder tmp;
  MixRecorder r;
  r.hold_writer.store(true);
  const std::string path = r.Start(tmp.Path("rec"), 24, false, nullptr);
  ASSERT_FALSE(path.empty());
  std::vector<int> kept;
  for (int b = 0; b < 300; ++b) {
    Block(b).PushTo(r);
    if (b < MixRecorder::kRingBlocks) kept.push_back(b);
  }
  EXPECT_EQ(r.overflow.load(), 300 - MixRecorder::kRingBlocks);
  EXPECT_EQ(r.write_block.load(), MixRecorder::kRingBlocks);
  EXPECT_EQ(r.read_block.load(), 0);

  r.hold_writer.store(false);
  ASSERT_TRUE(testing::WaitForHandOff("the writer thread to read the whole ring", [&] { return r.read_block.load() == MixRecorder::kRingBlocks; }));
  for (int b = 300; b < 310; ++b) {
    Block(b).PushTo(r);
    kept.push_back(b);
  }
  EXPECT_EQ(r.overflow.load(), 300 - MixRecorder::kRingBlocks);
  r.Stop();
  ExpectContent(path, kept, 0);

  // A new recording starts its counts afresh.
  r.hold_writer.store(false);
  ASSERT_FALSE(r.Start(tmp.Path("rec"), 24, false, nullptr).empty());
  EXPECT_EQ(r.overflow.load(), 0);
  EXPECT_EQ(r.frames.load(), 0u);
  r.Stop();
}

TEST(MixRecorder, ARecordingTheCardRefusesIsReportedAsFailed) {
  wavtest::TempFolder tmp;
  MixRecorder r;
  {
    wavtest::FileSizeLimit limit(20000);  // room for the headers and a few blocks
    ASSERT_FALSE(r.Start(tmp.Path("rec"), 24, true, nullptr).empty());
    for (int b = 0; b < 40; ++b) Block(b).PushTo(r);
    ASSERT_TRUE(testing::WaitForHandOff("the writer thread to read 40 blocks", [&] { return r.read_block.load() == 40; }));
    // The writer thread says at once that the mix cannot be written.
    EXPECT_TRUE(r.mix_failed.load());
    EXPECT_FALSE(r.Stop());
  }
  // The same recording with room to spare is reported as saved.
  ASSERT_FALSE(r.Start(tmp.Path("rec"), 24, true, nullptr).empty());
  EXPECT_FALSE(r.mix_failed.load()) << "a new take starts unfailed";
  for (int b = 0; b < 40; ++b) Block(b).PushTo(r);
  EXPECT_TRUE(r.Stop());
  EXPECT_FALSE(r.mix_failed.load());
  EXPECT_FALSE(r.Stop()) << "nothing is recording any more";
}

// A card that takes its time over every hand-off (half a second for each
// write-out and each fdatasync): the ring is still emptied as the audio
// thread fills it, so a take with stems loses nothing while memory holds
// what the card has not yet taken, and is saved whole at the stop.
TEST(MixRecorder, ASlowCardCostsATakeNoGap) {
  wavtest::TempFolder tmp;
  MixRecorder r;
  const std::string path = r.Start(tmp.Path("rec"), 24, true, nullptr);
  ASSERT_FALSE(path.empty());
  FileFaults::Arm({{FileFaults::kEvery, FileFaults::kSlow, "sync_file_range", 500},
                   {FileFaults::kEvery, FileFaults::kSlow, "fdatasync", 500}},
                  "", FileFaults::Counted::kEveryThread);
  // Three seconds pushed as the audio thread pushes them, a block every
  // 4 ms, never waiting for the writer.
  constexpr int kBlocks = 3 * 48000 / kFrames;
  std::vector<int> fed;
  const auto begun = std::chrono::steady_clock::now();
  for (int b = 0; b < kBlocks; ++b) {
    std::this_thread::sleep_until(begun + std::chrono::microseconds(4000 * b));
    Block(b).PushTo(r);
    fed.push_back(b);
  }
  size_t handed_on = 0;
  for (const FileFaults::Call& c : FileFaults::Calls()) handed_on += c.what == "sync_file_range";
  EXPECT_GT(handed_on, 0u) << "the take was handed to the slow card while it ran";
  EXPECT_TRUE(r.Stop());
  FileFaults::Disarm();
  EXPECT_EQ(r.overflow.load(), 0) << "blocks lost to the slow card";
  EXPECT_FALSE(r.mix_failed.load());
  ExpectContent(path, fed, 0);
  const fs::path stems = fs::path(path).parent_path() / (fs::path(path).stem().string() + "_stems");
  for (int v = 1; v <= MixRecorder::kVoices; ++v) {
    ExpectContent((stems / (std::to_string(v) + "_VOICE.wav")).string(), fed, v);
  }
}

// The stop fsyncs every file, then each folder once; a folder whose fsync
// fails fails the save of every file in it, each of which stands whole.
TEST(MixRecorder, TheStopSyncsEachFolderOnce) {
  wavtest::TempFolder tmp;
  const std::string folder = tmp.Path("rec");
  constexpr int kBlocks = 12;
  // What each folder sync is, by the folder's open right before it.
  const auto folder_fsyncs = [](const std::vector<FileFaults::Call>& calls) {
    std::map<std::string, std::vector<int>> at;
    for (size_t i = 1; i < calls.size(); ++i) {
      if (calls[i].what == "fsync" && calls[i - 1].what == "open" && (calls[i - 1].flags & O_DIRECTORY) != 0) {
        at[calls[i - 1].path].push_back(static_cast<int>(i + 1));
      }
    }
    return at;
  };
  std::map<std::string, std::vector<int>> plain;
  std::string stems;
  struct Case {
    const char* name;
    bool stems_folder;  // which folder's fsync fails (else the recordings folder's)
    int cut;            // files whose save fails (whole, not confirmed)
  };
  const Case cases[] = {{"plain", false, 0}, {"the stems' folder fails", true, 10},
                        {"the recordings folder fails", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixRecorder r;
    const std::string path = r.Start(folder, 24, true, nullptr);
    ASSERT_FALSE(path.empty());
    for (int b = 0; b < kBlocks; ++b) Block(b).PushTo(r);
    std::vector<FileFaults::Fault> plan;
    if (c.cut > 0) plan.push_back({plain.at(c.stems_folder ? stems : folder).at(0), EIO});
    FileFaults::Arm(plan);
    EXPECT_EQ(r.Stop(), c.cut == 0);
    FileFaults::Disarm();
    stems = path.substr(0, path.size() - 4) + "_stems";
    const auto synced = folder_fsyncs(FileFaults::Calls());
    if (c.cut == 0) {
      plain = synced;
      EXPECT_EQ(synced.size(), 2u);
      EXPECT_EQ(synced.count(folder) ? synced.at(folder).size() : 0u, 1u) << "the recordings folder";
      EXPECT_EQ(synced.count(stems) ? synced.at(stems).size() : 0u, 1u) << "the stems' folder";
      size_t fsyncs = 0;
      for (const FileFaults::Call& call : FileFaults::Calls()) fsyncs += call.what == "fsync";
      EXPECT_EQ(fsyncs, 11u + 2u) << "each file once, each folder once";
      continue;
    }
    EXPECT_EQ(r.stop_error, EIO);
    // Every frame stands: the files are whole, only not confirmed.
    EXPECT_EQ(r.files_unconfirmed, c.cut);
    EXPECT_EQ(r.files_cut + r.files_removed + r.files_damaged, 0);
    std::vector<int> fed;
    for (int b = 0; b < kBlocks; ++b) fed.push_back(b);
    ExpectContent(path, fed, 0);
    for (int v = 1; v <= MixRecorder::kVoices; ++v) {
      ExpectContent(stems + "/" + std::to_string(v) + "_VOICE.wav", fed, v);
    }
  }
}

TEST(MixRecorder, DestructionFinishesARunningRecording) {
  wavtest::TempFolder tmp;
  std::string path;
  {
    MixRecorder r;
    path = r.Start(tmp.Path("rec"), 16, true, nullptr);
    for (int b = 0; b < 5; ++b) Block(b).PushTo(r);
  }
  const wavtest::Bytes bytes = tmp.Get(path);
  EXPECT_EQ(wavtest::GetU32(bytes, 40), 5u * kFrames * 4);
}

}  // namespace
}  // namespace fent

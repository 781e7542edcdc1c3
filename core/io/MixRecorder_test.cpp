#include "core/io/MixRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <regex>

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

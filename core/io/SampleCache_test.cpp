// When the sample cache trusts a file's time and when it compares the bytes:
// a clock the test sets and file times put exactly where a case needs them,
// so nothing here waits on or reads the real clock.
#include "core/io/SampleCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/io/WavTestFixture.h"

namespace fent {
namespace sample_cache_test {

using wavtest::Bytes;

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kMilli = 1000000;
constexpr int64_t kStep = 2 * kSecond;  // a FAT card's time step
constexpr int64_t kLook = 1700000000 * kSecond;  // the moment the cache looks

// A cache whose clock reads `now`, and takes of one length written over one
// file in place (its inode kept), each dated as the case asks.
struct CardAndCache {
  int64_t now = kLook;
  SampleCache cache;
  wavtest::TempFolder folder;
  std::string path = folder.Path("take.wav");
  std::vector<std::shared_ptr<const SampleData>> voices;  // what the voices hold

  CardAndCache() { cache.UseWallClock([this] { return now; }); }
  CardAndCache(const CardAndCache&) = delete;
  CardAndCache& operator=(const CardAndCache&) = delete;

  // A take of 4800 frames at one level (a 16-bit value), dated `modified`.
  void Take(int level, int64_t modified) {
    Bytes data;
    for (int i = 0; i < 4800; ++i) wavtest::PutU16(data, static_cast<uint32_t>(level));
    const Bytes file = wavtest::SimpleWav(1, 1, 48000, 16, data);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const timespec when{static_cast<time_t>(modified / kSecond), static_cast<long>(modified % kSecond)};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // The level of the take a voice loading the file now plays (-1: none).
  int Load() {
    std::string error;
    std::shared_ptr<const SampleData> sample = cache.Load(path, &error);
    if (!sample) return -1;
    voices.push_back(sample);  // held, as a voice holds it
    return static_cast<int>(std::lround(sample->left[0] * 32768.0f));
  }
  bool Shared() const { return voices.size() >= 2 && voices.back() == voices[voices.size() - 2]; }
};

// A file's time is trusted only once it lies more than a step before the
// moment the cache looks; any time within a step of it, before (written
// while it was read) or after (a clock a little behind the card), has the
// bytes compared, so a new take of the same length under the old name and
// the same time plays. A time more than a step ahead (a clock with no
// battery) is trusted too: no write of this run can have given it.
TEST(SampleCache, AFileTimeIsTrustedOnlyOutsideTheStepAroundTheLook) {
  const struct {
    const char* dated;
    int64_t from_look;
    bool compared;
  } cases[] = {
      {"a minute before", -60 * kSecond, false},
      {"just over a step before", -kStep - kMilli, false},
      {"a step before", -kStep, true},
      {"a second before", -kSecond, true},
      {"at the look", 0, true},
      {"a second after", kSecond, true},
      {"a step after", kStep, true},
      {"just over a step after", kStep + kMilli, false},
      {"a day after", 86400 * kSecond, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dated);
    CardAndCache card;
    const int64_t dated = kLook + c.from_look;
    card.Take(16000, dated);
    ASSERT_EQ(card.Load(), 16000);
    card.Take(4000, dated);  // a new take, the same length and time
    const int64_t read = card.cache.bytes_read();
    const int decodes = card.cache.decodes();
    if (c.compared) {
      EXPECT_EQ(card.Load(), 4000) << "the old take plays";
      EXPECT_EQ(card.cache.decodes(), decodes + 1);
    } else {
      card.Load();
      EXPECT_TRUE(card.Shared()) << "a time that tells is not trusted";
      EXPECT_EQ(card.cache.bytes_read(), read) << "a time that tells is not trusted";
    }
  }
}

// A file changed within the step and found unchanged by its bytes is
// compared again at every load until the step has passed: a second take of
// the same length, made within the same 2 s, plays. Once the step has
// passed, one last comparison, and from then on its time tells.
TEST(SampleCache, AFileFoundUnchangedWithinTheStepIsComparedAgainUntilItPasses) {
  for (const int64_t from_look : {-kStep, -kSecond, int64_t{0}, kSecond, kStep}) {
    SCOPED_TRACE("dated " + std::to_string(from_look / kMilli) + " ms from the look");
    CardAndCache card;
    const int64_t dated = kLook + from_look;
    card.Take(16000, dated);
    ASSERT_EQ(card.Load(), 16000);
    int64_t read = card.cache.bytes_read();
    EXPECT_EQ(card.Load(), 16000);
    EXPECT_TRUE(card.Shared()) << "an unchanged file is shared, not decoded again";
    EXPECT_GT(card.cache.bytes_read(), read) << "its bytes are compared";

    card.Take(8000, dated);  // the second take, within the same 2 s
    EXPECT_EQ(card.Load(), 8000) << "the first take plays";
    EXPECT_EQ(card.Load(), 8000);
    EXPECT_TRUE(card.Shared());

    card.now = dated + kStep + kMilli;  // the step has passed
    read = card.cache.bytes_read();
    EXPECT_EQ(card.Load(), 8000);
    EXPECT_TRUE(card.Shared());
    EXPECT_GT(card.cache.bytes_read(), read) << "compared once more";
    read = card.cache.bytes_read();
    EXPECT_EQ(card.Load(), 8000);
    EXPECT_TRUE(card.Shared());
    EXPECT_EQ(card.cache.bytes_read(), read) << "its time tells from here on";
  }
}

}  // namespace sample_cache_test
}  // namespace fent

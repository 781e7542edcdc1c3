#include "core/engine/AudioEventQueue.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/engine/MidiOutQueue.h"
#include "tests/support/HandOff.h"

namespace fent {
namespace {

TEST(AudioEventQueue, The1025thEventBeforeADrainIsDroppedAndTheRestComeInOrder) {
  AudioEventQueue q;
  for (int i = 0; i < 1025; ++i) {
    const bool stored = q.Push(AudioEvent{kNoteOn, static_cast<uint8_t>(i & 0xFF),
                                          static_cast<uint8_t>(i >> 8), 0, 0});
    EXPECT_EQ(stored, i < 1024) << i;
  }
  AudioEvent e;
  for (int i = 0; i < 1024; ++i) {
    ASSERT_TRUE(q.Pop(&e));
    EXPECT_EQ(e.voice | e.a << 8, i);
  }
  EXPECT_FALSE(q.Pop(&e));
  // Room again after the drain, and the ring wraps.
  EXPECT_TRUE(q.Push(AudioEvent{kPlay, 0, 0, 0, 0}));
  ASSERT_TRUE(q.Pop(&e));
  EXPECT_EQ(e.kind, kPlay);
}

// Two producers (interface and MIDI thread) against one consumer: every event
// arrives once, each producer's events in its own order. Run under
// ThreadSanitizer in CI.
TEST(AudioEventQueue, TwoProducersAndOneConsumerLoseNothingWhileThereIsRoom) {
  AudioEventQueue q;
  constexpr int kPerProducer = 20000;
  std::atomic<bool> given_up{false};  // the consumer stopped: the producers stop too
  auto produce = [&q, &given_up](uint8_t who) {
    for (int i = 0; i < kPerProducer; ++i) {
      const AudioEvent e{kMidiMessage, who, static_cast<uint8_t>(i & 0xFF),
                         static_cast<uint8_t>((i >> 8) & 0xFF), static_cast<uint8_t>(i >> 16)};
      while (!q.Push(e)) {  // full: the consumer catches up
        if (given_up.load()) return;
        std::this_thread::yield();
      }
    }
  };
  std::thread a(produce, 1);
  std::thread b(produce, 2);
  int next[3] = {0, 0, 0};
  int received = 0;
  AudioEvent e;
  const auto consume = [&] {
    const auto guard = std::chrono::steady_clock::now() + testing::kHandOffGuard;
    while (received < 2 * kPerProducer) {
      if (!q.Pop(&e)) {
        ASSERT_LT(std::chrono::steady_clock::now(), guard)
            << "waited " << testing::kHandOffGuard.count() << " s for all " << 2 * kPerProducer
            << " events; " << received << " came";
        std::this_thread::yield();
        continue;
      }
      ASSERT_TRUE(e.voice == 1 || e.voice == 2);
      const int value = e.a | e.b << 8 | e.c << 16;
      ASSERT_EQ(value, next[e.voice]) << "producer " << int(e.voice);
      ++next[e.voice];
      ++received;
    }
  };
  consume();
  given_up.store(received < 2 * kPerProducer);
  a.join();
  b.join();
  EXPECT_FALSE(q.Pop(&e));
}

TEST(MidiOutQueue, PacksLengthStatusAndDataAndDropsWhenFull) {
  EXPECT_EQ(MidiOutQueue::Pack(3, 0x90, 60, 100), 3u | 0x90u << 8 | 60u << 16 | 100u << 24);
  EXPECT_EQ(MidiOutQueue::Pack(1, 0xF8), 1u | 0xF8u << 8);
  MidiOutQueue q;
  for (int i = 0; i < 1025; ++i) EXPECT_EQ(q.Push(static_cast<uint32_t>(i)), i < 1024);
  uint32_t m;
  for (int i = 0; i < 1024; ++i) {
    ASSERT_TRUE(q.Pop(&m));
    EXPECT_EQ(m, static_cast<uint32_t>(i));
  }
  EXPECT_FALSE(q.Pop(&m));
}

TEST(MidiOutQueue, AnArmedConsumerIsWokenByTheNextPushOnly) {
  MidiOutQueue q;
  ASSERT_GE(q.wake_fd(), 0);
  auto woken = [&q] {
    pollfd p{q.wake_fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  };
  q.Push(1, 500);  // not armed: no wake-up
  EXPECT_FALSE(woken());
  EXPECT_FALSE(q.ArmWake());  // something is queued: do not sleep
  uint32_t m;
  int64_t t;
  ASSERT_TRUE(q.Front(&m, &t));
  EXPECT_EQ(m, 1u);
  EXPECT_EQ(t, 500);
  ASSERT_TRUE(q.Pop(&m, &t));
  EXPECT_TRUE(q.ArmWake());
  EXPECT_FALSE(woken());
  q.Push(2, 700);
  EXPECT_TRUE(woken());
  q.Push(3, 800);  // one wake-up per sleep
  q.DisarmWake();
  EXPECT_FALSE(woken());
  ASSERT_TRUE(q.Pop(&m, &t));
  EXPECT_EQ(t, 700);
}

// The consumer sleeps whenever the ring is empty, woken only by the producer:
// a lost wake-up would leave it asleep until the hand-off guard ran out (the
// guard, not a timing check, only keeps a lost wake-up from hanging the
// suite).
TEST(MidiOutQueue, ProducerAndConsumerThreadsSeeEveryMessageInOrder) {
  MidiOutQueue q;
  constexpr uint32_t kCount = 50000;
  std::atomic<bool> given_up{false};  // the consumer stopped: the producer stops too
  std::thread producer([&q, &given_up] {
    for (uint32_t i = 0; i < kCount; ++i) {
      while (!q.Push(i, int64_t{i} * 10)) {
        if (given_up.load()) return;
        std::this_thread::yield();
      }
    }
  });
  uint32_t expected = 0;
  uint32_t m;
  int64_t t;
  int timeouts = 0;
  const auto consume = [&] {
    while (expected < kCount) {
      if (q.Pop(&m, &t)) {
        ASSERT_EQ(m, expected);
        ASSERT_EQ(t, int64_t{expected} * 10);
        ++expected;
      } else if (q.ArmWake()) {
        pollfd p{q.wake_fd(), POLLIN, 0};
        const int guard_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(testing::kHandOffGuard).count());
        if (poll(&p, 1, guard_ms) == 0) ++timeouts;
        q.DisarmWake();
        // A second sleep to the guard: nothing is coming any more.
        ASSERT_LT(timeouts, 2) << "waited twice " << testing::kHandOffGuard.count() << " s for message "
                               << expected << " of " << kCount;
      }
    }
  };
  consume();
  given_up.store(expected < kCount);
  producer.join();
  EXPECT_EQ(timeouts, 0);
}

}  // namespace
}  // namespace fent

// Strings played as a group must sound exactly as the same strings played one
// after another: the group runs up to four side by side, falls back to one at
// a time for long notes and dispersive strings, and wraps round the loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/rings/RingsString.h"

namespace fent::rings {
namespace {

struct GroupCase {
  const char* name;
  std::vector<float> notes_hz;  // one string each; below ~23.5 Hz runs at a reduced clock
  std::vector<bool> dispersive;
  int block;
};

std::vector<float> GroupInput(int frames) {
  std::vector<float> x(frames, 0.0f);
  uint32_t seed = 12345u;
  for (int i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // A burst at the start and again later, so strings both ring and restart.
    if (i < 200 || (i > 6000 && i < 6100)) x[i] = static_cast<float>(seed >> 9) / 8388608.0f - 1.0f;
  }
  return x;
}

void SetUpString(RingsString& s, float hz, bool dispersive, int index) {
  s.Init(dispersive);
  s.frequency = hz / 48000.0f;
  s.brightness = 0.3f + 0.1f * static_cast<float>(index);
  s.damping = 0.2f + 0.1f * static_cast<float>(index);
  s.position = 0.15f + 0.1f * static_cast<float>(index);
}

TEST(RingsStringGroup, SoundsBitForBitLikeStringsPlayedInTurn) {
  const GroupCase cases[] = {
      {"two", {220.0f, 330.0f}, {false, false}, 24},
      {"three", {110.0f, 165.0f, 247.5f}, {false, false, false}, 24},
      {"four", {55.0f, 440.0f, 660.0f, 1760.0f}, {false, false, false, false}, 24},
      {"seven, two groups", {60.0f, 90.0f, 120.0f, 150.0f, 180.0f, 210.0f, 240.0f}, {}, 24},
      {"a long note breaks the group", {220.0f, 15.0f, 330.0f, 440.0f}, {}, 24},
      {"a dispersive string breaks the group", {220.0f, 250.0f, 330.0f}, {false, true, false}, 24},
      {"highest notes, odd block", {9000.0f, 12000.0f, 20000.0f}, {}, 17},
      {"one string", {220.0f}, {}, 24},
  };
  const int frames = 12000;
  const std::vector<float> input = GroupInput(frames);
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.notes_hz.size());
    std::vector<RingsString> one_by_one(n), grouped(n);
    std::vector<RingsString*> group(n);
    for (int i = 0; i < n; ++i) {
      const bool d = i < static_cast<int>(c.dispersive.size()) && c.dispersive[i];
      SetUpString(one_by_one[i], c.notes_hz[i], d, i);
      SetUpString(grouped[i], c.notes_hz[i], d, i);
      group[i] = &grouped[i];
    }
    std::vector<float> out_a(frames, 0.0f), aux_a(frames, 0.0f), out_b(frames, 0.0f), aux_b(frames, 0.0f);
    for (int start = 0; start + c.block <= frames; start += c.block) {
      // Pitch moves mid-way so the delay and pickup ramps run too.
      if (start == 4800) {
        for (int i = 0; i < n; ++i) {
          one_by_one[i].frequency *= 1.5f;
          grouped[i].frequency *= 1.5f;
        }
      }
      for (int i = 0; i < n; ++i) {
        one_by_one[i].Process(&input[start], &out_a[start], &aux_a[start], c.block);
      }
      RingsString::ProcessGroup(group.data(), n, &input[start], &out_b[start], &aux_b[start], c.block);
    }
    EXPECT_EQ(0, std::memcmp(out_a.data(), out_b.data(), sizeof(float) * frames));
    EXPECT_EQ(0, std::memcmp(aux_a.data(), aux_b.data(), sizeof(float) * frames));
    float peak = 0.0f;
    for (float v : out_b) peak = std::fmax(peak, std::fabs(v));
    EXPECT_GT(peak, 1e-3f);  // the strings did ring
  }
}

// The string works its targets out again only when pitch, damping or
// brightness moves: after a move it must settle where a string set that way
// from the start settles.
TEST(RingsStringGroup, TargetsFollowEveryMovedSetting) {
  struct Move {
    const char* name;
    float hz, damping, brightness;
  };
  const Move moves[] = {
      {"pitch", 440.0f, 0.3f, 0.5f},
      {"damping", 220.0f, 0.97f, 0.5f},
      {"brightness", 220.0f, 0.3f, 0.9f},
      {"to a long note", 12.0f, 0.3f, 0.5f},
  };
  float in[24] = {}, out[24] = {}, aux[24] = {};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    RingsString moved, fresh;
    SetUpString(moved, 220.0f, false, 0);
    moved.damping = 0.3f;
    moved.brightness = 0.5f;
    for (int b = 0; b < 20; ++b) moved.Process(in, out, aux, 24);
    moved.frequency = m.hz / 48000.0f;
    moved.damping = m.damping;
    moved.brightness = m.brightness;
    SetUpString(fresh, m.hz, false, 0);
    fresh.damping = m.damping;
    fresh.brightness = m.brightness;
    for (int b = 0; b < 400; ++b) {
      moved.Process(in, out, aux, 24);
      fresh.Process(in, out, aux, 24);
    }
    EXPECT_EQ(moved.damping_gain(), fresh.damping_gain());
    EXPECT_EQ(moved.clock(), fresh.clock());
    EXPECT_NEAR(moved.delay(), fresh.delay(), 1e-3f * fresh.delay());
  }
}

}  // namespace
}  // namespace fent::rings

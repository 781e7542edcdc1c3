// The largest project the file can hold for the modules already on its
// voices: every step of every track of every pattern and every kit lane on,
// each with every lock, all routes, knobs, mixer values and song rows filled
// with pseudo-random values from a fixed seed. Header-only; whoever includes
// it links the rack core.
#pragma once

#include <cstdint>

#include "core/project/ProjectState.h"

namespace fent::testing {

class FillRandom {
 public:
  explicit FillRandom(uint32_t seed) : state_(seed != 0 ? seed : 1u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
  float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }

 private:
  uint32_t state_;
};

// Fills the first `patterns` patterns (all of them by default).
inline void FillMaximalProject(ProjectState& p, uint32_t seed, int patterns = kPatternCount) {
  FillRandom r(seed);
  p.bpm = 40.0f + 200.0f * r.Unit();
  p.swing = r.Unit();
  p.master = r.Unit();
  for (int v = 0; v < kVoiceCount; ++v) {
    for (float& x : p.voice[v].values) x = r.Unit();
    for (auto& lane : p.voice[v].sub_values) {
      for (float& x : lane) x = r.Unit();
    }
    for (LfoRoute& route : p.voice[v].lfo) {
      // Source 11 is an older file's image source, which a load moves.
      const int source = r.Int(0, 32);
      route = LfoRoute{static_cast<uint8_t>(source < 11 ? source : source + 1), static_cast<uint8_t>(r.Int(0, 1)),
                       static_cast<uint8_t>(r.Int(0, 1)), static_cast<int16_t>(r.Int(0, 24)),
                       r.Unit(), 2.0f * r.Unit() - 1.0f, r.Unit()};
    }
    MixerStrip& m = p.mixer[v];
    m.level = r.Unit();
    m.pan = r.Unit();
    for (float& s : m.send) s = r.Unit();
  }
  for (int row = 0; row < kSongRowCount; ++row) {
    p.song[row].repeats = static_cast<uint8_t>(r.Int(1, 16));
    for (int8_t& pattern : p.song[row].pattern) pattern = static_cast<int8_t>(r.Int(-1, 15));
  }
  p.song_length = kSongRowCount;
  auto fill_step = [&r](Step& s) {
    s.on = 1;
    s.note = static_cast<uint8_t>(r.Int(0, 127));
    s.velocity = static_cast<uint8_t>(r.Int(1, 127));
    s.length = static_cast<uint8_t>(r.Int(1, 64));
    s.probability = static_cast<uint8_t>(r.Int(0, 100));
    s.ratchet = static_cast<uint8_t>(r.Int(1, 4));
    s.micro = static_cast<int8_t>(r.Int(-11, 11));
    for (uint16_t& lock : s.locks) lock = static_cast<uint16_t>(r.Int(0, kLockFullScale));
  };
  for (int pattern = 0; pattern < patterns && pattern < kPatternCount; ++pattern) {
    for (int v = 0; v < kVoiceCount; ++v) {
      Track& t = p.track[pattern][v];
      t.length = static_cast<uint8_t>(r.Int(1, kStepCount));
      t.rate = static_cast<uint8_t>(r.Int(0, 4));
      for (Step& s : t.steps) fill_step(s);
      for (auto& lane : t.lanes) {
        for (Step& s : lane) fill_step(s);
      }
    }
  }
}

}  // namespace fent::testing

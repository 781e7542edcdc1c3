// Rate changers of the cross-modulator and its filter bank: a decimator
// (one output per kFactor inputs, a kTaps-tap FIR over the held latest
// inputs and the new block) and a polyphase interpolator (kFactor outputs
// per input, kPhaseTaps taps per phase, the older inputs from a held
// history). Both sum several outputs side by side so the compiler can use
// vector registers, each output still adding its taps in the same order.
// The decimator's taps belong to the caller and must outlive it; the
// interpolator keeps its own rearranged copy of the phases.
//
// Threads: the voice's rendering thread only.
#pragma once

#include <cstring>

#include "modules/warps/dsp/WarpsFloat4.h"

namespace fent::warps {

template <int kTaps, int kFactor>
class WarpsFirDecimator {
  static_assert(kTaps % kFactor == 0, "the taps fill whole groups of kFactor inputs");

 public:
  void Init(const float* taps) {
    taps_ = taps;
    std::memset(lane_, 0, sizeof lane_);
  }

  // n inputs give n / kFactor outputs, the filter's response at the last of
  // each kFactor inputs. n must be a multiple of kFactor; otherwise nothing
  // is read or written. out may be in: an output is written only after the
  // inputs it overwrites have been read.
  void Process(const float* in, float* out, int n) {
    if (n <= 0 || n % kFactor != 0) return;
    const int outputs = n / kFactor;
    for (int done = 0; done < outputs; done += kChunk) {
      const int count = outputs - done < kChunk ? outputs - done : kChunk;
      ProcessChunk(in + kFactor * done, out + done, count);
    }
  }

 private:
  static constexpr int kGroups = kTaps / kFactor;  // input groups under the window
  static constexpr int kChunk = 32;                // outputs per pass, a multiple of 8

  // count (1..kChunk) outputs from kFactor * count inputs.
  void ProcessChunk(const float* in, float* out, int count) {
    // The inputs split by their place in a group of kFactor: lane_[b][t]
    // is input b of group t, the first kGroups groups held from before.
    // Tap k of consecutive outputs then reads consecutive values of one
    // row. Past the last group the rows are padded with zeros whose sums
    // are never stored.
    for (int u = 0; u < count; ++u) {
      for (int b = 0; b < kFactor; ++b) lane_[b][kGroups + u] = in[kFactor * u + b];
    }
    const int padded = (count + 7) / 8 * 8;
    for (int b = 0; b < kFactor; ++b) {
      for (int u = count; u < padded; ++u) lane_[b][kGroups + u] = 0.0f;
    }

    // Output o's newest input is input kFactor - 1 of group kGroups + o, so
    // tap k = kFactor * a + c reads lane_[kFactor - 1 - c][kGroups + o - a].
    // Eight outputs at a time, each summing its taps in order from k = 0.
    for (int o0 = 0; o0 < count; o0 += 8) {
      WarpsFloat4 low = WarpsSplat4(0.0f), high = low;
      for (int a = 0; a < kGroups; ++a) {
        for (int c = 0; c < kFactor; ++c) {
          const WarpsFloat4 tap = WarpsSplat4(taps_[kFactor * a + c]);
          const float* x = &lane_[kFactor - 1 - c][kGroups + o0 - a];
          low += tap * WarpsLoad4(x);
          high += tap * WarpsLoad4(x + 4);
        }
      }
      float sum[8];
      WarpsStore4(sum, low);
      WarpsStore4(sum + 4, high);
      const int valid = count - o0 < 8 ? count - o0 : 8;
      for (int l = 0; l < valid; ++l) out[o0 + l] = sum[l];
    }

    // Keep the last kGroups groups for the next call.
    for (int b = 0; b < kFactor; ++b) std::memmove(lane_[b], lane_[b] + count, sizeof(float) * kGroups);
  }

  const float* taps_ = nullptr;
  float lane_[kFactor][kGroups + kChunk] = {};
};

template <int kPhaseTaps, int kFactor>
class WarpsFirInterpolator {
 public:
  // phases: kFactor rows of kPhaseTaps taps; row q, tap r weighs the input r
  // steps back for output kFactor * j + q.
  void Init(const float* phases) {
    std::memset(by_delay_, 0, sizeof by_delay_);
    for (int q = 0; q < kFactor; ++q) {
      for (int r = 0; r < kPhaseTaps; ++r) by_delay_[r][q / 4][q % 4] = phases[q * kPhaseTaps + r];
    }
    std::memset(history_, 0, sizeof history_);
  }

  // n inputs (at most kMaxInputs) give kFactor * n outputs.
  static constexpr int kMaxInputs = 96;
  void Process(const float* in, float* out, int n) {
    if (n <= 0) return;
    if (n > kMaxInputs) n = kMaxInputs;
    float x[kPhaseTaps - 1 + kMaxInputs];
    std::memcpy(x, history_, sizeof history_);
    std::memcpy(x + kPhaseTaps - 1, in, sizeof(float) * n);
    // All kFactor outputs of one input at once, one lane per phase: each
    // lane still sums its taps from the newest input to the oldest.
    for (int j = 0; j < n; ++j) {
      const float* newest = x + kPhaseTaps - 1 + j;
      WarpsFloat4 sum[kVectors];
      for (int g = 0; g < kVectors; ++g) sum[g] = WarpsSplat4(0.0f);
      for (int r = 0; r < kPhaseTaps; ++r) {
        const WarpsFloat4 v = WarpsSplat4(newest[-r]);
        for (int g = 0; g < kVectors; ++g) sum[g] += by_delay_[r][g] * v;
      }
      std::memcpy(out + kFactor * j, sum, sizeof(float) * kFactor);
    }
    std::memcpy(history_, x + n, sizeof history_);
  }

 private:
  static constexpr int kVectors = (kFactor + 3) / 4;  // phases padded to whole vectors

  // by_delay_[r]: tap r of every phase, one lane per phase; padding lanes 0.
  WarpsFloat4 by_delay_[kPhaseTaps][kVectors] = {};
  float history_[kPhaseTaps - 1] = {};
};

// A symmetric Kaiser-windowed sinc low-pass of taps taps with its cutoff in
// cycles per sample, scaled so that the taps sum to gain.
void WarpsDesignLowPass(float* h, int taps, double cutoff, double gain);

// Rearranges a prototype of factor * phase_taps taps into factor rows:
// row q, tap r = prototype[factor * r + q].
void WarpsSplitPhases(const float* prototype, float* phases, int factor, int phase_taps);

}  // namespace fent::warps

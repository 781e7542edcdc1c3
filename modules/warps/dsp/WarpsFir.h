// Rate changers of the cross-modulator and its filter bank: a decimator
// (one output per kFactor inputs, a kTaps-tap FIR over the held latest
// inputs and the new block) and a polyphase interpolator (kFactor outputs
// per input, kPhaseTaps taps per phase, the older inputs from a held
// history). Both sum several outputs side by side in vector registers,
// each output still adding its taps in the same order, and keep their own
// copies of the taps.
//
// Threads: the voice's rendering thread only.
#pragma once

#include <cstring>

#include "core/dsp/Float4.h"

namespace fent::warps {

template <int kTaps, int kFactor>
class WarpsFirDecimator {
  static_assert(kTaps % kFactor == 0, "the taps fill whole groups of kFactor inputs");

 public:
  void Init(const float* taps) {
    for (int k = 0; k < kTaps; ++k) taps_[k] = Splat4(taps[k]);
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
    int u = 0;
    if constexpr (kFactor == 6) {
      // Four groups (six vectors) at a time through shuffles.
      for (; u + 4 <= count; u += 4) {
        const float* g = in + kFactor * u;
        Float4 v0 = Load4(g), v1 = Load4(g + 4), v2 = Load4(g + 8);
        Float4 v3 = Load4(g + 12), v4 = Load4(g + 16), v5 = Load4(g + 20);
        // Inputs 0..3 of groups 0..3, then inputs 4 and 5 of each.
        Float4 g1 = __builtin_shufflevector(v1, v2, 2, 3, 4, 5);
        Float4 g3 = __builtin_shufflevector(v4, v5, 2, 3, 4, 5);
        const Float4 tail01 = __builtin_shufflevector(v1, v2, 0, 1, 6, 7);
        const Float4 tail23 = __builtin_shufflevector(v4, v5, 0, 1, 6, 7);
        Transpose4(v0, g1, v3, g3);
        Store4(&lane_[0][kGroups + u], v0);
        Store4(&lane_[1][kGroups + u], g1);
        Store4(&lane_[2][kGroups + u], v3);
        Store4(&lane_[3][kGroups + u], g3);
        Store4(&lane_[4][kGroups + u], __builtin_shufflevector(tail01, tail23, 0, 2, 4, 6));
        Store4(&lane_[5][kGroups + u], __builtin_shufflevector(tail01, tail23, 1, 3, 5, 7));
      }
    }
    for (; u < count; ++u) {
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
      Float4 low = Splat4(0.0f), high = low;
      for (int a = 0; a < kGroups; ++a) {
        for (int c = 0; c < kFactor; ++c) {
          const Float4 tap = taps_[kFactor * a + c];
          const float* x = &lane_[kFactor - 1 - c][kGroups + o0 - a];
          low += tap * Load4(x);
          high += tap * Load4(x + 4);
        }
      }
      if (count - o0 >= 8) {
        Store4(out + o0, low);
        Store4(out + o0 + 4, high);
      } else {
        float sum[8];
        Store4(sum, low);
        Store4(sum + 4, high);
        for (int l = 0; l < count - o0; ++l) out[o0 + l] = sum[l];
      }
    }

    // Keep the last kGroups groups for the next call.
    for (int b = 0; b < kFactor; ++b) std::memmove(lane_[b], lane_[b] + count, sizeof(float) * kGroups);
  }

  Float4 taps_[kTaps] = {};  // each tap in all four lanes
  float lane_[kFactor][kGroups + kChunk] = {};
};

template <int kPhaseTaps, int kFactor>
class WarpsFirInterpolator {
 public:
  // phases: kFactor rows of kPhaseTaps taps; row q, tap r weighs the input r
  // steps back for output kFactor * j + q.
  void Init(const float* phases) {
    for (int q = 0; q < kFactor; ++q) {
      for (int r = 0; r < kPhaseTaps; ++r) taps_[q][r] = Splat4(phases[q * kPhaseTaps + r]);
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
    // Four inputs at a time, one lane each: phase q of inputs j..j+3 sums
    // its taps from the newest input to the oldest, as one input alone
    // would.
    int j = 0;
    for (; j + 4 <= n; j += 4) {
      Float4 sum[kFactor];
      for (int q = 0; q < kFactor; ++q) sum[q] = Splat4(0.0f);
      for (int r = 0; r < kPhaseTaps; ++r) {
        const Float4 v = Load4(x + kPhaseTaps - 1 + j - r);
        for (int q = 0; q < kFactor; ++q) sum[q] += taps_[q][r] * v;
      }
      // Back to output order: phases four at a time through a transpose,
      // the rest lane by lane.
      int q = 0;
      for (; q + 4 <= kFactor; q += 4) {
        Transpose4(sum[q], sum[q + 1], sum[q + 2], sum[q + 3]);
        for (int l = 0; l < 4; ++l) Store4(out + kFactor * (j + l) + q, sum[q + l]);
      }
      if constexpr (kFactor % 4 >= 2) {
        // Two more phases: interleaved into pairs, one pair per input.
        const Float4 first = __builtin_shufflevector(sum[q], sum[q + 1], 0, 4, 1, 5);
        const Float4 second = __builtin_shufflevector(sum[q], sum[q + 1], 2, 6, 3, 7);
        std::memcpy(out + kFactor * j + q, &first, 2 * sizeof(float));
        std::memcpy(out + kFactor * (j + 1) + q, reinterpret_cast<const char*>(&first) + 8, 2 * sizeof(float));
        std::memcpy(out + kFactor * (j + 2) + q, &second, 2 * sizeof(float));
        std::memcpy(out + kFactor * (j + 3) + q, reinterpret_cast<const char*>(&second) + 8, 2 * sizeof(float));
        q += 2;
      }
      for (; q < kFactor; ++q) {
        for (int l = 0; l < 4; ++l) out[kFactor * (j + l) + q] = sum[q][l];
      }
    }
    for (; j < n; ++j) {
      const float* newest = x + kPhaseTaps - 1 + j;
      for (int q = 0; q < kFactor; ++q) {
        float sum = 0.0f;
        for (int r = 0; r < kPhaseTaps; ++r) sum += taps_[q][r][0] * newest[-r];
        out[kFactor * j + q] = sum;
      }
    }
    std::memcpy(history_, x + n, sizeof history_);
  }

 private:
  Float4 taps_[kFactor][kPhaseTaps] = {};  // row q, tap r, in all four lanes
  float history_[kPhaseTaps - 1] = {};
};

// A symmetric Kaiser-windowed sinc low-pass of taps taps with its cutoff in
// cycles per sample, scaled so that the taps sum to gain.
void WarpsDesignLowPass(float* h, int taps, double cutoff, double gain);

// Rearranges a prototype of factor * phase_taps taps into factor rows:
// row q, tap r = prototype[factor * r + q].
void WarpsSplitPhases(const float* prototype, float* phases, int factor, int phase_taps);

}  // namespace fent::warps

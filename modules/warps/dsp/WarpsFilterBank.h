// Splits a signal into 20 bands and sums them back: a low-pass, 18
// band-passes a third of an octave apart and a high-pass. The lower bands run
// at a twelfth and a third of the rate (reached by decimators), so the whole
// bank costs about as much as three full-rate bands. Synthesis delays each
// band toward a common delay, interpolates the slower groups back up and
// sums.
//
// Threads: the voice's rendering thread only.
#pragma once

#include "modules/warps/dsp/WarpsFir.h"

namespace fent::warps {

constexpr int kWarpsBands = 20;
constexpr int kWarpsBankMaxFrames = 96;  // blocks are multiples of 12 frames

struct WarpsBand {
  float decimation;
  float delay;  // group delay of the band filter, in band samples
  float gain;
  float c1a, c2a;  // first section
  float c1b, c2b;  // second section
};
extern const WarpsBand kWarpsBandTable[kWarpsBands];

// The delay line length minus one of each band: it pads every band to the
// same total delay.
int WarpsBandDelay(int band);

class WarpsFilterBank {
 public:
  void Init(float sample_rate);
  // n full-rate samples (a multiple of 12, at most 96) into the band blocks.
  void Analyze(const float* in, int n);
  // n full-rate samples summed from the band blocks.
  void Synthesize(float* out, int n);

  // Band b's samples of the last analysis (96 / decimation of them).
  float* band_samples(int b) { return bands_[b].samples; }
  int decimation(int b) const { return bands_[b].decimation; }

 private:
  struct Section {
    float c1 = 0.0f, c2 = 0.0f;
    float d = 0.0f, e = 0.0f, f = 0.0f, g = 0.0f, h = 0.0f, k = 0.0f;
  };
  struct Band {
    int group = 0;
    int decimation = 1;
    int kind = 0;  // 0 low-pass, 1 band-pass, 2 high-pass
    float gain = 1.0f;
    Section section[2];
    float samples[kWarpsBankMaxFrames] = {};
    int delay_length = 1;
    int delay_position = 0;
    float delay_line[kWarpsBankMaxFrames * 3] = {};
  };

  static void Filter(int kind, Section& s, const float* in, float* out, int n);
  float* GroupBlock(int group, float* full_rate);

  Band bands_[kWarpsBands];
  WarpsFirDecimator<36, 3> decimate_full_to_third_;
  WarpsFirDecimator<48, 4> decimate_third_to_twelfth_;
  WarpsFirInterpolator<12, 4> upsample_twelfth_to_third_;
  WarpsFirInterpolator<12, 3> upsample_third_to_full_;
  float third_[kWarpsBankMaxFrames / 3] = {};
  float twelfth_[kWarpsBankMaxFrames / 12] = {};
  const float* input_ = nullptr;  // the block being analysed (group 2)
};

}  // namespace fent::warps

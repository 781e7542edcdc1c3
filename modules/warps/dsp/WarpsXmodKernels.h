// The six cross-modulation kernels, each a morph from one algorithm into the
// next: CROSSFADE, CROSSFOLD, DIODE RING, DIGITAL RING, XOR / BITS,
// COMPARATOR and finally the plain modulator. A kernel runs over an
// oversampled block of modulator m and carrier c, writing into c, with its
// parameter and morph fraction ramped linearly across the block.
#pragma once

namespace fent::warps {

constexpr int kWarpsXmodKernelCount = 6;

// The building blocks on one pair of samples; p is the shaped TIMBRE.
float WarpsXfade(float m, float c, float p);
float WarpsFold(float m, float c, float p);
float WarpsDiodeRing(float m, float c, float p);
float WarpsDigitalRing(float m, float c, float p);
float WarpsBits(float m, float c, float p);
float WarpsComparator(float m, float c, float p);

// Kernel k (held to 0..5) over n samples: sample i uses p and f, then p
// steps by dp and f by df.
void WarpsXmodKernel(int k, const float* m, float* c, int n, float p, float dp, float f, float df);

}  // namespace fent::warps

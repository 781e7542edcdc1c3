// Prototype low-pass of the 48/32 kHz converters: a Kaiser-windowed sinc
// (beta 7) with its cutoff at 0.3 pi of the common 96 kHz rate (14.4 kHz).
#pragma once

namespace fent {

// Writes taps coefficients h[0..taps-1] (unnormalised) and returns their sum.
float DesignKaiserSinc(float* h, int taps);

}  // namespace fent

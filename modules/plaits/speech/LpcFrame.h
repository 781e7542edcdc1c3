// One decoded frame of linear-prediction speech (25 ms at the synthesizer's
// 8 kHz), and the quantization tables of the coded bit stream.
#pragma once

#include <cstdint>

namespace fent::plaits {

struct LpcFrame {
  uint8_t energy;  // 0..255, used as energy / 256
  uint8_t pitch;   // 0 = unvoiced, else the period in samples (16..160)
  int16_t k1;      // reflection coefficients: K1 and K2 / 32768,
  int16_t k2;
  int8_t k[8];     // K3..K10 / 128
};
static_assert(sizeof(LpcFrame) == 14);

// Code-to-value tables of the bit stream's fields.
extern const uint8_t kLpcEnergy[16];
extern const uint8_t kLpcPitch[64];
extern const int16_t kLpcK1[32];
extern const int16_t kLpcK2[32];
extern const int8_t kLpcK3[16];
extern const int8_t kLpcK4[16];
extern const int8_t kLpcK5[16];
extern const int8_t kLpcK6[16];
extern const int8_t kLpcK7[16];
extern const int8_t kLpcK8[8];
extern const int8_t kLpcK9[8];
extern const int8_t kLpcK10[8];

// Five vowels (0..4), scanned by MORPH, and ten consonants (5..14).
constexpr int kLpcPhonemeFrameCount = 15;
extern const LpcFrame kLpcPhonemeFrames[kLpcPhonemeFrameCount];

// One glottal pulse of 20 samples at 32 points per sample (/ 128).
constexpr int kLpcExcitationSize = 640;
struct LpcExcitationTable {
  int8_t v[kLpcExcitationSize];
};
extern const LpcExcitationTable kLpcExcitation;

}  // namespace fent::plaits

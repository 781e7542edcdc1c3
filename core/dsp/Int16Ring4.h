// Four neighbouring frames of a 16-bit delay ring, side by side in vector
// lanes. Reverbs on such rings move their write pointer down one sample per
// frame, so frame j of a group of four (j = 0..3) sits at pointer top - j and
// each fixed line position is a run of four neighbouring samples, frame 0 at
// the top: one short load or store serves all four frames. Every lane does
// exactly what the one-frame code does to its sample (same conversions, same
// saturation, NaN stores silence), so results match bit for bit; the caller
// makes sure no frame of a group reads what another frame of it writes.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/dsp/Float4.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fent {

// kSize: the ring's length (a power of two); kScale: stored units per 1.0.
template <int kSize, float kScale>
class Int16Ring4 {
 public:
  static constexpr int kMask = kSize - 1;

  // top: the ring index of frame 0's pointer (masked).
  Int16Ring4(int16_t* memory, int32_t top) : m_(memory), top_(top) {}

  // True when no listed position's run of frames frames from top down wraps
  // round the ring end.
  template <int kCount>
  static bool Contiguous(int32_t top, int frames, const int (&offsets)[kCount]) {
    for (int offset : offsets) {
      if (((top + offset) & kMask) < frames - 1) return false;
    }
    return true;
  }

  Float4 At(int offset) const {
    const int16_t* p = m_ + ((top_ + offset) & kMask) - 3;
#if defined(__SSE2__)
    // Reversed so frame 0 (the highest address) comes first, then each
    // sample into the high half of a 32-bit lane and sign-extended down.
    const __m128i raw = _mm_shufflelo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                            _MM_SHUFFLE(0, 1, 2, 3));
    const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), raw), 16);
    return __builtin_bit_cast(Float4, _mm_cvtepi32_ps(wide)) * (1.0f / kScale);
#else
    const Int4 wide = {p[3], p[2], p[1], p[0]};
    return __builtin_convertvector(wide, Float4) * (1.0f / kScale);
#endif
  }
  // For each frame j, linear interpolation between offset base + trunc(o[j])
  // and the next sample; o >= 0.
  Float4 Interpolated(int base, Float4 o) const {
    const Int4 whole = __builtin_convertvector(o, Int4);
    const Float4 frac = o - __builtin_convertvector(whole, Float4);
    const Int4 first = top_ - Int4{0, 1, 2, 3} + base + whole;
    const Int4 i0 = first & kMask;
    const Int4 i1 = (first + 1) & kMask;
    const Int4 a_raw = {m_[i0[0]], m_[i0[1]], m_[i0[2]], m_[i0[3]]};
    const Int4 b_raw = {m_[i1[0]], m_[i1[1]], m_[i1[2]], m_[i1[3]]};
    const Float4 a = __builtin_convertvector(a_raw, Float4) * (1.0f / kScale);
    const Float4 b = __builtin_convertvector(b_raw, Float4) * (1.0f / kScale);
    return a + (b - a) * frac;
  }
  // Stores value * kScale, truncated and saturated to 16 bits.
  void Write(int offset, Float4 value) {
    const Int4 whole = SaturateInt16x4(value * kScale);
    int16_t* p = m_ + ((top_ + offset) & kMask) - 3;
#if defined(__SSE2__)
    // The lanes hold 16-bit values already, so the saturating pack keeps
    // them as they are; reversed so frame 0 lands at the highest address.
    const __m128i wide = __builtin_bit_cast(__m128i, whole);
    const __m128i packed = _mm_shufflelo_epi16(_mm_packs_epi32(wide, wide), _MM_SHUFFLE(0, 1, 2, 3));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
#else
    for (int j = 0; j < 4; ++j) p[3 - j] = static_cast<int16_t>(whole[j]);
#endif
  }

 private:
  int16_t* m_;
  int32_t top_;
};

}  // namespace fent

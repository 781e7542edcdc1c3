/*
 * Renders one grain into the player's block in two passes: first the window for up to count frames
 * into the caller's scratch array, then a mix loop that reads the record buffers at the 16.16
 * phase, scales each read by that window and adds it into interleaved stereo output. Pre-delay
 * frames are skipped before either pass. A -1 entry left by the first pass marks where the window
 * ends, so the second pass clears active and stops there. Envelope and read phases persist in the
 * grain between calls.
 */
#include "core/fx/clouds/CloudsGrain.h"

#include "core/fx/clouds/CloudsTables.h"

namespace fent {

template <CloudsResolution R, bool kStereo, bool kHermite>
void CloudsGrain::OverlapAdd(const CloudsRecordBuffer* buffers, float* out, float* envelope, int32_t count) {
  if (!active) return;
  // A grain started mid-block leaves its first pre_delay frames untouched. out moves two floats
  // per frame, while envelope still starts at index 0 for the shortened count.
  if (pre_delay > 0) {
    const int32_t skip = pre_delay < count ? pre_delay : count;
    out += 2 * skip;
    pre_delay -= skip;
    count -= skip;
  }

  // Envelope for the block first, then a tight mixing loop.
  const float* raised_cosine = GetCloudsTables().raised_cosine;
  float ep = envelope_phase;
  const float inc = envelope_phase_increment;
  const float smooth = envelope_smoothness;
  const float slope = envelope_slope;
  for (int32_t f = 0; f < count; ++f) {
    // Triangle from the 0..2 phase: rises to 1 over the first half and falls back over the second.
    // With increment 2/4096 it peaks after 2048 frames.
    const float tri = ep < 1.0f ? ep : 2.0f - ep;
    ep += inc;
    // The frame whose phase reaches 2 gets the -1 marker instead of a window value and is not
    // mixed. Later scratch entries stay stale, since the mix loop stops at the marker.
    if (ep >= 2.0f) {
      envelope[f] = -1.0f;
      break;
    }
    float e;
    // Zero smoothness gives a trapezoid: slope 50 (window shape 0) clips to 1 once tri passes
    // 0.02, an almost rectangular window.
    if (smooth == 0.0f) {
      e = slope * tri;
      if (e > 1.0f) e = 1.0f;
    } else if (kHermite) {
      // tri equal to 1 maps straight to entry 4096, so i + 1 never runs past the table.
      const float x = tri * 4096.0f;
      const int32_t i = static_cast<int32_t>(x);
      const float r = i >= 4096 ? raised_cosine[4096]
                                : raised_cosine[i] + (x - i) * (raised_cosine[i + 1] - raised_cosine[i]);
      e = tri + smooth * (r - tri);
    } else {
      e = tri;
    }
    envelope[f] = e;
  }
  envelope_phase = ep;

  const CloudsRecordBuffer& left = buffers[0];
  const CloudsRecordBuffer& right = buffers[kStereo ? 1 : 0];
  const int32_t first = first_sample;
  uint32_t ph = phase;
  const uint32_t ph_inc = phase_increment;
  const float ga = gain_a;
  const float gb = gain_b;
  for (int32_t f = 0; f < count; ++f) {
    const float e = envelope[f];
    if (e == -1.0f) {
      active = false;
      break;
    }
    // The top 16 bits of the phase add to first_sample as the sample index, and the low 16 are the
    // fraction. An increment of 131072 (ratio 2) advances two samples per frame.
    const int32_t index = first + static_cast<int32_t>(ph >> 16);
    const uint16_t fraction = static_cast<uint16_t>(ph & 0xFFFF);
    const float scale = e * (1.0f / 32768.0f);
    if constexpr (kStereo) {
      float sl, sr;
      if constexpr (kHermite) {
        sl = left.ReadHermite<R>(index, fraction);
        sr = right.ReadHermite<R>(index, fraction);
      } else {
        sl = left.ReadLinear<R>(index, fraction);
        sr = right.ReadLinear<R>(index, fraction);
      }
      sl *= scale;
      sr *= scale;
      // This is balance rather than pan. With gain_a 1 and gain_b 0 both inputs go to the left
      // output; with both gains at 1 each channel passes straight through.
      out[2 * f] += ga * sl + (1.0f - gb) * sr;
      out[2 * f + 1] += (1.0f - ga) * sl + gb * sr;
    } else {
      float s;
      if constexpr (kHermite) {
        s = left.ReadHermite<R>(index, fraction);
      } else {
        s = left.ReadLinear<R>(index, fraction);
      }
      s *= scale;
      out[2 * f] += ga * s;
      out[2 * f + 1] += gb * s;
    }
    ph += ph_inc;
  }
  phase = ph;
}

// One instantiation per resolution, channel and interpolation combination, since the template body
// exists only here.
template void CloudsGrain::OverlapAdd<CloudsResolution::kInt16, false, false>(const CloudsRecordBuffer*, float*, float*, int32_t);
template void CloudsGrain::OverlapAdd<CloudsResolution::kInt16, false, true>(const CloudsRecordBuffer*, float*, float*, int32_t);
template void CloudsGrain::OverlapAdd<CloudsResolution::kInt16, true, false>(const CloudsRecordBuffer*, float*, float*, int32_t);
template void CloudsGrain::OverlapAdd<CloudsResolution::kInt16, true, true>(const CloudsRecordBuffer*, float*, float*, int32_t);
template void CloudsGrain::OverlapAdd<CloudsResolution::kMuLaw, false, false>(const CloudsRecordBuffer*, float*, float*, int32_t);
template void CloudsGrain::OverlapAdd<CloudsResolution::kMuLaw, false, true>(const CloudsRecordBuffer*, float*, float*, int32_t);
template void CloudsGrain::OverlapAdd<CloudsResolution::kMuLaw, true, false>(const CloudsRecordBuffer*, float*, float*, int32_t);
template void CloudsGrain::OverlapAdd<CloudsResolution::kMuLaw, true, true>(const CloudsRecordBuffer*, float*, float*, int32_t);

}  // namespace fent

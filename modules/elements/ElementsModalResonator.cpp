#include "modules/elements/ElementsModalResonator.h"

#include <cmath>

#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsModeSeries.h"
#include "modules/rings/RingsTables.h"

namespace fent::elements {

using rings::Clamp;

void ElementsModalResonator::Init() {
  frequency = 220.0f / 32000.0f;
  geometry = 0.25f;
  brightness = 0.5f;
  position = 0.999f;
  damping = 0.3f;
  modulation_frequency = 0.0f;
  modulation_offset = 0.0f;
  smoothed_position_ = 0.0f;
  lfo_phase_ = 0.0f;
  bow_signal_ = 0.0f;
  mode_count_ = kMaxModes;
  calls_ = 0;
  for (int i = 0; i < kMaxModes; ++i) {
    g_[i] = 0.03142751f;
    r_[i] = 0.01f;
    h_[i] = 0.99869967f;
    s1_[i] = s2_[i] = 0.0f;
    partial_[i] = 0.0f;
  }
  for (auto& row : band_by_frame_) {
    for (float& v : row) v = 0.0f;
  }
  for (auto& row : band_by_mode_) {
    for (float& v : row) v = 0.0f;
  }
  for (int k = 0; k < kMaxBowedModes; ++k) {
    bowed_g_[k] = 0.03142751f;
    bowed_r_[k] = 0.01f;
    bowed_h_[k] = 0.99869967f;
    bowed_s1_[k] = bowed_s2_[k] = 0.0f;
    bowed_write_[k] = 0;
    bowed_delay_[k] = 1;
    for (float& v : bowed_line_[k]) v = 0.0f;
  }
}

int ElementsModalResonator::ComputeFilters() {
  ++calls_;
  if (mode_count_ <= 0) return 0;
  // The damping table is read at 0.8 of its length: a full knob rings long
  // but not for ever.
  const float q = 500.0f * rings::TableReadIndex(rings::QTable(), Clamp(damping, 0.0f, 1.0f) * 204.8f, 256);
  rings::RingsModeSeries series(frequency, geometry, brightness, q);
  int in_use = 0;
  for (int i = 0; i < mode_count_; ++i) {
    float p, r;
    if (series.Next(i, p, r)) in_use = i + 1;
    // The upper modes take turns: half of them each block.
    if (i >= 25 && ((calls_ ^ static_cast<uint64_t>(i)) & 1) != 0) continue;
    const float g = rings::TanAccurate(p);
    partial_[i] = p;
    g_[i] = g;
    r_[i] = r;
    h_[i] = 1.0f / (1.0f + g * (g + r));
    if (i < kMaxBowedModes) {
      float d = p > 0.0f ? 1.0f / p : 1023.0f;
      for (int n = 0; n < 32 && d >= 1024.0f; ++n) d *= 0.5f;
      const int delay = static_cast<int>(d);
      bowed_delay_[i] = delay < 1 ? 1 : (delay > kLineSize - 1 ? kLineSize - 1 : delay);
      const float br = 1.0f / (1.0f + 1500.0f * p);
      bowed_g_[i] = g;
      bowed_r_[i] = br;
      bowed_h_[i] = 1.0f / (1.0f + g * (g + br));
    }
  }
  return in_use;
}

void ElementsModalResonator::Process(const float* bow_strength, const float* excitation, float* out, float* aux,
                                     int size) {
  const int n = ComputeFilters();
  if (size <= 0) return;
  const float target = Clamp(position, 0.0f, 1.0f);
  const float step = (target - smoothed_position_) / static_cast<float>(size);
  const int bowed = n < kMaxBowedModes ? n : kMaxBowedModes;
  float pos = smoothed_position_;
  float lfo = lfo_phase_;
  const float lfo_step = modulation_frequency;
  float bow_signal = bow_signal_;
  // Groups of four; the last group may run a few modes past those in use.
  int groups = (n + 3) / 4 * 4;
  if (groups > mode_count_) groups = mode_count_;
  for (int start = 0; start < size; start += kChunk) {
    const int frames = size - start < kChunk ? size - start : kChunk;
    float c1[kChunk] = {}, c2[kChunk] = {}, x[kChunk] = {};
    for (int j = 0; j < frames; ++j) {
      pos += step;
      lfo += lfo_step;
      if (lfo >= 1.0f) lfo -= 1.0f;
      const float tri = lfo <= 0.5f ? lfo : 1.0f - lfo;
      c1[j] = rings::ParabolicCosine(pos);
      float offset = modulation_offset + tri;
      offset -= std::floor(offset);
      c2[j] = rings::ParabolicCosine(offset);
      x[j] = excitation[start + j] * 0.125f;
    }
    // Every mode's band-pass over the chunk, the modes side by side (they
    // are independent of one another)...
    for (int j = 0; j < frames; ++j) {
      const float xj = x[j];
      float* row = band_by_frame_[j];
      for (int m = 0; m < groups; ++m) {
        row[m] = rings::ModeBandPass(xj, g_[m], r_[m], h_[m], s1_[m], s2_[m]);
      }
    }
    for (int m = 0; m < groups; ++m) {
      for (int j = 0; j < kChunk; ++j) band_by_mode_[m][j] = band_by_frame_[j][m];
    }
    // ...then the two pickups, the samples side by side: each sample still
    // adds its modes in mode order, so the sums are exactly those of a
    // sample-by-sample loop.
    float a1[kChunk], a1_prev[kChunk], a2[kChunk], a2_prev[kChunk];
    float left[kChunk], right[kChunk];
    for (int j = 0; j < kChunk; ++j) {
      a1[j] = 0.5f;
      a1_prev[j] = 0.25f * c1[j];
      a2[j] = 0.5f;
      a2_prev[j] = 0.25f * c2[j];
      left[j] = right[j] = 0.0f;
    }
    for (int m = 0; m < groups; ++m) {
      const float* bands = band_by_mode_[m];
      for (int j = 0; j < kChunk; ++j) {
        const float bp = bands[j];
        left[j] += bp * (a1[j] + 0.5f);
        right[j] += bp * (a2[j] + 0.5f);
        const float n1 = c1[j] * a1[j] - a1_prev[j];
        a1_prev[j] = a1[j];
        a1[j] = n1;
        const float n2 = c2[j] * a2[j] - a2_prev[j];
        a2_prev[j] = a2[j];
        a2[j] = n2;
      }
    }
    // The bowed modes feed their friction back sample by sample.
    for (int j = 0; j < frames; ++j) {
      aux[start + j] = right[j] - left[j];
      float l = left[j];
      float sum = 0.0f;
      float b1 = 0.5f;
      float b1_prev = 0.25f * c1[j];
      for (int k = 0; k < bowed; ++k) {
        const float y = bow_signal + x[j];
        const float z = bowed_line_[k][(bowed_write_[k] + bowed_delay_[k]) & (kLineSize - 1)];
        const float r = bowed_r_[k];
        const float bp = rings::ModeBandPass(y + 0.99f * z, bowed_g_[k], r, bowed_h_[k], bowed_s1_[k], bowed_s2_[k]);
        bowed_line_[k][bowed_write_[k]] = bp * r;
        bowed_write_[k] = (bowed_write_[k] - 1) & (kLineSize - 1);
        l += (8.0f * b1 + 4.0f) * bp * r;
        sum += 0.99f * z;
        const float n1 = c1[j] * b1 - b1_prev;
        b1_prev = b1;
        b1 = n1;
      }
      const float d = bow_strength[start + j] * 0.13f - sum;
      float m = std::fabs(6.0f * d) + 0.75f;
      m *= m;
      m = 0.25f / (m * m);
      m = m < 0.0025f ? 0.0025f : (m > 0.245f ? 0.245f : m);
      bow_signal = m * d;
      out[start + j] = l;
    }
  }
  smoothed_position_ = target;
  lfo_phase_ = lfo;
  bow_signal_ = std::isfinite(bow_signal) ? bow_signal : 0.0f;
}

}  // namespace fent::elements

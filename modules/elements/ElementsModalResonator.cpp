#include "modules/elements/ElementsModalResonator.h"

#include <cmath>
#include <cstring>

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
  for (uint32_t& v : filter_inputs_) v = 0;
  pickup_weights_ready_ = false;
  same_inputs_calls_ = 0;
  modes_in_use_ = 0;
  for (int i = 0; i < kMaxModes; ++i) {
    g_[i] = 0.03142751f;
    r_[i] = 0.01f;
    h_[i] = 0.99869967f;
    s1_[i] = s2_[i] = 0.0f;
    partial_[i] = 0.0f;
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
  // The coefficients are a function of these inputs alone (bit for bit):
  // a held note on held knobs costs nothing here.
  const float inputs[4] = {frequency, geometry, brightness, damping};
  uint32_t key[5];
  std::memcpy(key, inputs, sizeof(inputs));
  key[4] = static_cast<uint32_t>(mode_count_);
  if (std::memcmp(key, filter_inputs_, sizeof(key)) == 0) {
    if (same_inputs_calls_ >= 2) return modes_in_use_;
    ++same_inputs_calls_;
  } else {
    std::memcpy(filter_inputs_, key, sizeof(key));
    same_inputs_calls_ = 1;
  }
  modes_in_use_ = 0;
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
  modes_in_use_ = in_use;
  return in_use;
}

void ElementsModalResonator::PreparePickupWeights(float cosine) {
  if (pickup_weights_ready_ && std::memcmp(&cosine, &pickup_cosine_, sizeof(float)) == 0) return;
  float a = 0.5f;
  float a_prev = 0.25f * cosine;
  for (int m = 0; m < kMaxModes; ++m) {
    const float w = a + 0.5f;
    pickup_weight_[m] = Float4{w, w, w, w};
    const float next = cosine * a - a_prev;
    a_prev = a;
    a = next;
  }
  pickup_cosine_ = cosine;
  pickup_weights_ready_ = true;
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
  // When all eight bowed modes run (all but the highest notes), they run
  // side by side in two quads with their state held here.
  const bool all_bowed = bowed == kMaxBowedModes;
  Float4 bg[2], br[2], bh[2], bgr[2], bg2[2], bs1[2], bs2[2], bowed_weight[2] = {};
  int write[kMaxBowedModes];
  if (all_bowed) {
    for (int q = 0; q < 2; ++q) {
      std::memcpy(&bg[q], bowed_g_ + 4 * q, sizeof(Float4));
      std::memcpy(&br[q], bowed_r_ + 4 * q, sizeof(Float4));
      std::memcpy(&bh[q], bowed_h_ + 4 * q, sizeof(Float4));
      std::memcpy(&bs1[q], bowed_s1_ + 4 * q, sizeof(Float4));
      std::memcpy(&bs2[q], bowed_s2_ + 4 * q, sizeof(Float4));
      bgr[q] = bg[q] + br[q];
      bg2[q] = 2.0f * bg[q];
    }
    for (int k = 0; k < kMaxBowedModes; ++k) write[k] = bowed_write_[k];
  }
  bool have_weights = false;
  float weights_cosine = 0.0f;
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
    Float4 xq[kChunk];
    for (int j = 0; j < kChunk; ++j) xq[j] = Float4{x[j], x[j], x[j], x[j]};
    // Every mode's band-pass over the chunk, four modes side by side with
    // their state held in registers (the modes are independent of one
    // another); each four samples' outputs are turned from by-sample into
    // by-mode rows in registers.
    for (int m0 = 0; m0 < groups; m0 += 4) {
      Float4 g, r, h, s1, s2;
      std::memcpy(&g, g_ + m0, sizeof(Float4));
      std::memcpy(&r, r_ + m0, sizeof(Float4));
      std::memcpy(&h, h_ + m0, sizeof(Float4));
      std::memcpy(&s1, s1_ + m0, sizeof(Float4));
      std::memcpy(&s2, s2_ + m0, sizeof(Float4));
      const Float4 gr = g + r;
      const Float4 g2 = 2.0f * g;
      const auto band_pass = [&](const Float4& in) {
        const Float4 hp = h * (in - gr * s1 - s2);
        const Float4 ghp = g * hp;
        const Float4 bp = ghp + s1;
        s1 = bp + ghp;
        s2 += g2 * bp;
        return bp;
      };
      for (int j0 = 0; j0 < frames; j0 += 4) {
        Float4 b0, b1, b2, b3;
        if (frames - j0 >= 4) {
          b0 = band_pass(xq[j0]);
          b1 = band_pass(xq[j0 + 1]);
          b2 = band_pass(xq[j0 + 2]);
          b3 = band_pass(xq[j0 + 3]);
        } else {
          const int left_over = frames - j0;
          b0 = band_pass(xq[j0]);
          b1 = left_over > 1 ? band_pass(xq[j0 + 1]) : Float4{};
          b2 = left_over > 2 ? band_pass(xq[j0 + 2]) : Float4{};
          b3 = Float4{};
        }
        // Four samples of four modes into one row per mode.
        Transpose4(b0, b1, b2, b3);
        const Float4 rows[4] = {b0, b1, b2, b3};
        for (int l = 0; l < 4; ++l) std::memcpy(band_by_mode_[m0 + l] + j0, &rows[l], sizeof(Float4));
      }
      // The last group may be partial: the modes past it keep their state.
      if (groups - m0 >= 4) {
        std::memcpy(s1_ + m0, &s1, sizeof(Float4));
        std::memcpy(s2_ + m0, &s2, sizeof(Float4));
      } else {
        for (int l = 0; l < groups - m0; ++l) {
          s1_[m0 + l] = s1[l];
          s2_[m0 + l] = s2[l];
        }
      }
    }
    // ...then the two pickups, four samples side by side: each sample still
    // adds its modes in mode order, so the sums are exactly those of a
    // sample-by-sample loop. While the position holds, the first pickup's
    // weights are the same for every sample and come from a table.
    bool steady = true;
    for (int j = 1; j < frames; ++j) steady = steady && std::memcmp(&c1[j], &c1[0], sizeof(float)) == 0;
    if (steady) PreparePickupWeights(c1[0]);
    float left[kChunk], right[kChunk];
    const Float4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    for (int j0 = 0; j0 < frames; j0 += 4) {
      Float4 cos1, cos2;
      std::memcpy(&cos1, c1 + j0, sizeof(Float4));
      std::memcpy(&cos2, c2 + j0, sizeof(Float4));
      Float4 a2 = half;
      Float4 a2_prev = 0.25f * cos2;
      Float4 sum1 = {0.0f, 0.0f, 0.0f, 0.0f};
      Float4 sum2 = sum1;
      // Two modes a turn: the series' newest and previous terms trade
      // places instead of moving.
      if (steady) {
        int m = 0;
        for (; m + 1 < groups; m += 2) {
          Float4 bp0, bp1;
          std::memcpy(&bp0, band_by_mode_[m] + j0, sizeof(Float4));
          std::memcpy(&bp1, band_by_mode_[m + 1] + j0, sizeof(Float4));
          sum1 += bp0 * pickup_weight_[m];
          sum2 += bp0 * (a2 + half);
          a2_prev = cos2 * a2 - a2_prev;
          sum1 += bp1 * pickup_weight_[m + 1];
          sum2 += bp1 * (a2_prev + half);
          a2 = cos2 * a2_prev - a2;
        }
        if (m < groups) {
          Float4 bp;
          std::memcpy(&bp, band_by_mode_[m] + j0, sizeof(Float4));
          sum1 += bp * pickup_weight_[m];
          sum2 += bp * (a2 + half);
        }
      } else {
        Float4 a1 = half;
        Float4 a1_prev = 0.25f * cos1;
        int m = 0;
        for (; m + 1 < groups; m += 2) {
          Float4 bp0, bp1;
          std::memcpy(&bp0, band_by_mode_[m] + j0, sizeof(Float4));
          std::memcpy(&bp1, band_by_mode_[m + 1] + j0, sizeof(Float4));
          sum1 += bp0 * (a1 + half);
          sum2 += bp0 * (a2 + half);
          a1_prev = cos1 * a1 - a1_prev;
          a2_prev = cos2 * a2 - a2_prev;
          sum1 += bp1 * (a1_prev + half);
          sum2 += bp1 * (a2_prev + half);
          a1 = cos1 * a1_prev - a1;
          a2 = cos2 * a2_prev - a2;
        }
        if (m < groups) {
          Float4 bp;
          std::memcpy(&bp, band_by_mode_[m] + j0, sizeof(Float4));
          sum1 += bp * (a1 + half);
          sum2 += bp * (a2 + half);
        }
      }
      std::memcpy(left + j0, &sum1, sizeof(Float4));
      std::memcpy(right + j0, &sum2, sizeof(Float4));
    }
    // The bowed modes feed their friction back sample by sample.
    for (int j = 0; j < frames; ++j) {
      aux[start + j] = right[j] - left[j];
      float l = left[j];
      float sum = 0.0f;
      if (all_bowed) {
        // The pickup weights of the bowed modes change only with the
        // position's cosine, which mostly holds from sample to sample.
        if (!have_weights || std::memcmp(&c1[j], &weights_cosine, sizeof(float)) != 0) {
          weights_cosine = c1[j];
          have_weights = true;
          float w[kMaxBowedModes];
          float b1 = 0.5f;
          float b1_prev = 0.25f * c1[j];
          for (int k = 0; k < kMaxBowedModes; ++k) {
            w[k] = 8.0f * b1 + 4.0f;
            const float n1 = c1[j] * b1 - b1_prev;
            b1_prev = b1;
            b1 = n1;
          }
          std::memcpy(bowed_weight, w, sizeof(w));
        }
        const float y = bow_signal + x[j];
        const Float4 yq = {y, y, y, y};
        float z[kMaxBowedModes];
        for (int k = 0; k < kMaxBowedModes; ++k) z[k] = bowed_line_[k][(write[k] + bowed_delay_[k]) & (kLineSize - 1)];
        for (int q = 0; q < 2; ++q) {
          Float4 zq;
          std::memcpy(&zq, z + 4 * q, sizeof(Float4));
          const Float4 hp = bh[q] * (yq + 0.99f * zq - bgr[q] * bs1[q] - bs2[q]);
          const Float4 ghp = bg[q] * hp;
          const Float4 bp = ghp + bs1[q];
          bs1[q] = bp + ghp;
          bs2[q] += bg2[q] * bp;
          const Float4 fed = bp * br[q];
          const Float4 term = bowed_weight[q] * bp * br[q];
          const Float4 zz = 0.99f * zq;
          for (int i = 0; i < 4; ++i) {
            bowed_line_[4 * q + i][write[4 * q + i]] = fed[i];
            l += term[i];
            sum += zz[i];
          }
        }
        for (int k = 0; k < kMaxBowedModes; ++k) write[k] = (write[k] - 1) & (kLineSize - 1);
      } else {
        float b1 = 0.5f;
        float b1_prev = 0.25f * c1[j];
        for (int k = 0; k < bowed; ++k) {
          const float y = bow_signal + x[j];
          const float z = bowed_line_[k][(bowed_write_[k] + bowed_delay_[k]) & (kLineSize - 1)];
          const float r = bowed_r_[k];
          const float bp =
              rings::ModeBandPass(y + 0.99f * z, bowed_g_[k], r, bowed_h_[k], bowed_s1_[k], bowed_s2_[k]);
          bowed_line_[k][bowed_write_[k]] = bp * r;
          bowed_write_[k] = (bowed_write_[k] - 1) & (kLineSize - 1);
          l += (8.0f * b1 + 4.0f) * bp * r;
          sum += 0.99f * z;
          const float n1 = c1[j] * b1 - b1_prev;
          b1_prev = b1;
          b1 = n1;
        }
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
  if (all_bowed) {
    for (int q = 0; q < 2; ++q) {
      std::memcpy(bowed_s1_ + 4 * q, &bs1[q], sizeof(Float4));
      std::memcpy(bowed_s2_ + 4 * q, &bs2[q], sizeof(Float4));
    }
    for (int k = 0; k < kMaxBowedModes; ++k) bowed_write_[k] = write[k];
  }
  smoothed_position_ = target;
  lfo_phase_ = lfo;
  bow_signal_ = std::isfinite(bow_signal) ? bow_signal : 0.0f;
}

}  // namespace fent::elements

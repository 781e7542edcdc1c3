/*
 * Schedules and mixes a pool of grains. Each Play call first walks the block frame by frame,
 * starting free slots either at random, with a probability from the wanted grain count, or when a
 * phase counter reaches a fixed interval. Each start goes to ScheduleGrain with its frame offset.
 * Play then zeroes the output, has every active grain overlap-add into it, and applies a smoothed
 * gain that falls as the smoothed active count rises. average_size_, active_grains_, gain_ and
 * start_phase_ carry over between calls.
 */
#include "core/fx/clouds/CloudsGrainPlayer.h"

#include <limits>

#include "core/fx/clouds/CloudsTables.h"
#include "core/fx/clouds/FastInverseSqrt.h"
#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"

namespace fent {
namespace {

// x must be non-negative and the table must hold index floor(x) + 1.
inline float Interpolate(const float* table, float x) {
  const int32_t i = static_cast<int32_t>(x);
  return table[i] + (x - static_cast<float>(i)) * (table[i + 1] - table[i]);
}

}  // namespace

void CloudsGrainPlayer::Init(int32_t num_channels, int32_t max_grains) {
  if (max_grains > kMaxGrains) max_grains = kMaxGrains;
  if (max_grains < 1) max_grains = 1;
  max_grains_ = max_grains;
  // Hermite reads are used only while more free slots remain than this, e.g. 24 of 32.
  hermite_threshold_ = (max_grains * 3) >> 2;
  num_channels_ = num_channels;
  active_grains_ = 0.0f;
  gain_ = 1.0f;
  average_size_ = 1024.0f;
  for (CloudsGrain& g : grains_) {
    g = CloudsGrain{};
  }
}

void CloudsGrainPlayer::ScheduleGrain(CloudsGrain& grain, const CloudsParameters& p, int32_t pre_delay,
                                      int32_t buffer_size, int32_t write_position, int32_t quality) {
  const CloudsTables& tables = GetCloudsTables();
  // For a draw u, pan is 0.5 + (u - 0.5) * spread, so spread 0 always centres the grain.
  const float pan = (SharedRandomState::GetFloat() - 0.5f) * p.stereo_spread + 0.5f;
  if (num_channels_ == 1) {
    grain.gain_a = Interpolate(tables.sine, 256.0f * pan);
    grain.gain_b = Interpolate(tables.sine, 256.0f + 256.0f * pan);
  } else if (pan < 0.5f) {
    grain.gain_a = 1.0f;
    grain.gain_b = 2.0f * pan;
  } else {
    grain.gain_a = 2.0f - 2.0f * pan;
    grain.gain_b = 1.0f;
  }

  const float ratio = SemitonesToRatio(p.pitch);
  const float size_index = 256.0f * p.size;
  float length = size_index >= 256.0f ? tables.grain_size[256] : Interpolate(tables.grain_size, size_index);
  // Pitching up reads length * ratio samples, so the length is capped at a quarter of the buffer
  // divided by the ratio: 32696 at +12 semitones gives 4087.
  if (ratio > 1.0f) {
    const float limit = static_cast<float>(buffer_size) * 0.25f * SemitonesToRatio(-p.pitch);
    if (length > limit) length = limit;
  }
  // At POSITION 0 the grain starts length * ratio behind, the span it reads; at POSITION 1 it
  // starts buffer_size - length behind. Example: buffer 32696, length 4096, ratio 1, POSITION 0.3
  // gives 4096 + 0.3 * 24504 = 11447.2.
  const float delay =
      length * ratio + p.position * (static_cast<float>(buffer_size) - length * (1.0f + ratio));
  int32_t first = (write_position + buffer_size - static_cast<int32_t>(delay)) % buffer_size;
  // write_position can be negative (Play passes write_head - count + j), and C++ % keeps the sign.
  if (first < 0) first += buffer_size;

  grain.first_sample = first;
  grain.phase = 0;
  grain.phase_increment = static_cast<uint32_t>(ratio * 65536.0f);
  grain.pre_delay = pre_delay;
  grain.envelope_phase = 0.0f;
  int32_t even_length = static_cast<int32_t>(length) & ~1;
  if (even_length < 2) even_length = 2;
  grain.envelope_phase_increment = 2.0f / static_cast<float>(even_length);
  const float w = p.grain_window_shape;
  // Shape 0.5..1 blends the triangle toward a raised cosine. Below 0.5 it gives a trapezoid whose
  // slope steepens as the shape falls, reaching 50 at 0.
  if (w >= 0.5f) {
    grain.envelope_smoothness = 2.0f * w - 1.0f;
    grain.envelope_slope = 0.0f;
  } else {
    grain.envelope_smoothness = 0.0f;
    grain.envelope_slope = 0.5f / (w + 0.01f);
  }
  grain.quality = quality;
  grain.active = true;
  average_size_ += 0.1f * (length - average_size_);
}

template <CloudsResolution R>
void CloudsGrainPlayer::Play(const CloudsRecordBuffer* buffers, const CloudsParameters& p, float* out,
                             int32_t count) {
  if (count > kMaxBlock) count = kMaxBlock;
  const float overlap = p.grain_overlap;
  const float wanted = static_cast<float>(max_grains_) * overlap * overlap * overlap;
  float probability = -1.0f;
  if (!p.grain_regular) {
    probability = wanted / average_size_;
    // Per-frame start probability is wanted / average_size_. Pushing start_phase_ to -1000 keeps
    // it below any interval within a 32-frame block.
    start_phase_ = -1000.0f;
  }

  int32_t num_free = 0;
  for (int32_t i = 0; i < max_grains_; ++i) {
    if (!grains_[i].active) free_grains_[num_free++] = i;
  }

  // Regular mode starts a grain every average_size_ / wanted frames, e.g. 4096 / 32 = 128. Wanted
  // 0 gives infinity, so nothing starts.
  const float interval = wanted > 0.0f ? average_size_ / wanted : std::numeric_limits<float>::infinity();
  const int32_t buffer_size = buffers[0].size();
  const int32_t write_head = buffers[0].write_head();
  for (int32_t j = 0; j < count; ++j) {
    const float u = SharedRandomState::GetFloat();
    start_phase_ += 1.0f;
    // A random start also needs fewer smoothed active grains than wanted. In regular mode
    // probability -1 leaves the interval test.
    if (num_free > 0 && ((wanted > active_grains_ && u < probability) || start_phase_ >= interval)) {
      const int32_t quality = num_free > hermite_threshold_ ? 2 : 1;
      // Slots come from the end of the free list. pre_delay j and write position write_head -
      // count + j place the grain at frame j of this block.
      ScheduleGrain(grains_[free_grains_[num_free - 1]], p, j, buffer_size, write_head - count + j, quality);
      --num_free;
      start_phase_ = 0.0f;
    }
  }

  for (int32_t k = 0; k < 2 * count; ++k) out[k] = 0.0f;
  const bool stereo = num_channels_ == 2;
  for (int32_t i = 0; i < max_grains_; ++i) {
    CloudsGrain& g = grains_[i];
    if (!g.active) continue;
    if (g.quality == 2) {
      if (stereo) {
        g.OverlapAdd<R, true, true>(buffers, out, envelope_, count);
      } else {
        g.OverlapAdd<R, false, true>(buffers, out, envelope_, count);
      }
    } else if (stereo) {
      g.OverlapAdd<R, true, false>(buffers, out, envelope_, count);
    } else {
      g.OverlapAdd<R, false, false>(buffers, out, envelope_, count);
    }
  }

  // Counted from the free list built before mixing, so grains that ended this block still count
  // once.
  const float active = static_cast<float>(max_grains_ - num_free);
  active_grains_ += (active > active_grains_ ? 0.9f : 0.2f) * (active - active_grains_);
  // Five smoothed active grains give 1/sqrt(4) = 0.5; two or fewer leave 1.
  const float norm = active_grains_ <= 2.0f ? 1.0f : FastInverseSqrt(active_grains_ - 1.0f);
  float shape = 2.0f * p.grain_window_shape;
  shape = shape < 0.0f ? 0.0f : (shape > 1.0f ? 1.0f : shape);
  // Smoother windows with full overlap get up to twice the gain.
  const float target = (1.0f + shape * overlap) * norm;
  float gain = gain_;
  for (int32_t f = 0; f < count; ++f) {
    gain += 0.01f * (target - gain);
    out[2 * f] *= gain;
    out[2 * f + 1] *= gain;
  }
  gain_ = gain;
}

template void CloudsGrainPlayer::Play<CloudsResolution::kInt16>(const CloudsRecordBuffer*, const CloudsParameters&,
                                                                 float*, int32_t);
template void CloudsGrainPlayer::Play<CloudsResolution::kMuLaw>(const CloudsRecordBuffer*, const CloudsParameters&,
                                                                 float*, int32_t);

}  // namespace fent

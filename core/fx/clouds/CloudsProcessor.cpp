/*
 * Runs the clouds processor one block at a time. Init stores the two memory blocks and sets
 * reset_buffers_. Prepare, called before each Process, runs LayOutMemory when the quality changes
 * or a mode switch involves spectral mode. LayOutMemory carves the blocks into record buffers,
 * diffuser, reverb and space shared by the correlator and the pitch shifter. Prepare also does
 * per-block background work: the alignment search or pending STFT frames. Process converts 16-bit
 * frames to floats, mixes in feedback, runs the mode's player (at half rate in low fidelity), then
 * diffusion, pitch shifting, filtering and reverb as the mode needs, and ends with a ramped
 * dry/wet crossfade into a soft limiter.
 */
#include "core/fx/clouds/CloudsProcessor.h"

#include <cmath>

#include "core/fx/clouds/CloudsTables.h"
#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SoftClip.h"

namespace fent {
namespace {

// Sends NaN and every value not above zero to 0 and caps the rest at 1. The negated comparison is
// what catches NaN, because every comparison with NaN is false.
inline float HoldUnit(float x) {
  if (!(x > 0.0f)) return 0.0f;  // NaN too
  return x > 1.0f ? 1.0f : x;
}

inline float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

constexpr size_t kFftSize = 4096;

}  // namespace

// Only records the memory and resets state. reset_buffers_ = true makes the next Prepare lay the
// memory out, and kCloudsModeNone as previous_mode_ keeps Process silent until then.
void CloudsProcessor::Init(void* large, size_t large_size, void* small, size_t small_size) {
  GetCloudsTables();
  vocoder_.InitTables();
  memory_[0] = large;
  memory_[1] = small;
  memory_size_[0] = large_size;
  memory_size_[1] = small_size;
  num_channels_ = 2;
  low_fidelity_ = false;
  src_down_.Init();
  src_up_.Init();
  ResetFilters();
  previous_mode_ = kCloudsModeNone;
  reset_buffers_ = true;
  memory_ok_ = false;
  dry_wet_ = 0.0f;
}

void CloudsProcessor::SetQuality(int num_channels, bool low_fidelity) {
  // Any count other than 1 means stereo. A change only flags reset_buffers_, and Prepare acts on
  // that flag.
  num_channels = num_channels == 1 ? 1 : 2;
  reset_buffers_ = reset_buffers_ || num_channels != num_channels_ || low_fidelity != low_fidelity_;
  num_channels_ = num_channels;
  low_fidelity_ = low_fidelity;
}

void CloudsProcessor::ResetFilters() {
  for (int c = 0; c < 2; ++c) {
    fb_filter_[c].Reset();
    hp_filter_[c].Reset();
    lp_filter_[c].Reset();
  }
}

// Returns with memory_ok_ false at the first piece that does not fit. In mono the large block
// records the single channel and the small block is work space. In stereo each channel records
// into memory_size_[1] bytes and the rest of the large block is work space: the tests'
// 118784/65408 bytes leave 53376 bytes.
void CloudsProcessor::LayOutMemory() {
  memory_ok_ = false;
  uint8_t* large = static_cast<uint8_t*>(memory_[0]);
  uint8_t* small = static_cast<uint8_t*>(memory_[1]);
  if (!large || !small) return;

  void* record[2];
  size_t record_size[2];
  uint8_t* work;
  size_t work_size;
  if (num_channels_ == 1) {
    record[0] = large;
    record_size[0] = memory_size_[0];
    record[1] = nullptr;
    record_size[1] = 0;
    work = small;
    work_size = memory_size_[1];
  } else {
    if (memory_size_[0] < memory_size_[1]) return;
    record[0] = large;
    record_size[0] = memory_size_[1];
    record[1] = small;
    record_size[1] = memory_size_[1];
    work = large + memory_size_[1];
    work_size = memory_size_[0] - memory_size_[1];
  }
  if (work_size < kWorkAreaBytes) return;

  diffuser_.Init(reinterpret_cast<float*>(work));
  reverb_.Init(reinterpret_cast<int16_t*>(work + kDiffuserBytes));
  // The correlator and the pitch shifter share these bytes. Only stretch mode uses the correlator
  // and only looping delay uses the shifter, and Prepare clears the shifter on a switch between
  // those modes.
  uint8_t* shared = work + kDiffuserBytes + kReverbBytes;
  uint32_t* words = reinterpret_cast<uint32_t*>(shared);
  correlator_.Init(words, words + SignCorrelator::kSourceWords);
  pitch_shifter_.Init(reinterpret_cast<int16_t*>(shared));

  // Spectral mode hands both record areas to the vocoder as STFT memory and sets up no record
  // buffers or players. memory_ok_ is whatever the vocoder's carving reports.
  if (playback_mode_ == kCloudsSpectral) {
    memory_ok_ = vocoder_.Init(record, record_size, GetCloudsTables().window, kFftSize, num_channels_);
    return;
  }

  // Every record buffer needs room for its mirror and a few entries.
  constexpr size_t kMinRecordBytes = 256;
  for (int c = 0; c < num_channels_; ++c) {
    if (record_size[c] < kMinRecordBytes) return;
    const CloudsResolution resolution = low_fidelity_ ? CloudsResolution::kMuLaw : CloudsResolution::kInt16;
    CloudsRecordBuffer& b = low_fidelity_ ? mu_law_buffers_[c] : int16_buffers_[c];
    b.Init(resolution, record[c], static_cast<int32_t>(record_size[c]), tail_[c]);
  }
  // Scales the grain budget with the samples that fit: 16 (16-bit) or 23 (mu-law), times 40 (mono)
  // or 32 (stereo), divided by 16. That gives 32 for stereo 16-bit, 40 for mono 16-bit, 46 for
  // stereo mu-law and 57 (920 >> 4) for mono mu-law.
  const int32_t max_grains = ((low_fidelity_ ? 23 : 16) * (num_channels_ == 1 ? 40 : 32)) >> 4;
  grain_player_.Init(num_channels_, max_grains);
  stretch_player_.Init(&correlator_, num_channels_);
  loop_player_.Init(num_channels_);
  memory_ok_ = true;
}

template <CloudsResolution R>
void CloudsProcessor::SearchAlignment(CloudsRecordBuffer* buffers) {
  stretch_player_.StartAlignmentSearch<R>(buffers);
  // Spreads the alignment search over blocks: each Prepare scores a quarter of the correlator's
  // size plus 16 offsets.
  const int32_t slices = (correlator_.size() >> 2) + 16;
  for (int32_t i = 0; i < slices; ++i) correlator_.ScoreNextOffset();
}

void CloudsProcessor::Prepare() {
  // A switch among granular, stretch and looping delay keeps the recording and only resets the
  // filters and the shifter. A switch into or out of spectral, the first call after Init, or a
  // quality change lays the memory out again and drops freeze. Both paths update previous_mode_,
  // which Process checks before running.
  const bool changed = previous_mode_ != playback_mode_;
  const bool benign = previous_mode_ != kCloudsSpectral && previous_mode_ != kCloudsModeNone &&
                      playback_mode_ != kCloudsSpectral;
  if (!reset_buffers_ && changed && benign) {
    ResetFilters();
    if (memory_ok_) pitch_shifter_.Clear();
    previous_mode_ = playback_mode_;
  }
  if (reset_buffers_ || (changed && !benign)) {
    parameters_.freeze = false;
    LayOutMemory();
    reset_buffers_ = false;
    previous_mode_ = playback_mode_;
  }
  if (!memory_ok_) return;
  if (playback_mode_ == kCloudsStretch) {
    if (low_fidelity_) {
      SearchAlignment<CloudsResolution::kMuLaw>(mu_law_buffers_);
    } else {
      SearchAlignment<CloudsResolution::kInt16>(int16_buffers_);
    }
  } else if (playback_mode_ == kCloudsSpectral) {
    vocoder_.ProcessPendingFrames();
  }
}

void CloudsProcessor::SanitizeParameters() {
  CloudsParameters& p = parameters_;
  p.position = HoldUnit(p.position);
  p.size = HoldUnit(p.size);
  p.density = HoldUnit(p.density);
  p.texture = HoldUnit(p.texture);
  p.dry_wet = HoldUnit(p.dry_wet);
  p.stereo_spread = HoldUnit(p.stereo_spread);
  p.feedback = HoldUnit(p.feedback);
  p.reverb = HoldUnit(p.reverb);
  // The ratio tables cover -128..127 semitones.
  p.pitch = std::isnan(p.pitch) ? 0.0f : Clamp(p.pitch, -128.0f, 127.0f);
}

template <CloudsResolution R>
void CloudsProcessor::PlayBuffers(CloudsRecordBuffer* buffers, FloatFrame* in, FloatFrame* out, size_t size) {
  const CloudsParameters& p = parameters_;
  const int32_t n = static_cast<int32_t>(size);
  for (int c = 0; c < num_channels_; ++c) {
    // Reads each channel from the interleaved frames with stride 2. While freeze is set, the write
    // call gets false, which the freeze test shows leaves the buffer and its write head untouched.
    buffers[c].Write<R>(&in[0].l + c, n, 2, !p.freeze);
  }
  float* out_samples = &out[0].l;
  switch (playback_mode_) {
    case kCloudsGranular:
      grain_player_.Play<R>(buffers, p, out_samples, n);
      break;
    case kCloudsStretch:
      stretch_player_.Play<R>(buffers, p, out_samples, n);
      break;
    // This is looping delay; spectral mode never gets here, since ProcessPlayback returns before
    // calling PlayBuffers.
    default:
      loop_player_.Play<R>(buffers, p, out_samples, n);
      break;
  }
}

void CloudsProcessor::ProcessPlayback(FloatFrame* in, FloatFrame* out, size_t size) {
  CloudsParameters& p = parameters_;
  if (playback_mode_ == kCloudsSpectral) {
    p.stft_quantization = p.texture;
    p.stft_refresh_rate = 0.01f + 0.99f * p.density;
    const float warp = p.size - 0.5f;
    // The warp is a cubic around size 0.5: size 0 gives 0, 0.5 gives 0.5 and 1 gives 1, flat near
    // the middle. Phase randomization is a parabola in density clamped to [0, 1]: it is 0 between
    // about 0.39 and 0.61 and reaches 1.0 at density 0 or 1.
    p.stft_warp = 4.0f * warp * warp * warp + 0.5f;
    const float d = p.density - 0.5f;
    p.stft_phase_randomization = Clamp(4.2f * d * d - 0.05f, 0.0f, 1.0f);
    vocoder_.Process(p, &in[0].l, &out[0].l, size);
    // In mono the right channel is copied from the left.
    if (num_channels_ == 1) {
      for (size_t i = 0; i < size; ++i) out[i].r = out[i].l;
    }
    return;
  }
  if (playback_mode_ == kCloudsGranular) {
    // Density below 0.5 gives regular grain timing. Overlap is 0 in the dead zone 0.47..0.53 and
    // rises to 0.9964 at either end: density 0.53 gives 2.12 * 0.53 - 1.1236 = 0. The window shape
    // rises with texture to about 1.0 at 0.75 and stays there.
    p.grain_regular = p.density < 0.5f;
    if (p.density >= 0.53f) {
      p.grain_overlap = 2.12f * p.density - 1.1236f;
    } else if (p.density <= 0.47f) {
      p.grain_overlap = 0.9964f - 2.12f * p.density;
    } else {
      p.grain_overlap = 0.0f;
    }
    p.grain_window_shape = p.texture < 0.75f ? 1.333f * p.texture : 1.0f;
  }
  if (low_fidelity_) {
    PlayBuffers<CloudsResolution::kMuLaw>(mu_law_buffers_, in, out, size);
  } else {
    PlayBuffers<CloudsResolution::kInt16>(int16_buffers_, in, out, size);
  }
}

void CloudsProcessor::Process(const ShortFrame* input, ShortFrame* output, size_t size) {
  // Cuts longer blocks to the internal buffer length; output frames past 32 are left untouched.
  if (size > kMaxBlock) size = kMaxBlock;
  // The block is silent unless Prepare has run for the current mode and quality and found enough
  // memory.
  if (reset_buffers_ || previous_mode_ != playback_mode_ || !memory_ok_) {
    for (size_t i = 0; i < size; ++i) output[i] = ShortFrame{0, 0};
    return;
  }
  SanitizeParameters();
  const CloudsParameters& p = parameters_;

  constexpr float kFromShort = 1.0f / 32768.0f;
  for (size_t i = 0; i < size; ++i) {
    in_[i].l = static_cast<float>(input[i].l) * kFromShort;
    in_[i].r = static_cast<float>(input[i].r) * kFromShort;
    if (num_channels_ == 1) {
      const float mono = (in_[i].l + in_[i].r) * 0.5f;
      in_[i].l = mono;
      in_[i].r = mono;
    }
  }

  // Feedback of the last block's output, high-passed to keep it from
  // building up low-frequency mud, fading out while frozen.
  const float k = p.feedback;
  const float rate = low_fidelity_ ? 16000.0f : 32000.0f;
  // The feedback high-pass cutoff grows with the square of feedback: k = 0.2 gives a normalized
  // cutoff of 24 / 32000.
  const float fb_cutoff = (20.0f + 100.0f * k * k) / rate;
  fb_filter_[0].Set(fb_cutoff, 1.0f);
  fb_filter_[1].Set(fb_cutoff, 1.0f);
  // Smooths the freeze switch once per block. After 301 frozen blocks freeze_lp_ is about 0.14, so
  // feedback fades gradually and the reverb boost below grows in its place.
  freeze_lp_ += ((p.freeze ? 1.0f : 0.0f) - freeze_lp_) * 0.0005f;
  const float fb_gain = k * (1.0f - freeze_lp_);
  // The filters first (each sample waits for the last), then the limiter,
  // whose frames do not depend on each other and run side by side.
  for (size_t i = 0; i < size; ++i) {
    fb_[i].l = fb_filter_[0].HighPass(fb_[i].l);
    fb_[i].r = fb_filter_[1].HighPass(fb_[i].r);
  }
  for (size_t i = 0; i < size; ++i) {
    // Moves each sample toward a soft-limited sum of input and boosted feedback, by the amount
    // fb_gain. With feedback 0, or freeze_lp_ at 1, the input passes unchanged.
    in_[i].l += fb_gain * (SoftLimit(1.4f * fb_gain * fb_[i].l + in_[i].l) - in_[i].l);
    in_[i].r += fb_gain * (SoftLimit(1.4f * fb_gain * fb_[i].r + in_[i].r) - in_[i].r);
  }

  // In low fidelity the 32 frames become 16 at half rate, the players see size / 2 frames, and the
  // result is brought back to 32 frames.
  if (low_fidelity_) {
    src_down_.Down(in_, in_low_, size);
    ProcessPlayback(in_low_, out_low_, size / 2);
    src_up_.Up(out_low_, out_, size / 2);
  } else {
    ProcessPlayback(in_, out_, size);
  }

  const int mode = playback_mode_;
  if (mode != kCloudsSpectral) {
    // Granular mode takes the diffusion amount from texture above 0.75 (0 at 0.75, 1 at 1);
    // stretch and looping delay take it from density. Spectral output is not diffused.
    diffuser_.amount = mode == kCloudsGranular ? (p.texture > 0.75f ? 4.0f * p.texture - 3.0f : 0.0f) : p.density;
    diffuser_.Process(out_, size);
  }

  if (mode == kCloudsLoopingDelay && !p.freeze) {
    const float s = p.size;
    // The shifter window follows 128 + 1919 * size^3, from 128 to 2047, gliding 5% per block.
    // While frozen, neither window nor ratio changes and the shifter is bypassed.
    pitch_shifter_.size += (128.0f + 1919.0f * s * s * s - pitch_shifter_.size) * 0.05f;
    pitch_shifter_.ratio = SemitonesToRatio(p.pitch);
    for (size_t i = 0; i < size; ++i) pitch_shifter_.Process(out_[i]);
  }

  if (mode == kCloudsStretch || mode == kCloudsLoopingDelay) {
    const float t = p.texture;
    // Texture below 0.5 sweeps the low-pass from note 20 to 128 with the high-pass at 20. Above
    // 0.5 the low-pass stays at 128 and the high-pass rises from 20 to 128. Note 128 maps to 0.5
    // (held at 0.499) for the low-pass and 0.25 for the high-pass.
    const float lp_note = t < 0.5f ? 20.0f + 216.0f * t : 128.0f;
    const float hp_note = t < 0.5f ? 20.0f : 216.0f * t - 88.0f;
    const float lp_cut = Clamp(0.5f * SemitonesToRatio(lp_note - 128.0f), 0.0f, 0.499f);
    const float hp_cut = Clamp(0.25f * SemitonesToRatio(hp_note - 128.0f), 0.0f, 0.499f);
    // Resonance rises as the low-pass closes and as feedback falls; near the top cutoff lp_q is
    // close to 1.
    const float lp_q = 1.0f + 3.0f * (1.0f - p.feedback) * (0.5f - lp_cut);
    lp_filter_[0].Set(lp_cut, 1.0f / lp_q);
    lp_filter_[1].Set(lp_cut, 1.0f / lp_q);
    hp_filter_[0].Set(hp_cut, 1.0f);
    hp_filter_[1].Set(hp_cut, 1.0f);
    for (size_t i = 0; i < size; ++i) {
      out_[i].l = hp_filter_[0].HighPass(lp_filter_[0].LowPass(out_[i].l));
      out_[i].r = hp_filter_[1].HighPass(lp_filter_[1].LowPass(out_[i].r));
    }
  }

  // Feedback is captured before the reverb, so the reverb tail is never fed back into the input.
  for (size_t i = 0; i < size; ++i) fb_[i] = out_[i];

  // On top of the reverb knob, freeze_lp_ adds up to (2 - k) * k, which is 1 at k = 1. Freeze with
  // feedback therefore turns into reverb.
  const float amount = Clamp(0.95f * p.reverb + (2.0f - k) * k * freeze_lp_, 0.0f, 1.0f);
  reverb_.amount = 0.54f * amount;
  reverb_.input_gain = 0.2f;
  reverb_.time = 0.35f + 0.63f * amount;
  reverb_.diffusion = 0.7f;
  reverb_.lp = 0.6f + 0.37f * k;
  reverb_.Process(out_, size);

  const CloudsTables& tables = GetCloudsTables();
  // Ramps dry/wet linearly from the last block's value to the knob across the block. For example,
  // 0 to 1 over 32 frames moves 1/32 per frame.
  const float step = (p.dry_wet - dry_wet_) / static_cast<float>(size);
  float dw = dry_wet_;
  for (size_t i = 0; i < size; ++i) {
    dw += step;
    // Reads the 17-entry crossfade tables at 16 * dw with linear interpolation. At 16 the last
    // entry is used directly, because xi + 1 would be past the end.
    const float x = Clamp(16.0f * dw, 0.0f, 16.0f);
    const int xi = static_cast<int>(x);
    float wet, dry;
    if (xi >= 16) {
      wet = tables.xfade_wet[16];
      dry = tables.xfade_dry[16];
    } else {
      const float phi = x - static_cast<float>(xi);
      wet = tables.xfade_wet[xi] + phi * (tables.xfade_wet[xi + 1] - tables.xfade_wet[xi]);
      dry = tables.xfade_dry[xi] + phi * (tables.xfade_dry[xi + 1] - tables.xfade_dry[xi]);
    }
    wet *= 1.2f;
    // The dry path uses the original 16-bit input, not the feedback-mixed in_.
    const float ml = static_cast<float>(input[i].l) * kFromShort * dry + out_[i].l * wet;
    const float mr = static_cast<float>(input[i].r) * kFromShort * dry + out_[i].r * wet;
    // Halves the mix into the soft limiter and scales back to 16 bits. NaN becomes 0, since
    // converting NaN to int16 is undefined.
    const float yl = Clamp(32768.0f * SoftLimit(0.5f * ml), -32768.0f, 32767.0f);
    const float yr = Clamp(32768.0f * SoftLimit(0.5f * mr), -32768.0f, 32767.0f);
    output[i].l = static_cast<int16_t>(std::isnan(yl) ? 0.0f : yl);
    output[i].r = static_cast<int16_t>(std::isnan(yr) ? 0.0f : yr);
  }
  dry_wet_ = dw;
}

}  // namespace fent

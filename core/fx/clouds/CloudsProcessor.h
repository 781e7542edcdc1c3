// The granular texture processor behind the clouds effect. It records its
// input into sample buffers and plays them back in one of four modes
// (granular, time stretch, looping delay, spectral), with input feedback,
// freeze, post-diffusion, pitch shifting and filtering in some modes, its own
// reverb and a dry/wet crossfade into a soft limiter. It runs at 32 kHz on
// interleaved 16-bit stereo blocks of at most 32 frames; in its low-fidelity
// setting it records 8-bit mu-law and plays back at 16 kHz.
//
// All memory lives in the two blocks the owner hands to Init. Audio thread
// only after Init: the owner calls Prepare, then Process, for every block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fx/clouds/CloudsDiffuser.h"
#include "core/fx/clouds/CloudsGrainPlayer.h"
#include "core/fx/clouds/CloudsLoopPlayer.h"
#include "core/fx/clouds/CloudsParameters.h"
#include "core/fx/clouds/CloudsPhaseVocoder.h"
#include "core/fx/cores/CloudsPitchShifter.h"
#include "core/fx/clouds/CloudsRateConverter.h"
#include "core/fx/clouds/CloudsRecordBuffer.h"
#include "core/fx/cores/CloudsReverb.h"
#include "core/fx/clouds/CloudsStretchPlayer.h"
#include "core/fx/clouds/CloudsSvf.h"
#include "core/dsp/FloatFrame.h"
#include "core/fx/clouds/SignCorrelator.h"

namespace fent {

enum CloudsPlaybackMode {
  kCloudsGranular = 0,
  kCloudsStretch = 1,
  kCloudsLoopingDelay = 2,
  kCloudsSpectral = 3,
  kCloudsModeNone = 4,  // only ever the previous mode right after Init
};

struct ShortFrame {
  int16_t l;
  int16_t r;
};

class CloudsProcessor {
 public:
  static constexpr size_t kMaxBlock = 32;
  // Diffuser ring, reverb tank, then the block shared by the correlator and
  // the pitch shifter (the shifter's 8192 bytes being the larger).
  static constexpr size_t kDiffuserBytes = CloudsDiffuser::kRingSize * sizeof(float);
  static constexpr size_t kReverbBytes = CloudsReverb::kMemorySize * sizeof(int16_t);
  static constexpr size_t kSharedBytes = CloudsPitchShifter::kMemorySize * sizeof(int16_t);
  static constexpr size_t kWorkAreaBytes = kDiffuserBytes + kReverbBytes + kSharedBytes;
  static_assert(kSharedBytes >= (SignCorrelator::kSourceWords + SignCorrelator::kDestinationWords) * 4);

  // Takes the two memory blocks (large, small) and computes the tables; not
  // real-time safe. The buffers are laid out at the first Prepare.
  void Init(void* large, size_t large_size, void* small, size_t small_size);

  // Applies a changed mode or quality; call before every Process.
  void Prepare();
  // size frames (even, at most 32) of interleaved 16-bit stereo.
  void Process(const ShortFrame* input, ShortFrame* output, size_t size);

  void set_playback_mode(int mode) { playback_mode_ = mode; }
  int playback_mode() const { return playback_mode_; }
  int previous_mode() const { return previous_mode_; }
  // Channel count 1 or 2 and the 8-bit/16 kHz setting; a change lays the
  // memory out anew (and so clears the recording) at the next Prepare.
  void SetQuality(int num_channels, bool low_fidelity);
  int num_channels() const { return num_channels_; }
  bool low_fidelity() const { return low_fidelity_; }
  bool reset_buffers() const { return reset_buffers_; }
  // False when the owner's memory is too small for the current layout; the
  // processor then outputs silence.
  bool memory_ok() const { return memory_ok_; }
  float freeze_lp() const { return freeze_lp_; }
  float dry_wet() const { return dry_wet_; }

  CloudsParameters& mutable_parameters() { return parameters_; }
  const CloudsParameters& parameters() const { return parameters_; }

  const CloudsRecordBuffer* buffers() const {
    return low_fidelity_ ? mu_law_buffers_ : int16_buffers_;
  }
  const CloudsGrainPlayer& grain_player() const { return grain_player_; }
  const CloudsStretchPlayer& stretch_player() const { return stretch_player_; }
  const CloudsLoopPlayer& loop_player() const { return loop_player_; }
  const CloudsPhaseVocoder& vocoder() const { return vocoder_; }
  const SignCorrelator& correlator() const { return correlator_; }
  // The wet signal of the last block (after the reverb), for inspection.
  const FloatFrame* wet() const { return out_; }

 private:
  void ResetFilters();
  void LayOutMemory();
  void SanitizeParameters();
  void ProcessPlayback(FloatFrame* in, FloatFrame* out, size_t size);
  template <CloudsResolution R>
  void PlayBuffers(CloudsRecordBuffer* buffers, FloatFrame* in, FloatFrame* out, size_t size);
  template <CloudsResolution R>
  void SearchAlignment(CloudsRecordBuffer* buffers);

  int playback_mode_ = kCloudsGranular;
  int previous_mode_ = kCloudsModeNone;
  int num_channels_ = 2;
  bool low_fidelity_ = false;
  bool reset_buffers_ = true;
  bool memory_ok_ = false;
  float freeze_lp_ = 0.0f;
  float dry_wet_ = 0.0f;
  void* memory_[2] = {nullptr, nullptr};
  size_t memory_size_[2] = {0, 0};

  SignCorrelator correlator_;
  CloudsGrainPlayer grain_player_;
  CloudsStretchPlayer stretch_player_;
  CloudsLoopPlayer loop_player_;
  CloudsPhaseVocoder vocoder_;
  CloudsDiffuser diffuser_;
  CloudsReverb reverb_;
  CloudsPitchShifter pitch_shifter_;
  CloudsSvf fb_filter_[2];
  CloudsSvf hp_filter_[2];
  CloudsSvf lp_filter_[2];
  CloudsRecordBuffer mu_law_buffers_[2];
  CloudsRecordBuffer int16_buffers_[2];

  FloatFrame in_[kMaxBlock] = {};
  FloatFrame in_low_[kMaxBlock / 2] = {};
  FloatFrame out_low_[kMaxBlock / 2] = {};
  FloatFrame out_[kMaxBlock] = {};
  FloatFrame fb_[kMaxBlock] = {};
  int16_t tail_[2][CloudsRecordBuffer::kTailSize] = {};

  CloudsParameters parameters_;
  CloudsRateConverter src_down_;
  CloudsRateConverter src_up_;
};

}  // namespace fent

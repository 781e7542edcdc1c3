// Time-stretch playback: two alternating, pitch-shifted windows whose start
// points are aligned by waveform similarity (the sign correlator), so the
// material can be transposed and scanned without the beating of plain
// overlap-add. The search is started and scored by the processor's
// preparation step, sliced across blocks. Audio thread only.
#pragma once

#include <cstdint>

#include "core/fx/clouds/CloudsParameters.h"
#include "core/fx/clouds/CloudsRecordBuffer.h"
#include "core/fx/clouds/CloudsStretchWindow.h"
#include "core/fx/clouds/SignCorrelator.h"

namespace fent {

class CloudsStretchPlayer {
 public:
  void Init(SignCorrelator* correlator, int32_t num_channels);

  // Overwrites count interleaved stereo frames of out.
  template <CloudsResolution R>
  void Play(const CloudsRecordBuffer* buffers, const CloudsParameters& parameters, float* out, int32_t count);

  template <CloudsResolution R>
  void ScheduleAlignedWindow(const CloudsRecordBuffer* buffers, CloudsStretchWindow& window);

  template <CloudsResolution R>
  void StartAlignmentSearch(const CloudsRecordBuffer* buffers);

  // Sign bits of length samples from start at step (16.16 samples per bit),
  // first bit in bit 31 of words[0], padded to whole words; at most max_words
  // are written. Returns the number of bits stored.
  template <CloudsResolution R>
  int32_t EncodeSigns(const CloudsRecordBuffer* buffers, int32_t step, int32_t start, int32_t length,
                      uint32_t* words, int32_t max_words) const;

  void StartAlignmentSearchMuLaw(const CloudsRecordBuffer* b) { StartAlignmentSearch<CloudsResolution::kMuLaw>(b); }
  void StartAlignmentSearchInt16(const CloudsRecordBuffer* b) { StartAlignmentSearch<CloudsResolution::kInt16>(b); }

  int32_t window_size() const { return window_size_; }
  float current_pitch() const { return current_pitch_; }
  float pitch_ratio() const { return pitch_ratio_; }
  bool search_started() const { return search_started_; }
  int32_t search_target() const { return search_target_; }
  int32_t aligned_position() const { return aligned_position_; }
  const CloudsStretchWindow& window(int32_t i) const { return windows_[i]; }

 private:
  SignCorrelator* correlator_ = nullptr;
  CloudsStretchWindow windows_[2];
  int32_t window_size_ = 2048;
  int32_t num_channels_ = 2;
  float target_pitch_ = 0.0f;
  float current_pitch_ = 0.0f;
  float scan_position_ = 0.0f;
  float stretch_size_ = 0.0f;
  float pitch_ratio_ = 1.0f;
  bool search_started_ = true;
  int32_t aligned_position_ = 0;
  int32_t search_target_ = 0;
  float position_ramp_ = 0.0f;
  float ramp_increment_ = 0.5f;
};

}  // namespace fent

/*
 * Plays the recording through two triangle windows that take turns: each time one passes half way,
 * the other is rescheduled. Scheduling slews the pitch, starts the window at the correlator's best
 * match, resizes it toward the size parameter and sets where the next search looks.
 * StartAlignmentSearch then encodes sign bits around that spot for the correlator to score between
 * blocks. Each scheduling clears search_started_ and the next search sets it, so a search runs at
 * most once per scheduled window.
 */
#include "core/fx/clouds/CloudsStretchPlayer.h"

#include <cmath>

#include "core/dsp/SemitoneRatio.h"

namespace fent {
namespace {

// Remainder into 0 .. n - 1 even for negative x: WrapInto(-5, 100) is 95.
inline int32_t WrapInto(int32_t x, int32_t n) {
  x %= n;
  return x < 0 ? x + n : x;
}

}  // namespace

void CloudsStretchPlayer::Init(SignCorrelator* correlator, int32_t num_channels) {
  correlator_ = correlator;
  num_channels_ = num_channels;
  // Default windows are done, so the first Play schedules window 0 at once.
  for (CloudsStretchWindow& w : windows_) w = CloudsStretchWindow{};
  window_size_ = 2048;
  target_pitch_ = 0.0f;
  current_pitch_ = 0.0f;
  scan_position_ = 0.0f;
  stretch_size_ = 0.0f;
  pitch_ratio_ = 1.0f;
  // Set so that no search starts before the first window has been scheduled.
  search_started_ = true;
  aligned_position_ = 0;
  search_target_ = 0;
  position_ramp_ = 0.0f;
  ramp_increment_ = 0.5f;
}

template <CloudsResolution R>
void CloudsStretchPlayer::Play(const CloudsRecordBuffer* buffers, const CloudsParameters& p, float* out,
                               int32_t count) {
  // The ramp reaches 1 on the second block. On the first block, scan is pulled half way from the
  // parameter toward 1, so position 0.2 scans at 0.6.
  position_ramp_ += ramp_increment_;
  if (position_ramp_ > 1.0f) position_ramp_ = 1.0f;
  target_pitch_ = p.pitch;
  scan_position_ = p.position + (1.0f - position_ramp_) * (1.0f - p.position);
  stretch_size_ = p.size;

  CloudsStretchWindow& w0 = windows_[0];
  CloudsStretchWindow& w1 = windows_[1];
  // Both windows are done only before anything has played; window 0 is scheduled, and window 1 is
  // marked as having already handed off.
  if (w0.done && w1.done) {
    w1.next_started = true;
    ScheduleAlignedWindow<R>(buffers, w0);
  }
  for (int32_t f = 0; f < count; ++f) {
    float* frame = out + 2 * f;
    frame[0] = 0.0f;
    frame[1] = 0.0f;
    w0.OverlapAdd<R>(buffers, frame, num_channels_);
    w1.OverlapAdd<R>(buffers, frame, num_channels_);
    // When one window passes half way, the other is rescheduled and stepped for this frame. At
    // phase 0 its envelope is 0, so it adds nothing, but its phase advances.
    if (w0.half_done && !w0.next_started) {
      w0.next_started = true;
      ScheduleAlignedWindow<R>(buffers, w1);
      w1.OverlapAdd<R>(buffers, frame, num_channels_);
    }
    if (w1.half_done && !w1.next_started) {
      w1.next_started = true;
      ScheduleAlignedWindow<R>(buffers, w0);
      w0.OverlapAdd<R>(buffers, frame, num_channels_);
    }
  }
}

template <CloudsResolution R>
void CloudsStretchPlayer::ScheduleAlignedWindow(const CloudsRecordBuffer* buffers, CloudsStretchWindow& window) {
  int32_t w = window_size_;
  const int32_t b = buffers[0].size();

  // Pitch moves at most 12 semitones per window, so a jump from 0 to 24 reaches 12 first, then 24.
  const float d = target_pitch_ - current_pitch_;
  const float step = std::fabs(d) < 12.0f ? std::fabs(d) : 12.0f;
  current_pitch_ += d > 0.0f ? step : (d < 0.0f ? -step : 0.0f);

  search_started_ = false;
  window.next_started = false;
  window.done = false;
  window.half_done = false;
  window.envelope_phase_increment = 2.0f / static_cast<float>(w);
  window.phase = 0;
  // Uses the ratio set at the previous scheduling, then updates it, so a pitch change reaches the
  // window after this one.
  window.phase_increment = static_cast<uint32_t>(pitch_ratio_ * 65536.0f);
  pitch_ratio_ = SemitonesToRatio(current_pitch_);

  // Converts the best candidate from bits to samples: (increment >> 4) * candidate >> 12 is
  // increment * candidate / 65536. For example, step 81920 (1.25 samples a bit) and candidate 13
  // give 16.
  const int32_t centre =
      correlator_->offset() + (((correlator_->increment() >> 4) * correlator_->best_candidate()) >> 12);
  // Half a window before the centre; given the offset passed to the correlator, this is the
  // destination start plus the matched shift.
  window.first_sample = WrapInto(b - (w >> 1) + centre, b);

  // The window resizes only when more than 64 off target. It moves by 1/32 of the gap and is kept
  // a multiple of 4, so 2048 heading for 128 steps by -60 to 1988. The window just scheduled keeps
  // the old size.
  const int32_t target = static_cast<int32_t>(4096.0f * SemitonesToRatio(60.0f * stretch_size_ - 60.0f));
  if (std::abs(target - w) > 64) {
    w += (target - w) >> 5;
    w -= w % 4;
    window_size_ = w;
  }

  // span is the ring minus twice a window and the source length read at this pitch, floored at 0.
  // Scan 0 puts the target w behind the write head, and scan 1 puts it span further back.
  const int32_t read = static_cast<int32_t>(2.0f * static_cast<float>(w) * SemitonesToRatio(-current_pitch_));
  int32_t span = b - (read + 2 * w);
  if (span < 0) span = 0;
  search_target_ = buffers[0].write_head() - w - static_cast<int32_t>(scan_position_ * static_cast<float>(span));
  // The next search takes its source from where this window's match was.
  aligned_position_ = centre;
}

template <CloudsResolution R>
int32_t CloudsStretchPlayer::EncodeSigns(const CloudsRecordBuffer* buffers, int32_t step, int32_t start,
                                         int32_t length, uint32_t* words, int32_t max_words) const {
  const bool stereo = num_channels_ == 2;
  const int32_t max_bits = max_words * 32;
  uint32_t g = 0;
  uint32_t bits = 0;
  int32_t k = 0;
  int32_t stored = 0;
  // g is the 16.16 read position; encoding stops after length samples or once max_words words are
  // full.
  while (static_cast<int32_t>(g >> 16) < length && k < max_bits) {
    const int32_t index = start + static_cast<int32_t>(g >> 16);
    const uint16_t fraction = static_cast<uint16_t>(g & 0xFFFF);
    float value = buffers[0].ReadLinear<R>(index, fraction);
    if (stereo) value += buffers[1].ReadLinear<R>(index, fraction);
    // Each bit enters at the bottom and moves up one place per sample, so after 32 samples the
    // first bit is in bit 31.
    bits |= value > 0.0f ? 1u : 0u;
    if ((k & 31) == 31) {
      words[k >> 5] = bits;
      stored += 32;
    }
    ++k;
    bits <<= 1;
    g += static_cast<uint32_t>(step);
  }
  // A partial last word is zero-padded, stored and counted: 40 bits store two words and return 64.
  while ((k & 31) != 0) {
    if ((k & 31) == 31) {
      words[k >> 5] = bits;
      stored += 32;
    }
    ++k;
    bits <<= 1;
  }
  return stored;
}

template <CloudsResolution R>
void CloudsStretchPlayer::StartAlignmentSearch(const CloudsRecordBuffer* buffers) {
  // Returns early unless a window was scheduled since the last search.
  if (search_started_) return;
  const int32_t w = window_size_;
  const int32_t b = buffers[0].size();
  // Float division: windows between 2048 and 4096 decimate proportionally.
  float q = static_cast<float>(w) / 2048.0f;
  q = q < 1.0f ? 1.0f : (q > 2.0f ? 2.0f : q);
  const float ratio = pitch_ratio_ > 1.25f ? pitch_ratio_ : 1.25f;
  // Samples per bit grow with window size and with pitch ratio above 1.25. A window of 4096 at
  // ratio 1 gives q = 2 and step 163840, which is 2.5 samples a bit.
  int32_t step = static_cast<int32_t>(q * 65536.0f * ratio);
  if (step < 1) step = 1;

  const int32_t source_start = WrapInto(aligned_position_, b);
  const int32_t n = EncodeSigns<R>(buffers, step, source_start, w, correlator_->source(),
                                   SignCorrelator::kSourceWords);
  // The destination covers the 2w samples centred on search_target_.
  const int32_t destination_start = WrapInto(search_target_ - w, b);
  EncodeSigns<R>(buffers, step, destination_start, 2 * w, correlator_->destination(),
                 SignCorrelator::kDestinationWords);
  // The offset is the destination start plus half a window, so the centre built at scheduling,
  // minus w/2, lands on the destination start plus the candidate's shift.
  correlator_->StartSearch(n, search_target_ - w + (w >> 1), step);
  search_started_ = true;
}

// Explicit instantiations for both resolutions; ScheduleAlignedWindow is instantiated through
// Play.
template void CloudsStretchPlayer::Play<CloudsResolution::kInt16>(const CloudsRecordBuffer*,
                                                                   const CloudsParameters&, float*, int32_t);
template void CloudsStretchPlayer::Play<CloudsResolution::kMuLaw>(const CloudsRecordBuffer*,
                                                                   const CloudsParameters&, float*, int32_t);
template void CloudsStretchPlayer::StartAlignmentSearch<CloudsResolution::kInt16>(const CloudsRecordBuffer*);
template void CloudsStretchPlayer::StartAlignmentSearch<CloudsResolution::kMuLaw>(const CloudsRecordBuffer*);
template int32_t CloudsStretchPlayer::EncodeSigns<CloudsResolution::kInt16>(const CloudsRecordBuffer*, int32_t,
                                                                            int32_t, int32_t, uint32_t*,
                                                                            int32_t) const;
template int32_t CloudsStretchPlayer::EncodeSigns<CloudsResolution::kMuLaw>(const CloudsRecordBuffer*, int32_t,
                                                                            int32_t, int32_t, uint32_t*,
                                                                            int32_t) const;

}  // namespace fent

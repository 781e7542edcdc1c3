// Following an incoming MIDI clock: start, continue, stop, the tempo
// estimate and where the transport should stand at a given frame; and the
// other way, the steady time at which a rendered frame's MIDI out is due.
//
// Clock bytes carry the time the MIDI thread read them. The tempo comes from
// those read times over up to a quarter note of clocks, so neither the audio
// callback's timing nor the block grid rounds it; the position is anchored at
// each clock's own frame and runs on at the estimated tempo until the next
// one. A stop message, or half a second without a clock byte, hands the
// transport back to the project's own tempo.
//
// Threads: audio thread only (event drain and block renderer).
#include <cmath>

#include "core/engine/AudioEngine.h"

namespace fent {
namespace {

constexpr double kFramesPerNs = kSampleRate * 1e-9;
// A clock stands this many frames after the time its byte was read: one
// block (events are applied at block starts) and half a block for the jitter
// of the audio callback, so its frame is not yet rendered when it is applied.
constexpr double kClockDelayFrames = 288.0;
// Rendered-frame offsets that move by more than this (the audio device
// stalled or restarted) are taken at once instead of smoothed.
constexpr double kOffsetJumpFrames = 4800.0;
constexpr double kOffsetSmoothing = 0.02;
// MIDI out leaves this long after a device buffer: room for the audio
// callback to come late by that much and still queue a message before it is
// due (2 ms).
constexpr double kMidiOutMarginFrames = 96.0;
// Device callbacks come with jitter; the sample clock's place against steady
// time is averaged over about a second of them.
constexpr double kOutOffsetSmoothing = 0.01;
// Without a clock byte for this long the transport runs on its own tempo.
constexpr double kClockTimeoutFrames = 0.5 * kSampleRate;

}  // namespace

void AudioEngine::StampBlockTime() {
  block_time_frames_ = static_cast<double>(now_ns_()) * kFramesPerNs;
  const double raw = frames_rendered_ - block_time_frames_;
  if (!offset_known_ || std::fabs(raw - offset_frames_) > kOffsetJumpFrames) {
    offset_frames_ = raw;
    offset_known_ = true;
  } else {
    offset_frames_ += (raw - offset_frames_) * kOffsetSmoothing;
  }
  if (external_clock.load(std::memory_order_relaxed) &&
      frames_rendered_ - last_clock_seen_frame_ > kClockTimeoutFrames) {
    external_clock.store(false, std::memory_order_relaxed);
  }
}

double AudioEngine::ClockFrame(int64_t time_ns) const {
  if (time_ns == 0) return frames_rendered_;
  return static_cast<double>(time_ns) * kFramesPerNs + offset_frames_ + kClockDelayFrames;
}

void AudioEngine::StampCallbackTime(int frames) {
  callback_frames_ = frames;
  const double raw = frames_delivered_ - static_cast<double>(now_ns_()) * kFramesPerNs;
  if (!out_offset_known_ || std::fabs(raw - out_offset_frames_) > kOffsetJumpFrames) {
    out_offset_frames_ = raw;
    out_offset_known_ = true;
  } else {
    out_offset_frames_ += (raw - out_offset_frames_) * kOutOffsetSmoothing;
  }
}

int64_t AudioEngine::MidiOutTime(double frame) const {
  // Every rendered frame is handed to the device in order, so a rendered
  // frame's number is its number among the delivered frames too. Rendered
  // without a device (tests, tools), the block start times stand in.
  const double offset = out_offset_known_ ? out_offset_frames_ : offset_frames_;
  const double frames = frame - offset + callback_frames_ + kMidiOutMarginFrames;
  return static_cast<int64_t>(frames / kFramesPerNs);
}

void AudioEngine::TakeClockStamp(double stamp) {
  // A first clock, or one a second or more after the last, starts a new run.
  if (clock_stamp_count_ > 0) {
    const int last = (clock_stamp_next_ + kClockWindow) % (kClockWindow + 1);
    const double interval = stamp - clock_stamps_[last];
    if (interval >= kSampleRate || interval < 0.0) clock_stamp_count_ = 0;
  }
  if (clock_stamp_count_ > 0) {
    const int last = (clock_stamp_next_ + kClockWindow) % (kClockWindow + 1);
    const double interval = stamp - clock_stamps_[last];
    // Two clocks read together (or in one block, without read times) give
    // no estimate of their own.
    if (interval > 10.0) {
      const int span = clock_stamp_count_ < kClockWindow ? clock_stamp_count_ : kClockWindow;
      const int first = (clock_stamp_next_ + kClockWindow + 1 - span) % (kClockWindow + 1);
      const double mean = (stamp - clock_stamps_[first]) / span;
      // 24 clocks per quarter note at 48 kHz.
      float estimate = static_cast<float>(120000.0 / mean);
      if (estimate < kMinBpm) estimate = kMinBpm;
      if (estimate > kMaxBpm) estimate = kMaxBpm;
      external_bpm_ += (estimate - external_bpm_) * 0.15f;
    }
  }
  clock_stamps_[clock_stamp_next_] = stamp;
  clock_stamp_next_ = (clock_stamp_next_ + 1) % (kClockWindow + 1);
  if (clock_stamp_count_ < kClockWindow) ++clock_stamp_count_;
}

void AudioEngine::FollowIncomingClock(uint8_t status, int64_t time_ns) {
  switch (status) {
    case 0xF8: {
      external_clock.store(true, std::memory_order_relaxed);
      last_clock_seen_frame_ = frames_rendered_;
      const double stamp =
          time_ns == 0 ? frames_rendered_ : static_cast<double>(time_ns) * kFramesPerNs;
      TakeClockStamp(stamp);
      if (playing.load(std::memory_order_relaxed)) {
        external_ticks_ += 4.0;  // 96 ticks per quarter note, 24 clocks
        clock_anchor_frame_ = ClockFrame(time_ns);
      }
      return;
    }
    case 0xFA:
      external_clock.store(true, std::memory_order_relaxed);
      last_clock_seen_frame_ = frames_rendered_;
      SetPlaying(false);
      SetPlaying(true);  // from the top
      clock_anchor_frame_ = ClockFrame(time_ns);
      return;
    case 0xFB:
      external_clock.store(true, std::memory_order_relaxed);
      last_clock_seen_frame_ = frames_rendered_;
      // The position goes on from where it stood: the next clock moves it.
      external_ticks_ = tick_;
      clock_anchor_frame_ = ClockFrame(time_ns);
      Continue();
      return;
    case 0xFC:
      SetPlaying(false);
      external_clock.store(false, std::memory_order_relaxed);
      return;
    default:
      return;
  }
}

void AudioEngine::RestartClockFollow() {
  external_ticks_ = 0.0;
  clock_anchor_frame_ = frames_rendered_;
}

double AudioEngine::FollowedTick(double start, double end_frame) const {
  // Run at the estimated tempo from the last clock, never more than one
  // clock (4 ticks) past it and never backwards; a late clock is caught up
  // at once.
  const double ticks_per_frame = static_cast<double>(external_bpm_) * (kTicksPerQuarter / 60.0) /
                                 kSampleRate;
  double end = external_ticks_ + (end_frame - clock_anchor_frame_) * ticks_per_frame;
  if (end > external_ticks_ + 4.0) end = external_ticks_ + 4.0;
  if (end < start) end = start;
  return end;
}

}  // namespace fent

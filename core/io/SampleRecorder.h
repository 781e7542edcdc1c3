// The sample player's recording buffer: up to 30 s of stereo audio taken from
// the rack's master output or from an audio input, with a decaying level
// meter. It lives inside the audio engine; the interface takes its buffer
// before the first take, so a rack that never samples neither holds the
// 11 MB nor spends its start-up touching them.
//
// Threads:
// - Audio thread: CaptureMix after every block while source is 0.
// - Audio-input callback thread: CaptureInput while an input take runs.
// - Interface thread: while disarmed, sets written, peak and source, then
//   arms with a release store; reads written and peak for its display while
//   a take runs, and the buffer (the first `written` frames) after disarming.
//   AllocateBuffer runs before the first arming, so the capture sides, which
//   touch the buffer only while armed, never see it change.
// Only one capture side feeds a take. The four scalars are atomics; an append
// publishes its frames with a release store of `written`, and stores it only
// if nobody reset it meanwhile, so a late append from a finished take cannot
// undo the reset of the next one.
#pragma once

#include <atomic>
#include <vector>

namespace fent {

class SampleRecorder {
 public:
  // Frames one input chunk holds; the meter decays once per chunk.
  static constexpr int kInputChunkFrames = 256;
  // 30 s of stereo frames.
  static constexpr int kCapacityFrames = 48000 * 30;

  // Interface thread, while no take is armed: sizes the buffer to
  // kCapacityFrames unless it already is.
  void AllocateBuffer();

  // Appends up to frames frames of left and right while armed.
  void CaptureMix(const float* left, const float* right, int frames);
  // Appends a device buffer while armed: left from the first channel, right
  // from the second (or the first again on a one-channel device).
  void CaptureInput(const float* interleaved, int frames, int channels);

  // Frames the buffer holds: half its floats.
  int Capacity() const { return static_cast<int>(buffer.size() / 2); }

  std::vector<float> buffer;      // interleaved stereo frames
  std::atomic<int> written{0};    // frames recorded, at most Capacity()
  std::atomic<bool> armed{false}; // a take runs; cleared here when full
  std::atomic<int> source{0};     // 0 the mix, 1 the audio input
  std::atomic<float> peak{0.0f};  // largest |sample| of a chunk, or 0.9 x the last

 private:
  void Append(const float* left, const float* right, int frames);
};

}  // namespace fent

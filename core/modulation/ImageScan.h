// The image scanner (IMAGE page): a picture cut into ten horizontal bands,
// each averaged into 256 columns of brightness, played as ten modulation
// lanes by a scan position that sweeps across the columns in step with the
// tempo (forward, reverse or ping-pong), smoothed, optionally inverted and
// made bipolar.
//
// Threads:
// - Interface thread: LoadImageLanes (core/LoadImageLanes.h) fills a
//   temporary ImageScan without any lock; TakeImage swaps it into the
//   engine's record with the engine mutex held; the temporary then holds the
//   previous picture and is destroyed by the interface thread after
//   unlocking, so the audio thread never frees a picture. The interface reads
//   the engine record's loaded flag, thumbnail and its size without the
//   mutex (only it changes them) and the scan position with SharedLoad.
// - Audio thread: Process, with the engine mutex held, so it never sees a
//   half-swapped picture. It reads the project's five knob values whole
//   (SharedLoad) and publishes the scan position with SharedStore.
#pragma once

#include <cstdint>
#include <vector>

namespace fent {

constexpr int kImageLanes = 10;
constexpr int kImageColumns = 256;
constexpr int kImageThumbnailMaxWidth = 288;
constexpr int kImageThumbnailMaxHeight = 216;

class ImageScan {
 public:
  // The picture: what TakeImage exchanges.
  uint8_t loaded = 0;
  float lanes[kImageLanes][kImageColumns] = {};  // lane 0 = top band; 0..1
  std::vector<uint8_t> thumbnail;                // grey, row-major
  int32_t thumbnail_width = 0;
  int32_t thumbnail_height = 0;

  // Playback: belongs to the engine's record and survives a new picture.
  double scan_phase = 0.0;   // in scan lengths
  float scan_position = 0.0f;  // 0..1, the scan line on the page
  float smoothed[kImageLanes] = {};

  // Exchanges the picture (loaded flag, lanes, thumbnail by moving, size)
  // between the engine's record and a loaded one. Engine mutex held.
  static void TakeImage(ImageScan& engine_scan, ImageScan& loaded_scan);

  // One block of n control steps into out[step][lane]. params: the project's
  // five IMAGE knob values; restart: the transport was just started (the scan
  // goes back to its start); tempo in BPM; step_seconds: one control step.
  void Process(const float* params, bool restart, float (*out)[kImageLanes], int n, float tempo,
               float step_seconds);
};

}  // namespace fent

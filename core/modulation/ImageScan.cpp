/*
 * Plays the ten brightness lanes as modulation. Process reads the knobs, moves a phase forward by
 * tempo at each control step, and turns that phase into a column position for forward, reverse or
 * ping-pong. It reads each lane between the two nearest columns, smooths the result, and may
 * invert it or make it bipolar. TakeImage exchanges only the picture fields, so phase and
 * smoothing carry on across a new picture.
 */
#include "core/modulation/ImageScan.h"

#include <cmath>
#include <utility>

#include "core/module/ParamDesc.h"
#include "core/project/SharedValue.h"

namespace fent {
namespace {

enum ImageKnob { kScanLength = 0, kDirection = 1, kSmoothing = 2, kRange = 3, kInvert = 4 };

// Scan lengths in bars, chosen by the length knob's option index; option 2 is one bar.
constexpr double kScanBars[8] = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0};

}  // namespace

void ImageScan::TakeImage(ImageScan& engine_scan, ImageScan& loaded_scan) {
  std::swap(engine_scan.loaded, loaded_scan.loaded);
  std::swap(engine_scan.lanes, loaded_scan.lanes);
  engine_scan.thumbnail.swap(loaded_scan.thumbnail);
  std::swap(engine_scan.thumbnail_width, loaded_scan.thumbnail_width);
  std::swap(engine_scan.thumbnail_height, loaded_scan.thumbnail_height);
}

void ImageScan::Process(const float* params, bool restart, float (*out)[kImageLanes], int n,
                        float tempo, float step_seconds) {
  if (n < 1) return;
  const double bars = kScanBars[OptionIndex(SharedLoad(params[kScanLength]), 8)];
  const int direction = OptionIndex(SharedLoad(params[kDirection]), 3);
  const float s = ClampUnit(SharedLoad(params[kSmoothing]));
  const bool unipolar = OptionIndex(SharedLoad(params[kRange]), 2) == 1;
  const bool invert = OptionIndex(SharedLoad(params[kInvert]), 2) == 1;
  // A NaN or negative tempo or step becomes 0, which stops the scan instead of corrupting the
  // phase.
  if (!std::isfinite(tempo) || tempo < 0.0f) tempo = 0.0f;
  if (!std::isfinite(step_seconds) || step_seconds < 0.0f) step_seconds = 0.0f;

  // One-pole smoother with a time constant of 0.5 s^2 + 0.5 ms.
  const float c = 1.0f - std::exp(step_seconds / (-(0.5f * s * s + 0.0005f)));
  // In ping-pong the phase runs 0..2: up to 1 going right, then back to the left.
  const double period = direction > 1 ? 2.0 : 1.0;
  // One pass of the picture takes bars x 4 beats.
  const double advance = static_cast<double>(tempo) / 60.0 * step_seconds / (bars * 4.0);

  // Restart resets only the phase; the smoothed values keep gliding from where they were.
  if (restart || !std::isfinite(scan_phase) || scan_phase < 0.0) scan_phase = 0.0;
  float x = 0.0f;
  for (int step = 0; step < n; ++step) {
    scan_phase += advance;
    // fmod keeps the overshoot, so repeated passes do not drift against the tempo.
    if (scan_phase >= period) scan_phase = std::fmod(scan_phase, period);

    if (direction == 1) {
      x = static_cast<float>(1.0 - scan_phase);
    } else if (direction > 1 && scan_phase > 1.0) {
      x = static_cast<float>(2.0 - scan_phase);
    } else {
      x = static_cast<float>(scan_phase);
    }
    // The last column is reached exactly at x = 1.
    const float column = 255.0f * x;
    // Example: x = 0.5 gives column 127.5, so i = 127, j = 128, f = 0.5; x = 1 gives i = j = 255,
    // f = 0.
    const int whole = static_cast<int>(column);
    const int i = whole < 255 ? whole : 255;
    const int j = (whole < 254 ? whole : 254) + 1;
    const float f = column - static_cast<float>(whole);

    for (int k = 0; k < kImageLanes; ++k) {
      const float v = loaded ? lanes[k][i] + (lanes[k][j] - lanes[k][i]) * f : 0.0f;
      const float target = invert ? 1.0f - v : v;
      // With smoothing 0 and a 0.5 ms step, c = 1 - e^-1, about 0.63, so one step reaches 63%.
      smoothed[k] += (target - smoothed[k]) * c;
      float value = unipolar ? smoothed[k] : 2.0f * smoothed[k] - 1.0f;
      // With no picture every output is 0 in either range, even though smoothed still follows its
      // target.
      out[step][k] = loaded ? value : 0.0f;
    }
  }
  // Publishes the block's last position for the page's scan line.
  SharedStore(scan_position, x);
}

}  // namespace fent

/*
 * Pure rules behind the SEQ grid, kept free of canvas and engine state. The row pitch comes from
 * the lane count, the playhead test is made per step, and a pattern button's fill comes from the
 * running time.
 */
#include "ui/pages/SeqGrid.h"

#include <algorithm>
#include <cmath>

#include "ui/widgets/Palette.h"
#include "ui/canvas/Colour.h"

namespace fent {

float SeqRowPitch(int lanes) {
  if (lanes <= 0) return 21.0f;
  return std::min(210.0f / static_cast<float>(lanes), 21.0f);
}

bool SeqPlayheadShown(int edit_pattern, int current_pattern, int voice_pattern, bool playing,
                      int step, int playing_step, int track_length) {
  return playing && edit_pattern == current_pattern && voice_pattern == edit_pattern &&
         step == playing_step && step >= 0 && step < track_length;
}

uint32_t PatternButtonFill(int p, int current_pattern, int queued_pattern, float time) {
  if (p == current_pattern) return kColAmber;
  // The phase is fmod of |time| by 0.5; for example 1.6 gives 0.1, which is lit. A non-finite time
  // skips the blink and falls through to the box colour.
  if (p == queued_pattern && std::isfinite(time) && std::fmod(std::fabs(time), 0.5f) < 0.25f) {
    return ScaleColour(kColAmber, 0.6f);
  }
  return kColBox;
}

}  // namespace fent

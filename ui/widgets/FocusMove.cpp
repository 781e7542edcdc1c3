/*
 * Picks the D-pad's next focus by scoring every other control against the current one and keeping
 * the lowest score. The score is the centre distance ahead along the move, plus 30 when the two
 * boxes do not overlap across the move, plus the off-axis distance weighted 0.6 with overlap or
 * 2.5 without.
 */
#include "ui/widgets/FocusMove.h"

#include <algorithm>
#include <cmath>

namespace fent {

int FindFocusTarget(const std::vector<Control>& controls, int from, int dx, int dy) {
  if (from < 0 || from >= static_cast<int>(controls.size())) return -1;
  const Control& s = controls[from];
  const float scx = s.CentreX();
  const float scy = s.CentreY();
  int best = -1;
  float best_score = 0.0f;
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    if (i == from) continue;
    const Control& c = controls[i];
    const float ccx = c.CentreX();
    const float ccy = c.CentreY();
    float ahead, overlap, off_axis;
    if (dx == 0) {
      ahead = (ccy - scy) * static_cast<float>(dy);
      overlap = std::min(s.x + s.w, c.x + c.w) - std::max(s.x, c.x);
      off_axis = std::fabs(ccx - scx);
    } else {
      ahead = (ccx - scx) * static_cast<float>(dx);
      overlap = std::min(s.y + s.h, c.y + c.h) - std::max(s.y, c.y);
      off_axis = std::fabs(ccy - scy);
    }
    // Centres 2 or fewer units ahead count as beside, not ahead; the negated test also skips a NaN
    // distance.
    if (!(ahead > 2.0f)) continue;
    const bool overlapping = overlap > 0.0f;
    // For example, going down from a bar centred at (120,20), a box centred at (210,60) scores
    // 40+30+2.5*90 = 295. An overlapping box centred at (120,80) scores 60 and wins.
    const float score =
        ahead + (overlapping ? 0.0f : 30.0f) + (overlapping ? 0.6f : 2.5f) * off_axis;
    // Strictly lower wins, so on equal scores the earlier control stays.
    if (best < 0 || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

}  // namespace fent

/*
 * Maps a button number to its hint label; the four directions share "DPAD" and numbers outside the
 * fifteen buttons give "?".
 */
#include "ui/app/ButtonId.h"

namespace fent {

const char* ButtonLabel(int button) {
  static const char* const kLabels[kButtonCount] = {
      "DPAD", "DPAD", "DPAD", "DPAD", "A",  "B",      "X",     "Y",
      "L1",   "R1",   "L2",   "R2",   "SELECT", "START", "MENU"};
  return button >= 0 && button < kButtonCount ? kLabels[button] : "?";
}

}  // namespace fent

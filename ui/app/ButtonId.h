// The fifteen buttons the whole interface is worked with. Keys, controller
// buttons and the two triggers all arrive as presses and releases of these;
// the sticks arrive separately as four axes.
#pragma once

namespace fent {

enum ButtonId : int {
  kUp = 0,
  kDown = 1,
  kLeft = 2,
  kRight = 3,
  kA = 4,
  kB = 5,
  kX = 6,
  kY = 7,
  kL1 = 8,
  kR1 = 9,
  kL2 = 10,
  kR2 = 11,
  kSelect = 12,
  kStart = 13,
  kMenu = 14,
};

constexpr int kButtonCount = 15;
constexpr int kStickAxisCount = 4;

// Label of the button as the hints show it ("DPAD" for the four directions).
const char* ButtonLabel(int button);

}  // namespace fent

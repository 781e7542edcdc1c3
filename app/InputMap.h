// How the program's input becomes the interface's 15 buttons and 4 axes:
// keyboard keys by key code (the symbol of the layout, not the scan code),
// controller buttons of SDL's game-controller set, the two triggers as
// buttons with a threshold, and the sticks scaled to -1..1 with up positive.
#pragma once

#include <SDL.h>

namespace fent {

// ButtonId of a key, or -1 for a key that does nothing.
int KeyToButton(SDL_Keycode key);

// ButtonId of a game-controller button (0..14 of SDL's set), or -1.
int ControllerButtonToButton(int controller_button);

// What a controller axis drives.
enum class AxisRole { kStick, kTrigger, kNone };
AxisRole RoleOfAxis(int axis);

// Stick axis value: raw / 32767, the two Y axes negated (stick up is +).
float StickAxisValue(int axis, int raw);

// ButtonId driven by trigger axis 4 (L2) or 5 (R2); -1 for other axes.
int TriggerButton(int axis);

// One trigger's pressed flag: it counts as pressed while the raw value is
// above 12000. Feed returns +1 when the flag turned on, -1 when it turned
// off, 0 when nothing changed, so a full pull gives one press and one release.
struct TriggerLatch {
  bool pressed = false;
  int Feed(int raw);
};

}  // namespace fent

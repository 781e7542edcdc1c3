/*
 * Translates SDL key codes, game-controller buttons and controller axes into the interface's
 * button ids and stick values. TriggerLatch turns a trigger's analog travel into single press and
 * release edges.
 */
#include "app/InputMap.h"

#include "ui/app/ButtonId.h"

namespace fent {

int KeyToButton(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return kUp;
    case SDLK_DOWN: return kDown;
    case SDLK_LEFT: return kLeft;
    case SDLK_RIGHT: return kRight;
    case SDLK_x: return kA;
    case SDLK_z: return kB;
    case SDLK_s: return kX;
    case SDLK_a: return kY;
    case SDLK_q: return kL1;
    case SDLK_w: return kR1;
    case SDLK_1: return kL2;
    case SDLK_2: return kR2;
    case SDLK_BACKSPACE:
    case SDLK_RSHIFT: return kSelect;
    case SDLK_RETURN:
    case SDLK_SPACE: return kStart;
    case SDLK_TAB:
    case SDLK_ESCAPE: return kMenu;
    default: return -1;
  }
}

int ControllerButtonToButton(int controller_button) {
  switch (controller_button) {
    case SDL_CONTROLLER_BUTTON_A: return kA;
    case SDL_CONTROLLER_BUTTON_B: return kB;
    case SDL_CONTROLLER_BUTTON_X: return kX;
    case SDL_CONTROLLER_BUTTON_Y: return kY;
    case SDL_CONTROLLER_BUTTON_BACK: return kSelect;
    case SDL_CONTROLLER_BUTTON_GUIDE: return kMenu;
    case SDL_CONTROLLER_BUTTON_START: return kStart;
    // The stick clicks map to L2 and R2, the same buttons that the trigger axes drive through
    // TriggerButton.
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return kL2;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return kR2;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return kL1;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return kR1;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kRight;
    default: return -1;
  }
}

AxisRole RoleOfAxis(int axis) {
  // Axes 0..3 are SDL's left and right stick X and Y, and 4 and 5 are its left and right triggers.
  if (axis >= 0 && axis <= 3) return AxisRole::kStick;
  if (axis == 4 || axis == 5) return AxisRole::kTrigger;
  return AxisRole::kNone;
}

float StickAxisValue(int axis, int raw) {
  float v = static_cast<float>(raw) * (1.0f / 32767.0f);
  // SDL reports the Y axes as positive downward, so negating them makes up positive. A raw value
  // of -32768 gives about -1.00003, just past -1.
  if (axis == 1 || axis == 3) v = -v;
  return v;
}

int TriggerButton(int axis) {
  if (axis == 4) return kL2;
  if (axis == 5) return kR2;
  return -1;
}

int TriggerLatch::Feed(int raw) {
  // The value must be strictly above 12000: exactly 12000 counts as released, so 12001 presses and
  // a fall back to 12000 releases.
  const bool now = raw > 12000;
  if (now == pressed) return 0;
  pressed = now;
  return now ? 1 : -1;
}

}  // namespace fent

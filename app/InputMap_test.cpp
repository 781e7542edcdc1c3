/*
 * Table checks of the key map and the controller-button map, the axis roles and stick scaling, and
 * a trigger sweep that must give exactly one press and one release.
 */
#include "app/InputMap.h"

#include <gtest/gtest.h>

#include "ui/app/ButtonId.h"

namespace fent {
namespace {

TEST(InputMap, KeysTable) {
  struct Case { SDL_Keycode key; int want; };
  // Left shift and keypad Enter sit beside mapped keys, yet both must give -1.
  const Case cases[] = {
      {SDLK_UP, kUp},       {SDLK_DOWN, kDown},     {SDLK_LEFT, kLeft},    {SDLK_RIGHT, kRight},
      {SDLK_x, kA},         {SDLK_z, kB},           {SDLK_s, kX},          {SDLK_a, kY},
      {SDLK_q, kL1},        {SDLK_w, kR1},          {SDLK_1, kL2},         {SDLK_2, kR2},
      {SDLK_BACKSPACE, kSelect}, {SDLK_RSHIFT, kSelect}, {SDLK_RETURN, kStart},
      {SDLK_SPACE, kStart}, {SDLK_TAB, kMenu},      {SDLK_ESCAPE, kMenu},
      {SDLK_LSHIFT, -1},    {SDLK_KP_ENTER, -1},    {SDLK_b, -1},          {SDLK_3, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyToButton(c.key), c.want) << SDL_GetKeyName(c.key);
}

TEST(InputMap, ControllerButtonsTable) {
  struct Case { int button; int want; };
  // The rows 15 and -1 lie outside SDL's 0..14 button set and must give -1.
  const Case cases[] = {
      {SDL_CONTROLLER_BUTTON_A, kA},
      {SDL_CONTROLLER_BUTTON_B, kB},
      {SDL_CONTROLLER_BUTTON_X, kX},
      {SDL_CONTROLLER_BUTTON_Y, kY},
      {SDL_CONTROLLER_BUTTON_BACK, kSelect},
      {SDL_CONTROLLER_BUTTON_GUIDE, kMenu},
      {SDL_CONTROLLER_BUTTON_START, kStart},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kL2},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kR2},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kL1},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kR1},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kRight},
      {15, -1},
      {-1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ControllerButtonToButton(c.button), c.want) << c.button;
}

TEST(InputMap, AxesScaleAndYIsUpPositive) {
  EXPECT_EQ(RoleOfAxis(0), AxisRole::kStick);
  EXPECT_EQ(RoleOfAxis(3), AxisRole::kStick);
  EXPECT_EQ(RoleOfAxis(4), AxisRole::kTrigger);
  EXPECT_EQ(RoleOfAxis(5), AxisRole::kTrigger);
  EXPECT_EQ(RoleOfAxis(6), AxisRole::kNone);
  EXPECT_FLOAT_EQ(StickAxisValue(0, 32767), 1.0f);
  EXPECT_FLOAT_EQ(StickAxisValue(2, -32767), -1.0f);
  // A stick pushed fully up reports -32767 on a Y axis, and negation turns that into +1.
  EXPECT_FLOAT_EQ(StickAxisValue(1, -32767), 1.0f);  // pushed up
  // 16384 on Y axis 3 gives -16384 / 32767, which is about -0.50002.
  EXPECT_FLOAT_EQ(StickAxisValue(3, 16384), -16384.0f / 32767.0f);
  EXPECT_EQ(TriggerButton(4), kL2);
  EXPECT_EQ(TriggerButton(5), kR2);
  EXPECT_EQ(TriggerButton(2), -1);
}

TEST(InputMap, TriggerGivesOnePressAndOneReleasePerCrossing) {
  TriggerLatch t;
  // Traced: 12000 is not above the threshold, 12001 presses, the values down to 12001 keep it
  // held, 12000 releases, and the last 12000 finds it already released.
  const int sweep[] = {0, 5000, 12000, 12001, 20000, 32767, 30000, 12001, 12000, 8000, 0, 12000};
  const int want[] = {0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0};
  int presses = 0, releases = 0;
  for (size_t i = 0; i < sizeof(sweep) / sizeof(sweep[0]); ++i) {
    const int r = t.Feed(sweep[i]);
    EXPECT_EQ(r, want[i]) << "value " << sweep[i];
    // Counting the edges by their sign checks that no second press or release slipped in between.
    presses += r > 0;
    releases += r < 0;
  }
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(releases, 1);
}

}  // namespace
}  // namespace fent

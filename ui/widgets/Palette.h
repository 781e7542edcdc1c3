// The interface palette: the colours that recur on every page (0xAARRGGBB).
#pragma once

#include <cstdint>

namespace fent {

constexpr uint32_t kColBackground = 0xFF0A0E18;  // screen clear; dark text on bright boxes
constexpr uint32_t kColBar = 0xFF0D1220;         // status bar and footer fill
constexpr uint32_t kColLine = 0xFF27304A;        // dividers; outline of a panel without accent
constexpr uint32_t kColPanel = 0xFF111729;       // panel and dialog fill
constexpr uint32_t kColKnobFace = 0xFF161E33;
constexpr uint32_t kColBox = 0xFF1A2238;         // status boxes, hint key boxes
constexpr uint32_t kColTrack = 0xFF323C5A;       // knob track, unselected option ticks
constexpr uint32_t kColText = 0xFFD8E0F0;
constexpr uint32_t kColDimText = 0xFF6F7B9C;
constexpr uint32_t kColAmber = 0xFFF6C945;
constexpr uint32_t kColRed = 0xFFFF4D6D;
constexpr uint32_t kColGreen = 0xFF3DDC97;
constexpr uint32_t kColLockAmber = 0xFFFFD166;
constexpr uint32_t kColMarblesBlue = 0xFFA0B4FF;
constexpr uint32_t kColSongCyan = 0xFF6FD6FF;
constexpr uint32_t kColMixerWhite = 0xFFE8EDF7;
constexpr uint32_t kColEffectsPink = 0xFFFF7AD9;
constexpr uint32_t kColImageOrange = 0xFFFFB46A;
constexpr uint32_t kColScaleGreen = 0xFF9EE87A;

// Fonts by index.
constexpr int kFontMedium = 0;
constexpr int kFontSemiBold = 1;
constexpr int kFontMono = 2;

// Text alignment.
constexpr int kAlignLeft = 0;
constexpr int kAlignCentre = 1;
constexpr int kAlignRight = 2;

}  // namespace fent

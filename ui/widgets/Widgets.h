// Small widgets every page draws with: a framed panel, a tag, the focus glow
// around a control and a knob.
//
// Main thread only (they draw on the canvas).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/module/ParamDesc.h"
#include "ui/widgets/Control.h"

namespace fent {

class Canvas;

// c darkened by k: red, green and blue times clamp(k, 0, 1), alpha 0xFF.
uint32_t Darken(uint32_t c, float k);

// A panel: filled rounded rectangle with an outline in the line colour (accent
// 0), the accent (highlighted) or the accent darkened by 0.55.
void DrawFramedPanel(Canvas& canvas, uint32_t accent, bool highlighted, float x, float y, float w,
                     float h);

// A small label on a rounded box; returns its width.
float DrawTag(Canvas& canvas, const std::string& text, uint32_t fill, uint32_t text_colour,
              float x, float y, float size);

// The focus ring around a control: filled and solid while A is held, a
// pulsing outline otherwise.
void DrawFocusGlow(Canvas& canvas, const Control& control, uint32_t colour, bool a_held,
                   float running_time);

// A knob: face, track and value arc (or option ticks for a list knob), with a
// thin arc and dot to the shown value when modulation or a lock moves the
// heard value away from the set one.
void DrawKnob(Canvas& canvas, const ParamDesc& desc, uint32_t accent, bool amber, float cx,
              float cy, float radius, float value, float shown_value);

// The first of the sizes at which text in font is at most width wide, else
// fallback.
float FittingTextSize(Canvas& canvas, int font, const std::string& text, std::initializer_list<float> sizes,
                      float fallback, float width);

// text as it fits width in font at size: unchanged when it fits, else cut
// from its end (keeping at least two characters) until it fits with a "."
// appended, trailing spaces dropped, and the "." appended. Characters are
// UTF-8 sequences: a cut never splits one.
std::string FitTextWithDot(Canvas& canvas, int font, const std::string& text, float size, float width);

}  // namespace fent

// The VOICE page's knob look, which a module may restyle through its
// PageStyle (and the MOD page through its plug-in's): the record with every
// zero colour replaced by the page's default and the integers clamped, and
// the styled knob drawn from it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/module/Engine.h"
#include "core/module/ParamDesc.h"

namespace fent {

class Canvas;

struct ResolvedPageStyle {
  bool styled = false;  // the module gave a panel colour
  uint32_t panel_colour = 0;       // 0 when unstyled: no panel fill
  uint32_t cell_colour = 0xFF1A2238;
  uint32_t text_colour = 0xFFD8E0F0;
  uint32_t dim_colour = 0xFF6F7B9C;
  uint32_t knob_track_colour = 0xFF161E33;
  int knob_style = 0;  // 0..4, 0 the standard knob
  int label_font = 0;  // 0..2
};

ResolvedPageStyle ResolvePageStyle(const PageStyle& style);

// One knob at (cx, cy) with radius r in the style's knob_style (style 0 is
// the standard knob). value is the drawn value, live the value last heard;
// locked draws the indicator in the lock colour.
void DrawParamKnob(Canvas& canvas, const ResolvedPageStyle& style, const ParamDesc& desc,
                   uint32_t colour, bool locked, float cx, float cy, float r, float value,
                   float live);

}  // namespace fent

// The icon of a track: a voice module's own drawing when it has one, else a
// small animated pictogram chosen by the module's id; the mixer and the
// effects rack have pictograms of their own. Used by the RACK tiles, the
// RACK detail panel and the VOICE page header.
//
// Main thread only (draws on the canvas).
#pragma once

#include <cstdint>

namespace fent {

class Canvas;
class Engine;

// Pictogram kinds: 0 the default wave pair (plaits and unknown plug-ins),
// 1..8 by module id, 10 the mixer, 11 the effects rack, 12 the "brelvane"
// module.
int ModuleIconKind(int track, const char* module_id);

// Draws the icon of track (0..9 a voice carrying module, 10 mixer, 11 FX
// rack) centred at (cx, cy) with nominal width size; time is the
// interface's running time in seconds.
void DrawModuleIcon(Canvas& canvas, Engine* module, int track, uint32_t colour, float cx, float cy,
                    float size, float time);

}  // namespace fent

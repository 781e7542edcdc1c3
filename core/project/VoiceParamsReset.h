// Default knob block of a module type, and the descriptor of a voice's knob i.
// A voice's knob list is its module's own knobs (at most 18) followed by the
// seven common voice knobs.
//
// Threads: interface thread (project reset, project reader, module change) on
// records the audio thread does not render meanwhile (engine mutex held or the
// block not yet installed). VoiceParamDesc only reads descriptor tables.
#pragma once

#include "core/module/Engine.h"
#include "core/module/ParamDesc.h"
#include "core/project/ProjectState.h"

namespace fent {

// Sets the block to the defaults of registry entry registry_index: module
// knob defaults then the common defaults (AMP ENVELOPE 1 when the module uses
// the amp envelope, else 0), all other values 0; kit values from the
// sub-track knob defaults; the four routes to their reset shapes. An index
// with no prototype gives the common knobs only.
void ResetVoiceParams(int registry_index, VoiceParams& block);

// The default route r (0..3) of a voice.
LfoRoute DefaultRoute(int r);

// The module's own knob count held to 0..18 (0 for a null module or a null
// table).
int ModuleParamCount(Engine* module);
// Kit counts held to 0..12.
int ModuleSubtrackCount(Engine* module);
int ModuleSubtrackParamCount(Engine* module, int sub);

// Knob i of a voice carrying module: the module's entry i below its (held)
// count, else common knob i - count. i is held to the voice's knob range.
const ParamDesc& VoiceParamDesc(Engine* module, int i);

}  // namespace fent

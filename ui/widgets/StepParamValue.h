// One step of a knob turned with A held and the D-pad: a list knob moves by
// option (four at a time when coarse and the list is long), every other kind
// by a step that suits how its value is shown.
#pragma once

#include "core/module/ParamDesc.h"

namespace fent {

// value is read and written in place; delta is -1 or +1.
void StepParamValue(const ParamDesc& desc, float& value, int delta, bool coarse);

// The option after the current one of a list knob with n options, wrapping
// from the last to the first (0 when n < 2).
float NextOptionValue(float value, int n);

}  // namespace fent

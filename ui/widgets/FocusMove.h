// Moving the focus between a page's controls by their geometry: the D-pad
// goes to the nearest control ahead, preferring controls that overlap the
// current one across the direction of travel.
#pragma once

#include <vector>

#include "ui/widgets/Control.h"

namespace fent {

// Index of the control the focus moves to from controls[from] in direction
// (dx, dy) (one of them 0, the other -1 or +1), or -1 when no control lies
// ahead. from must be a valid index.
int FindFocusTarget(const std::vector<Control>& controls, int from, int dx, int dy);

}  // namespace fent

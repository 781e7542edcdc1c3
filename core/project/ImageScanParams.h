// The five knobs of the image scanner page, in the order the project's
// `image` array holds their values.
#pragma once

#include "core/module/ParamDesc.h"

namespace fent {

constexpr int kImageScanParamTableSize = 5;

// Address of the 5-row table.
const ParamDesc* ImageScanParams();

}  // namespace fent

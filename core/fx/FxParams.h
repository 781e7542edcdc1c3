// Knob tables of the five effects (in knob order; their defaults are what a
// freshly assigned effect starts from).
#pragma once

#include "core/module/ParamDesc.h"

namespace fent {

constexpr int kCloudsParamCount = 12;
constexpr int kDelayParamCount = 5;
constexpr int kReverbParamCount = 4;
constexpr int kEnsembleParamCount = 2;
constexpr int kShiftParamCount = 5;

extern const ParamDesc CloudsParams[kCloudsParamCount];
extern const ParamDesc DelayParams[kDelayParamCount];
extern const ParamDesc ReverbParams[kReverbParamCount];
extern const ParamDesc EnsembleParams[kEnsembleParamCount];
extern const ParamDesc ShiftParams[kShiftParamCount];

// Knob indices the effects read.
enum DelayParam { kDelayTime, kDelayFeedback, kDelayTone, kDelayPingPong, kDelayWow };
enum ReverbParam { kReverbTime, kReverbDamping, kReverbDiffusion, kReverbInput };
enum EnsembleParam { kEnsembleAmount, kEnsembleDepth };
enum ShiftParam { kShiftPitch, kShiftFine, kShiftSize, kShiftFeedback, kShiftTone };

}  // namespace fent

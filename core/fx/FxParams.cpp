/*
 * Defines the knob tables of the five effects: each row gives a name, a short name, a kind, a
 * default on the 0..1 knob scale, and, for list knobs, an option count and the option names. The
 * delay, reverb, ensemble and shift effects read knobs by the enum indices in FxParams.h, so rows
 * must stay in that order.
 */
#include "core/fx/FxParams.h"

namespace fent {
namespace {

// Each list's length must equal the option count in the row that points to it.
const char* const kCloudsModes[] = {"GRANULAR", "STRETCH", "LOOP DELAY", "SPECTRAL"};
const char* const kOffOn[] = {"OFF", "ON"};
// A list knob's value spreads its options evenly over 0..1, so option 2, "8B STEREO", is 2/3.
const char* const kCloudsQualities[] = {"16B STEREO", "16B MONO", "8B STEREO", "8B MONO"};
// Shortest to longest; TIME's value is option / 13, so "1/4" is 8/13, which gives 24000 samples at
// 120 BPM.
const char* const kDelayTimes[] = {"1/32", "1/16T", "1/16", "1/8T", "3/32", "1/8",  "1/4T",
                                   "3/16", "1/4",   "1/2T", "3/8",  "1/2",  "3/4",  "1 BAR"};

}  // namespace

const ParamDesc CloudsParams[kCloudsParamCount] = {
    {"POSITION", "POS", kParamPercent, 0.3f, 0, nullptr},
    {"SIZE", "SIZE", kParamPercent, 0.5f, 0, nullptr},
    {"PITCH", "PITCH", kParamSemitones, 0.5f, 0, nullptr},
    {"DENSITY", "DENS", kParamPercent, 0.6f, 0, nullptr},
    {"TEXTURE", "TEXT", kParamPercent, 0.5f, 0, nullptr},
    {"BLEND", "BLEND", kParamPercent, 1.0f, 0, nullptr},
    {"SPREAD", "SPRD", kParamPercent, 0.6f, 0, nullptr},
    {"FEEDBACK", "FDBK", kParamPercent, 0.2f, 0, nullptr},
    {"REVERB", "VERB", kParamPercent, 0.3f, 0, nullptr},
    {"MODE", "MODE", kParamList, 0.0f, 4, kCloudsModes},
    {"FREEZE", "FRZ", kParamList, 0.0f, 2, kOffOn},
    {"QUALITY", "QUAL", kParamList, 0.0f, 4, kCloudsQualities},
};

const ParamDesc DelayParams[kDelayParamCount] = {
    // Default "3/16": option 7 of 14.
    {"TIME", "TIME", kParamList, 7.0f / 13.0f, 14, kDelayTimes},
    {"FEEDBACK", "FDBK", kParamPercent, 0.45f, 0, nullptr},
    {"TONE", "TONE", kParamBipolar, 0.4f, 0, nullptr},
    {"PING-PONG", "PING", kParamPercent, 0.6f, 0, nullptr},
    {"WOW", "WOW", kParamPercent, 0.15f, 0, nullptr},
};

const ParamDesc ReverbParams[kReverbParamCount] = {
    {"TIME", "TIME", kParamPercent, 0.6f, 0, nullptr},
    {"DAMPING", "DAMP", kParamPercent, 0.4f, 0, nullptr},
    {"DIFFUSION", "DIFF", kParamPercent, 0.6f, 0, nullptr},
    {"INPUT", "INPUT", kParamPercent, 0.5f, 0, nullptr},
};

// EnsembleFx turns AMOUNT into a gain of 0.32 + 1.28 × value, so the default 1.0 gives 1.6.
const ParamDesc EnsembleParams[kEnsembleParamCount] = {
    {"AMOUNT", "AMT", kParamPercent, 1.0f, 0, nullptr},
    {"DEPTH", "DEPTH", kParamPercent, 0.6f, 0, nullptr},
};

// PITCH 0.75 shifts up 12 semitones, and 0.5 leaves the pitch alone.
const ParamDesc ShiftParams[kShiftParamCount] = {
    {"PITCH", "PITCH", kParamSemitones, 0.75f, 0, nullptr},
    {"FINE", "FINE", kParamBipolar, 0.5f, 0, nullptr},
    {"SIZE", "SIZE", kParamPercent, 0.6f, 0, nullptr},
    {"FEEDBACK", "FDBK", kParamPercent, 0.3f, 0, nullptr},
    {"TONE", "TONE", kParamPercent, 0.7f, 0, nullptr},
};

}  // namespace fent

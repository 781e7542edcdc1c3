/*
 * Holds the random modulation page's 18 knob descriptions in one static table and returns its
 * address. Each row gives the full name, the short name, the kind and the default. List rows add
 * the number of choices and a label array of exactly that length (7 models, 3 ranges, 6 clocks, 16
 * loop lengths, 12 dividers and so on). Percent and bipolar rows carry 0 and null instead.
 */
#include "core/project/MarblesParams.h"

namespace fent {
namespace {

const char* const kTModel[] = {"COIN TOSS", "CLUSTERS", "DRUMS",  "INDEPENDENT",
                               "DIVIDER",   "3 STATES", "MARKOV"};
const char* const kTRange[] = {"1/4X", "1X", "4X"};
const char* const kClock[] = {"FREE", "SEQ 1/16", "SEQ 1/8", "SEQ 1/4", "SEQ 1/2", "SEQ BAR"};
const char* const kLoopLength[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                   "9", "10", "11", "12", "13", "14", "15", "16"};
const char* const kOffOn[] = {"OFF", "ON"};
const char* const kXMode[] = {"IDENTICAL", "BUMP", "TILT"};
const char* const kXRange[] = {"+2V", "+5V", "+/-5V"};
const char* const kScale[] = {"MAJOR", "MINOR", "PENTATONIC", "PELOG", "BHAIRAV", "SHRI"};
const char* const kXClock[] = {"T1+T2+T3", "T1", "T2", "T3"};
const char* const kYDivider[] = {"1/64", "1/48", "1/32", "1/24", "1/16", "1/12",
                                 "1/8",  "1/6",  "1/4",  "1/3",  "1/2",  "1/1"};

// The project text writes these rows in this order under their full names, each default at six
// significant digits (0.46666667 saves as 0.466667). T BIAS and X BIAS can therefore share the
// short name BIAS without clashing in a file.
const ParamDesc kMarbles[kMarblesParamTableSize] = {
    {"T MODEL", "T MOD", kParamList, 0.0f, 7, kTModel},
    {"T RATE", "RATE", kParamBipolar, 0.5f, 0, nullptr},
    {"T RANGE", "RANGE", kParamList, 0.5f, 3, kTRange},
    {"T BIAS", "BIAS", kParamPercent, 0.5f, 0, nullptr},
    {"T JITTER", "JITTR", kParamPercent, 0.0f, 0, nullptr},
    {"CLOCK", "CLOCK", kParamList, 0.4f, 6, kClock},
    {"DEJA VU", "DEJA", kParamPercent, 0.5f, 0, nullptr},
    {"LOOP LENGTH", "LEN", kParamList, 0.46666667f, 16, kLoopLength},
    {"T DEJA VU", "T.DJV", kParamList, 0.0f, 2, kOffOn},
    {"X DEJA VU", "X.DJV", kParamList, 0.0f, 2, kOffOn},
    {"X SPREAD", "SPRD", kParamPercent, 0.5f, 0, nullptr},
    {"X BIAS", "BIAS", kParamPercent, 0.5f, 0, nullptr},
    {"X STEPS", "STEPS", kParamPercent, 0.5f, 0, nullptr},
    {"X MODE", "X MOD", kParamList, 0.0f, 3, kXMode},
    {"X RANGE", "X RNG", kParamList, 1.0f, 3, kXRange},
    {"SCALE", "SCALE", kParamList, 0.0f, 6, kScale},
    {"X CLOCK", "X CLK", kParamList, 0.0f, 4, kXClock},
    {"Y DIVIDER", "Y DIV", kParamList, 0.72727275f, 12, kYDivider},
};

}  // namespace

// The table has kMarblesParamTableSize rows; callers must index below that.
const ParamDesc* MarblesParams() { return kMarbles; }

}  // namespace fent

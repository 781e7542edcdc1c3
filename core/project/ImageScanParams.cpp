/*
 * Describes the five image-scanner knobs in one fixed table and returns its address. Each row
 * holds a full name, a short name, a kind and a default. List knobs add their choice count and
 * labels (8, 3, 2 and 2); the percent knob has 0 and null.
 */
#include "core/project/ImageScanParams.h"

namespace fent {
namespace {

const char* const kLength[] = {"1/4 BAR", "1/2 BAR", "1 BAR",   "2 BARS",
                               "4 BARS",  "8 BARS",  "16 BARS", "32 BARS"};
const char* const kDirection[] = {"FORWARD", "REVERSE", "PING-PONG"};
const char* const kRange[] = {"+/- (BIPOLAR)", "+ (UNIPOLAR)"};
const char* const kOffOn[] = {"OFF", "ON"};

const ParamDesc kImageScan[kImageScanParamTableSize] = {
    {"SCAN LENGTH", "LENGTH", kParamList, 0.5714286f, 8, kLength},
    {"DIRECTION", "DIR", kParamList, 0.0f, 3, kDirection},
    {"SMOOTHING", "SMOOTH", kParamPercent, 0.25f, 0, nullptr},
    {"RANGE", "RANGE", kParamList, 0.0f, 2, kRange},
    {"INVERT", "INVERT", kParamList, 0.0f, 2, kOffOn},
};

}  // namespace

const ParamDesc* ImageScanParams() { return kImageScan; }

}  // namespace fent

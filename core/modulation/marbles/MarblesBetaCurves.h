// The distribution curves of the random modulation page from their formulas:
// inverse cumulative distribution functions of Beta distributions, one per
// bias row and spread column. Computing all of them takes a noticeable part
// of a second, so tools/MakeMarblesTables.cpp computes them once and writes
// MarblesDistributionData.cpp, which the program reads; a test checks that
// the written curves still match the formulas.
//
// Threads: pure functions and constant data.
#pragma once

#include "core/modulation/marbles/MarblesTables.h"

namespace fent {

// Inverse cumulative distribution function of Beta(a, b) at p (0..1).
double BetaQuantile(double a, double b, double p);

// The kMarblesCurveSize points of the curve of bias row 0..4 and spread
// column 0..8.
void ComputeMarblesCurve(int row, int column, float* curve);

// The curves as the generator wrote them.
extern const float kMarblesDistributionData[kMarblesBiasRows][kMarblesSpreadColumns]
                                           [kMarblesCurveSize];

}  // namespace fent

// Constant tables of the slope generator, built from their rules when the
// program starts (before any audio runs): the segment shapes, the two
// wavefolding curves and the frequency-ratio sets.
#pragma once

#include <cstdint>

namespace fent {

constexpr int kTidesShapeRows = 12;
constexpr int kTidesShapeSize = 1025;  // 1024 steps and a guard entry
constexpr int kTidesFoldSize = 1028;
constexpr int kTidesRatioRows = 21;

struct TidesTables {
  // Rows 0..3 rise across the row (row 2 a straight line), row 4 rises and
  // falls back (the looping shapes); rows 5..11 rise to full scale at entry
  // 512 and fall back (attack-decay shapes). A value is entry / 32768.
  int16_t shape[kTidesShapeRows][kTidesShapeSize];
  // A rippling curve that folds values 0..1 (indexed by value * 1024).
  float unipolar_fold[kTidesFoldSize];
  // An odd folding curve for values -1..1 around entry 512.
  float bipolar_fold[kTidesFoldSize];
};

const TidesTables& GetTidesTables();

// The four channel ratios of each ratio set, slowest first.
extern const float kTidesRatioTable[kTidesRatioRows][4];

}  // namespace fent

// Curves of the random modulation page's generators: the distribution curves
// that shape random values (inverse cumulative distribution functions of Beta
// distributions, on a grid of bias rows and spread columns, computed ahead by
// a generator program), the clock-jitter distribution, the Markov firing
// curve and the raised-cosine phase curve of the glide.
//
// Threads: built on first use, which the page's Init makes happen on the
// thread that starts the engine (before audio runs); read-only afterwards and
// read freely by the audio thread.
#pragma once

namespace fent {

constexpr int kMarblesCurveZone = 129;
constexpr int kMarblesCurveSize = 3 * kMarblesCurveZone;  // 387
constexpr int kMarblesBiasRows = 5;      // rows 0..4 (row 5 reads row 4)
constexpr int kMarblesSpreadColumns = 9; // columns 0..8 (column 9 reads column 8)

struct MarblesTables {
  // Point i (0..128) = Q(i/128); 129 + j = Q(0.05 j/128); 258 + j = Q(0.95 + 0.05 j/128).
  float distribution[kMarblesBiasRows][kMarblesSpreadColumns][kMarblesCurveSize];
  float markov_firing[257];  // 1 / (1 + 2^(-(i - 128) / 12.8))
  float phase_curve[257];    // 0.5 - 0.5 cos(pi i / 256)

  // Curve of bias row 0..5 and spread column 0..9.
  const float* Curve(int row, int column) const {
    row = row < 0 ? 0 : (row >= kMarblesBiasRows ? kMarblesBiasRows - 1 : row);
    column = column < 0 ? 0 : (column >= kMarblesSpreadColumns ? kMarblesSpreadColumns - 1 : column);
    return distribution[row][column];
  }
  // The clock-jitter distribution: the first zone of row 4, column 3.
  const float* Jitter() const { return distribution[4][3]; }
};

// The tables, built on the first call.
const MarblesTables& GetMarblesTables();


}  // namespace fent

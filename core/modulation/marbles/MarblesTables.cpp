/*
 * Builds the shared curve tables once: it copies the precomputed distribution curves, then
 * computes the 257-point Markov firing sigmoid and raised-cosine phase curve. The function-local
 * static makes the first call build them and later calls return the same object.
 */
#include "core/modulation/marbles/MarblesTables.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/modulation/marbles/MarblesBetaCurves.h"

namespace fent {
namespace {

std::unique_ptr<MarblesTables> BuildTables() {
  auto t = std::make_unique<MarblesTables>();
  // The distribution curves come computed (see MarblesBetaCurves.h).
  std::memcpy(t->distribution, kMarblesDistributionData, sizeof t->distribution);
  for (int i = 0; i <= 256; ++i) {
    // Point 128 gives 0.5; point 256 gives 1/(1 + 2^-10).
    t->markov_firing[i] = static_cast<float>(1.0 / (1.0 + std::exp2(-(i - 128) / 12.8)));
    // Runs from 0 at point 0 through 0.5 at point 128 to 1 at point 256.
    t->phase_curve[i] = static_cast<float>(0.5 - 0.5 * std::cos(M_PI * i / 256.0));
  }
  return t;
}

}  // namespace

const MarblesTables& GetMarblesTables() {
  static const std::unique_ptr<MarblesTables> tables = BuildTables();
  return *tables;
}

}  // namespace fent

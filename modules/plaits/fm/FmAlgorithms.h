// The 32 six-operator algorithms: each a routing of the operators (in the
// patch's stored order) through the output and two modulation buses,
// compiled once into a short list of kernel calls.
#pragma once

#include <cstdint>

#include "modules/plaits/fm/FmOperator.h"

namespace fent::plaits {

constexpr int kFmAlgorithmCount = 32;

// Opcode bits of one operator in an algorithm.
constexpr uint8_t kFmDestinationMask = 0x03;  // 0 = output, 1..2 = a modulation bus
constexpr uint8_t kFmAdditive = 0x04;         // add to the destination
constexpr uint8_t kFmSourceShift = 4;         // 0 none, 1..2 a bus, 3 feedback
constexpr uint8_t kFmFeedbackSource = 0x40;   // this operator feeds the feedback

uint8_t FmAlgorithmOpcode(int algorithm, int op);

struct FmRenderCall {
  FmKernel kernel = nullptr;
  int32_t n = 1;
  int32_t input_bus = 0;
  int32_t output_bus = 0;
};

class FmAlgorithms {
 public:
  void Init() {
    for (int a = 0; a < kFmAlgorithmCount; ++a) CompileAlgorithm(a);
  }
  // The call that renders operator op onwards in algorithm a.
  const FmRenderCall& call(int algorithm, int op) const { return calls_[algorithm & 31][op]; }
  bool is_modulator(int algorithm, int op) const {
    return (FmAlgorithmOpcode(algorithm, op) & kFmDestinationMask) != 0;
  }

 private:
  void CompileAlgorithm(int algorithm);

  FmRenderCall calls_[kFmAlgorithmCount][6];
};

}  // namespace fent::plaits

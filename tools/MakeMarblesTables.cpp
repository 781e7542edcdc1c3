// Writes the random modulation page's distribution curves, computed from
// their formulas, as core/modulation/marbles/MarblesDistributionData.cpp
// (committed; the build never runs this). Floats are written in hexadecimal,
// so the program reads back exactly what was computed.
//
// Usage: fent_make_marbles_tables OUTPUT.cpp
#include <cstdio>

#include "core/modulation/marbles/MarblesBetaCurves.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "[fentrola] usage: %s OUTPUT.cpp\n", argv[0]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "[fentrola] cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Written by tools/MakeMarblesTables.cpp: the distribution curves of\n"
               "// MarblesBetaCurves.h. Do not edit; run the generator instead.\n"
               "#include \"core/modulation/marbles/MarblesBetaCurves.h\"\n\n"
               "namespace fent {\n\n"
               "const float kMarblesDistributionData[kMarblesBiasRows][kMarblesSpreadColumns]\n"
               "                                    [kMarblesCurveSize] = {\n");
  float curve[fent::kMarblesCurveSize];
  for (int row = 0; row < fent::kMarblesBiasRows; ++row) {
    std::fprintf(out, "    {\n");
    for (int column = 0; column < fent::kMarblesSpreadColumns; ++column) {
      fent::ComputeMarblesCurve(row, column, curve);
      std::fprintf(out, "        {");
      for (int i = 0; i < fent::kMarblesCurveSize; ++i) {
        std::fprintf(out, "%s%af,", i % 6 == 0 ? "\n            " : " ", static_cast<double>(curve[i]));
      }
      std::fprintf(out, "\n        },\n");
    }
    std::fprintf(out, "    },\n");
  }
  std::fprintf(out, "};\n\n}  // namespace fent\n");
  return std::fclose(out) == 0 ? 0 : 1;
}

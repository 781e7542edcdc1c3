// Writes the sample exciters' recordings (a breath and nine percussion
// sounds, synthesised by modules/elements/ElementsSampleSynth.cpp) as
// modules/elements/ElementsSampleData.cpp (committed; the build never runs
// this), so the program does not spend its start-up making them.
//
// Usage: fent_make_elements_samples OUTPUT.cpp
#include <cstdio>
#include <vector>

#include "modules/elements/ElementsSampleSynth.h"
#include "modules/elements/ElementsSamples.h"

namespace {

void WriteArray(std::FILE* out, const char* name, const char* size, const std::vector<int16_t>& x) {
  std::fprintf(out, "const int16_t %s[%s] = {", name, size);
  for (size_t i = 0; i < x.size(); ++i) {
    std::fprintf(out, "%s%d,", i % 16 == 0 ? "\n    " : " ", static_cast<int>(x[i]));
  }
  std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "[fentrola] usage: %s OUTPUT.cpp\n", argv[0]);
    return 1;
  }
  std::vector<int16_t> breath(fent::elements::kBreathLength);
  std::vector<int16_t> percussion(fent::elements::kPercussionLength);
  fent::elements::SynthesizeBreath(breath.data());
  fent::elements::SynthesizePercussion(percussion.data());
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "[fentrola] cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Written by tools/MakeElementsSamples.cpp: the sample exciters' recordings\n"
               "// of ElementsSampleSynth.cpp. Do not edit; run the generator instead.\n"
               "#include \"modules/elements/ElementsSamples.h\"\n\n"
               "namespace fent::elements {\n\n");
  WriteArray(out, "kBreathData", "kBreathLength", breath);
  WriteArray(out, "kPercussionData", "kPercussionLength", percussion);
  std::fprintf(out, "}  // namespace fent::elements\n");
  return std::fclose(out) == 0 ? 0 : 1;
}

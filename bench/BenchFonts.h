// Where the benchmarks find the interface fonts: $FENTROLA_HOME/assets/fonts,
// else build/home/assets/fonts of this source tree (scripts/fonts.sh).
#pragma once

#include <cstdlib>
#include <string>

namespace fent::bench {

inline std::string FontFolder() {
  if (const char* home = std::getenv("FENTROLA_HOME"); home && *home)
    return std::string(home) + "/assets/fonts";
  const std::string here = __FILE__;  // <source>/bench/BenchFonts.h
  return here.substr(0, here.rfind("/bench/")) + "/build/home/assets/fonts";
}

}  // namespace fent::bench

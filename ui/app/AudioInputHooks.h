// The interface's handle on the audio input (the capture device), which only
// the program entry can reach. The program entry fills these in; each may be
// empty (tests, or a program without an input), and callers check.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fent {

struct AudioInputHooks {
  // Makes the list of capture device names again (the SYS page's rescan).
  std::function<void()> rescan;
  // The names of the capture devices, made on first use.
  std::function<std::vector<std::string>()> names;
  // Opens the input for a sampler recording; false with an error text.
  std::function<bool(std::string& error)> open;
  std::function<void()> close;
};

}  // namespace fent

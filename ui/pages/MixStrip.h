// What the MIX page shows for one voice: its own module, one of its owner's
// extra outputs, or a linked part of a wider module; and the name and
// footer of its strip before they are fitted to the strip's width.
//
// Main thread only.
#pragma once

#include <string>

namespace fent {

class App;

struct MixStripInfo {
  bool linked = false;  // part of the owner's module: a placeholder, no controls
  int owner = -1;       // the owner voice of a linked voice or an extra output
  int output = -1;      // the owner's extra output this voice plays
  int colour_voice = 0; // the voice whose colour the strip wears
  std::string name;     // module name, "SMPL", or the extra output's name
  std::string footer;   // the module's display text, or "OUT OF V" + owner
  bool footer_whole = false;  // the footer says why a sampler plays nothing: never cut
  std::string footer_reason;  // what is wrong with an unreadable sample, or ""
};

MixStripInfo MixStripOf(App& app, int voice);

}  // namespace fent

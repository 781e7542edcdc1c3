// Writes the demo project's samples and picture below a base directory.
#pragma once

#include <string>

namespace fent {

// Makes base/samples/glass_bell.wav, base/samples/chord_pad.wav and
// base/images/horizon.png (and the two folders). Files that already exist are
// left alone unless force is set. Logs each file written; returns the number
// of files that could not be written.
int WriteDemoAssets(const std::string& base, bool force);

}  // namespace fent

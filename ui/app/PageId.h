// The eleven pages, in the order L1 and R1 step through them. The lock page
// is not a page: it is a flag that overlays the current page.
#pragma once

namespace fent {

enum PageId : int {
  kRack = 0,
  kVoice = 1,
  kSeq = 2,
  kSong = 3,
  kMix = 4,
  kFx = 5,
  kMarbles = 6,
  kImage = 7,
  kMod = 8,
  kScale = 9,
  kSys = 10,
};

constexpr int kPageCount = 11;

// Upper-case page name for the status bar; "?" outside 0..10.
const char* PageName(int page);

}  // namespace fent

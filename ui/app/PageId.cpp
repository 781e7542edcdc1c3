/*
 * Maps a page index to its status-bar name through a table in PageId order, giving "?" for any
 * index outside it.
 */
#include "ui/app/PageId.h"

namespace fent {

const char* PageName(int page) {
  static const char* const kNames[kPageCount] = {"RACK", "VOICE", "SEQ",   "SONG",  "MIX", "FX",
                                                 "MARBLES", "IMAGE", "MOD", "SCALE", "SYS"};
  return page >= 0 && page < kPageCount ? kNames[page] : "?";
}

}  // namespace fent

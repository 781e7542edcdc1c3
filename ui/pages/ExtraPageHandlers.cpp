// Hands A, A + D-pad, X and Y on a SONG, SCALE or IMAGE control to its page.
#include "ui/pages/ExtraPageHandlers.h"

namespace fent {

// SONG rows and SONG items share SongClick; a control of any other type returns false, so the
// caller can try its own handlers.
bool App::ClickExtra(const Control& c) {
  switch (c.type) {
    case kCtlSongRow:
    case kCtlSongItem: return SongClick(*this, c);
    case kCtlScaleRow: return ScaleClick(*this, c);
    case kCtlImageRow: return ImageClick(*this, c);
    default: return false;
  }
}

bool App::AdjustExtraControl(const Control& c, int delta, bool coarse) {
  switch (c.type) {
    case kCtlSongRow:
    case kCtlSongItem: return SongAdjust(*this, c, delta, coarse);
    // ScaleAdjust takes no coarse flag, so coarse and fine steps on a SCALE row arrive alike.
    case kCtlScaleRow: return ScaleAdjust(*this, c, delta);
    case kCtlImageRow: return ImageAdjust(*this, c, delta, coarse);
    default: return false;
  }
}

bool App::ExtraActionX(const Control& c) {
  switch (c.type) {
    case kCtlSongRow:
    case kCtlSongItem: return SongActionX(*this, c);
    case kCtlScaleRow: return ScaleActionX(*this, c);
    // An IMAGE row reports X and Y as taken without acting on them.
    case kCtlImageRow: return true;
    default: return false;
  }
}

bool App::ExtraActionY(const Control& c) {
  switch (c.type) {
    case kCtlSongRow:
    case kCtlSongItem: return SongActionY(*this, c);
    case kCtlScaleRow: return ScaleActionY(*this, c);
    case kCtlImageRow: return true;
    default: return false;
  }
}

}  // namespace fent

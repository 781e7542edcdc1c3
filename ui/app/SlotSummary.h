// What a project slot holds, as the SYS page names it and a save asks about
// it: nothing, something that cannot be read as a project, or a project and
// its name. Only the start of the file is read (the name is its second line),
// so naming a slot costs one small read whatever the project's size.
//
// Main thread only (file work never runs on the audio path).
#pragma once

#include <cstdint>
#include <string>

namespace fent {

struct SlotSummary {
  enum Kind { kEmpty, kUnreadable, kProject };
  Kind kind = kEmpty;
  std::string name;  // kProject: the name it loads with (may be empty)
};

// How much of a slot file is read for its name.
constexpr int64_t kSlotNameReadBytes = 4096;

// Empty only where nothing stands at path (PathAbsent); a link, folder,
// FIFO or device there, a file that cannot be opened or read, one larger than
// a project may be, or one that is no project text is unreadable.
SlotSummary ReadSlotSummary(const std::string& path);

}  // namespace fent

// Why a file the project names is not in use: nothing stands at its name
// (missing), or something does that cannot be read (unreadable, with the
// reader's reason). Decided when the file is loaded, so that no page looks
// at the file to draw what became of it.
//
// Main thread.
#pragma once

#include <string>

namespace fent {

struct FileFault {
  enum Kind { kNone, kMissing, kUnreadable };
  Kind kind = kNone;
  std::string name;    // the file name the load was for
  std::string reason;  // the reader's words (unreadable only)

  bool Any() const { return kind != kNone; }
  // "MISSING" or "UNREADABLE"; empty for none.
  std::string Word() const;

  // What a failed load of `name` from `path` means: missing only where no
  // entry stands at path (PathAbsent), else unreadable for `reason`.
  static FileFault OfFailedLoad(const std::string& name, const std::string& path, const std::string& reason);
  // What is said of `named`, a name not in use: the last failed load's
  // finding when that load was for this name, else missing.
  static FileFault OfNameNotInUse(const std::string& named, const FileFault& last);
};

}  // namespace fent

#include "ui/app/FileFault.h"

#include "core/io/FileUtil.h"

namespace fent {

std::string FileFault::Word() const {
  switch (kind) {
    case kMissing: return "MISSING";
    case kUnreadable: return "UNREADABLE";
    default: return "";
  }
}

FileFault FileFault::OfFailedLoad(const std::string& name, const std::string& path, const std::string& reason) {
  FileFault fault;
  fault.name = name;
  // A name that stands but cannot be looked at (a folder on the way shut)
  // is not called missing: putting a file there would not help.
  if (PathAbsent(path)) {
    fault.kind = kMissing;
  } else {
    fault.kind = kUnreadable;
    fault.reason = reason;
  }
  return fault;
}

FileFault FileFault::OfNameNotInUse(const std::string& named, const FileFault& last) {
  if (last.Any() && last.name == named) return last;
  FileFault missing;
  missing.kind = kMissing;
  missing.name = named;
  return missing;
}

}  // namespace fent

#include "ui/app/SlotSummary.h"

#include <cstdio>
#include <string_view>

#include "core/io/FileUtil.h"
#include "core/project/ProjectReader.h"

namespace fent {

SlotSummary ReadSlotSummary(const std::string& path) {
  SlotSummary summary;
  if (PathAbsent(path)) return summary;
  summary.kind = SlotSummary::kUnreadable;
  // The same limits as a load: what the load would refuse is not named.
  int64_t size = 0;
  UniqueFile file = OpenRegularFile(path, kMaxTextFileBytes, &size, nullptr);
  if (!file) return summary;
  char start[kSlotNameReadBytes];
  const size_t got = std::fread(start, 1, sizeof start, file.get());
  if (std::ferror(file.get()) != 0) return summary;
  const bool whole = static_cast<int64_t>(got) < kSlotNameReadBytes;
  if (ProjectNameFromStart(std::string_view(start, got), whole, summary.name)) summary.kind = SlotSummary::kProject;
  return summary;
}

}  // namespace fent

#include "ui/widgets/FileListRows.h"

#include <algorithm>

#include "core/text/NameText.h"

namespace fent {

FileListRows MakeFileListRows(const std::string& none_row, const std::vector<std::string>& files,
                              const std::string& current, bool missing) {
  FileListRows rows;
  rows.items.push_back(none_row);
  const auto found = std::find(files.begin(), files.end(), current);
  if (!current.empty() && (missing || found == files.end())) {
    // Choosing "none" here would erase the name: the name has a row of its
    // own, and A on it keeps it.
    rows.kept_row = 1;
    const std::string shown = ShowControlCharacters(current);
    rows.items.push_back(missing ? shown + "  (MISSING)" : shown);
    rows.selection = rows.kept_row;
  }
  rows.first_file = static_cast<int>(rows.items.size());
  if (rows.kept_row < 0 && !current.empty()) rows.selection = rows.first_file + static_cast<int>(found - files.begin());
  // A control character in a name (a line feed is legal on the card) is
  // shown by its name, not drawn raw.
  for (const std::string& file : files) rows.items.push_back(ShowControlCharacters(file));
  return rows;
}

}  // namespace fent

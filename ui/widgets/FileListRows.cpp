#include "ui/widgets/FileListRows.h"

#include <algorithm>

#include "core/text/NameText.h"

namespace fent {

FileListRows MakeFileListRows(const std::string& none_row, const std::vector<std::string>& files,
                              const std::string& current, const std::string& fault_word) {
  FileListRows rows;
  rows.items.push_back(none_row);
  if (!fault_word.empty()) rows.mark = "  (" + fault_word + ")";
  const auto found = std::find(files.begin(), files.end(), current);
  if (!current.empty() && found == files.end()) {
    // Choosing "none" here would erase the name: the name has a row of its
    // own, and A on it keeps it.
    rows.kept_row = 1;
    rows.items.push_back(ShowControlCharacters(current) + rows.mark);
    rows.selection = rows.kept_row;
  }
  rows.first_file = static_cast<int>(rows.items.size());
  // A control character in a name (a line feed is legal on the card) is
  // shown by its name, not drawn raw.
  for (const std::string& file : files) rows.items.push_back(ShowControlCharacters(file));
  if (!current.empty() && found != files.end()) {
    rows.selection = rows.first_file + static_cast<int>(found - files.begin());
    // The file is there but not in use: its own row says why, and A on it
    // keeps the name (trying the file again).
    if (!rows.mark.empty()) {
      rows.kept_row = rows.selection;
      rows.items[static_cast<size_t>(rows.kept_row)] += rows.mark;
    }
  }
  return rows;
}

}  // namespace fent

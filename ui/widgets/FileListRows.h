// The rows of a file list that loads on A (the sample list, the picture
// list): a row for "none", then the project's own name when the folder's
// rows cannot stand for it, then the folder's files, each name once. The
// list opens on, and so tags as current, the row of the project's name; a
// name the project keeps but that is not in use carries the word that says
// why, "(MISSING)" or "(UNREADABLE)": on a row of its own when no file of
// that name is in the folder, else on the folder's row of that name. A row
// shows the control characters of its name by name ("a<LF>b.wav").
//
// Main thread.
#pragma once

#include <string>
#include <vector>

namespace fent {

struct FileListRows {
  std::vector<std::string> items;
  int selection = 0;   // the row of the project's name
  int kept_row = -1;   // the row A keeps the project's name on, or -1
  int first_file = 1;  // the row of the folder's first file
  std::string mark;    // the word closing the kept row ("  (MISSING)"), or ""

  // The folder file a row stands for (an index into the files), or -1.
  int FileOf(int row, int file_count) const {
    const int i = row - first_file;
    return i >= 0 && i < file_count ? i : -1;
  }
  // The word that closes a row and is read whole (ListOverlay::row_word).
  std::string WordOf(int row) const { return row == kept_row ? mark : std::string(); }
};

// `current` is the project's name (empty: none); `fault_word` says why it
// is not in use ("MISSING", "UNREADABLE"), empty when it is. A name in use
// whose file has left the folder keeps a plain row of its own.
FileListRows MakeFileListRows(const std::string& none_row, const std::vector<std::string>& files,
                              const std::string& current, const std::string& fault_word);

}  // namespace fent

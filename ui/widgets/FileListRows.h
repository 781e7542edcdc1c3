// The rows of a file list that loads on A (the sample list, the picture
// list): a row for "none", then the project's own name when the folder's
// rows cannot stand for it, then the folder's files. The list opens on, and
// so tags as current, the row of what is really in use: a name the project
// keeps but that did not load is its own "(MISSING)" row, never "none". A
// row shows the control characters of its name by name ("a<LF>b.wav").
//
// Main thread.
#pragma once

#include <string>
#include <vector>

namespace fent {

struct FileListRows {
  std::vector<std::string> items;
  int selection = 0;   // the row of what is in use
  int kept_row = -1;   // the row of the project's own name, or -1
  int first_file = 1;  // the row of the folder's first file

  // The folder file a row stands for (an index into the files), or -1.
  int FileOf(int row, int file_count) const {
    const int i = row - first_file;
    return i >= 0 && i < file_count ? i : -1;
  }
};

// `current` is the project's name (empty: none); `missing` tells that it did
// not load (the folder lacks it, or it cannot be read). A name in use whose
// file has left the folder keeps a plain row of its own.
FileListRows MakeFileListRows(const std::string& none_row, const std::vector<std::string>& files,
                              const std::string& current, bool missing);

}  // namespace fent

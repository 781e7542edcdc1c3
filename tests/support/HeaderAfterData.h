// Reading the file calls a WAV writer made (as FileFaults logged them) for
// the order a power cut needs: each header that names data is written only
// after a sync of that data, and is synced itself. One sync of data and
// header together may put the header's block on the card before the data's,
// and a cut between leaves a header naming audio that is not there.
//
// A header is a write or pwrite at offset 0 (it is 44 bytes, and the data
// follows it); any other write is data. Files are told apart by descriptor.
// The check takes each header to name every data write before it, as a
// close's does: read a running take's calls with it and a hand-off's
// header, which names only what was flushed before its sync, would be
// blamed for data the writer thread wrote meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/io/FileCalls.h"

namespace fent::testing {

// Success when, for every descriptor in calls, each header write comes
// after a sync (fdatasync or fsync) of that descriptor made after its last
// data write, and a sync of that descriptor follows its last header write.
// *headers: the header writes seen after data (an opening header names
// none).
inline ::testing::AssertionResult HeadersFollowDurableData(const std::vector<FileFaults::Call>& calls,
                                                           int* headers) {
  struct Seen {
    int last_data = -1;
    int last_sync = -1;
    int last_header = -1;
  };
  std::map<std::string, Seen> files;
  *headers = 0;
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    const FileFaults::Call& c = calls[static_cast<size_t>(i)];
    Seen& seen = files[c.path];
    if (c.what == "write" || c.what == "pwrite") {
      if (c.offset != 0) {
        seen.last_data = i;
        continue;
      }
      if (seen.last_data >= 0) ++*headers;
      if (seen.last_data > seen.last_sync) {
        return ::testing::AssertionFailure() << "call " << i + 1 << " (" << c.what << " of the header, " << c.path
                                             << ") names data written at call " << seen.last_data + 1
                                             << " that no sync has made durable";
      }
      seen.last_header = i;
    } else if (c.what == "fsync" || c.what == "fdatasync") {
      seen.last_sync = i;
    }
  }
  for (const auto& [path, seen] : files) {
    if (seen.last_header >= 0 && seen.last_sync < seen.last_header) {
      return ::testing::AssertionFailure() << "the last header of " << path << " (call " << seen.last_header + 1
                                           << ") is never synced";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace fent::testing

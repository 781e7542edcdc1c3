// File permissions that hold in a test run as root: while one of these
// lives, the calling thread reaches files as an unprivileged user (the
// file-system user and group of "nobody", through setfsuid/setfsgid, which
// the kernel keeps per thread and which drop root's right to pass over
// permissions), so a folder that may not be written or searched refuses
// the test's own file calls as it refuses a user's. Run as that user
// already, it changes nothing: the permissions hold anyway. Other threads
// of the test are not touched. Files made meanwhile belong to "nobody";
// a test gives its folders the same bits for owner, group and others, so
// whoever runs it meets the same refusals.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace fenttest {

class FilesAsUser {
 public:
  static constexpr unsigned kNobody = 65534;

  FilesAsUser() {
    if (::geteuid() != 0) return;
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    active_ = true;
  }
  ~FilesAsUser() {
    if (!active_) return;
    ::setfsuid(0);
    ::setfsgid(0);
  }
  FilesAsUser(const FilesAsUser&) = delete;
  FilesAsUser& operator=(const FilesAsUser&) = delete;

 private:
  bool active_ = false;
};

}  // namespace fenttest

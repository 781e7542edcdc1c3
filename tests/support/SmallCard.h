// A memory card for tests that fill it or find it read-only: a tmpfs of a
// few kilobytes mounted over a folder inside this test process's own mount
// namespace, so that writes fail with the card's real error (no space left,
// read-only file system) and the mount vanishes with the process, even when
// a test crashes. Mounting needs the right to make a mount namespace (root
// in a container, as CI runs); where that is refused, Mounted() is false and
// the test says so with GTEST_SKIP.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

namespace fenttest {

class SmallCard {
 public:
  // Mounts a card of size_bytes over folder (made when missing; what the
  // folder held is hidden while the card is in). inodes, when given, is how
  // many files and folders it holds, its own top folder included: a card
  // full of entries with bytes to spare.
  SmallCard(const std::string& folder, long size_bytes, long inodes = 0) : folder_(folder) {
    if (!PrivateMounts()) return;
    ::mkdir(folder.c_str(), 0777);
    std::string options = "size=" + std::to_string(size_bytes);
    if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
    mounted_ = ::mount("fentcard", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallCard() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallCard(const SmallCard&) = delete;
  SmallCard& operator=(const SmallCard&) = delete;

  bool Mounted() const { return mounted_; }

  // Makes the card read-only from now on (what it holds stays readable).
  bool MakeReadOnly() {
    return mounted_ &&
           ::mount("fentcard", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  // Once per process: a mount namespace of its own whose mounts nobody else
  // sees.
  static bool PrivateMounts() {
    static const bool ok = ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
  }

  std::string folder_;
  bool mounted_ = false;
};

}  // namespace fenttest

#include "core/io/FileCalls.h"

#include "core/io/CrashRecord.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fent {

namespace {

std::atomic<bool> g_armed{false};

// The plan and its log, touched only under the mutex (by the counted
// threads, and by Arm, Disarm and Calls).
struct Plan {
  std::mutex mutex;
  std::thread::id thread;
  bool every_thread = false;
  std::vector<FileFaults::Fault> faults;
  std::vector<FileFaults::Call> calls;
  std::map<std::string, int> kinds;  // counted calls of each kind
  bool cut = false;
  // Each file's size at its last good sync under the plan, by inode; until
  // then, its size before the plan first changed it (what stood on the card
  // when the plan began counts as durable).
  std::map<std::pair<dev_t, ino_t>, off_t> synced;
};

Plan& ThePlan() {
  static Plan plan;
  return plan;
}

// Whether this call goes through, under the plan's lock: true when it is to
// be made (after *delay_ms); false with errno set when the plan makes it
// fail (or a cut has fallen).
bool Decide(Plan& plan, const char* what, const char* path, const char* to, int flags, int64_t offset,
            int* delay_ms, bool* pages_lost) {
  std::lock_guard<std::mutex> lock(plan.mutex);
  if (!plan.every_thread && plan.thread != std::this_thread::get_id()) {
    // A cut stops the card for every thread; only faults are the armed
    // thread's own.
    if (plan.cut) errno = EIO;
    return !plan.cut;
  }
  plan.calls.push_back({what, path != nullptr ? path : "", to != nullptr ? to : "", flags, offset});
  const int n = static_cast<int>(plan.calls.size());
  const int nth_of_kind = ++plan.kinds[what];
  for (const FileFaults::Fault& f : plan.faults) {
    if (f.call == n && f.error == FileFaults::kCut) plan.cut = true;
  }
  if (plan.cut) {
    errno = EIO;
    return false;
  }
  for (const FileFaults::Fault& f : plan.faults) {
    const bool every = f.call == FileFaults::kEvery && f.what != nullptr && std::strcmp(f.what, what) == 0 &&
                       (f.nth == 0 || f.nth == nth_of_kind);
    if (!(f.call == n || every) || f.error == FileFaults::kCut) continue;
    if (f.error == FileFaults::kSlow) {
      *delay_ms = std::max(*delay_ms, f.delay_ms);
      continue;
    }
    if (pages_lost != nullptr) *pages_lost = f.pages_lost;
    errno = f.error;
    return false;
  }
  return true;
}

bool Allowed(const char* what, const char* path, const char* to = nullptr, int flags = 0, int64_t offset = -1,
             bool* pages_lost = nullptr) {
  if (!g_armed.load(std::memory_order_relaxed)) return true;
  int delay_ms = 0;
  if (!Decide(ThePlan(), what, path, to, flags, offset, &delay_ms, pages_lost)) return false;
  // Outside the lock: a slow call holds up its own thread only.
  if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  return true;
}

std::string FdName(int fd) { return "fd " + std::to_string(fd); }

// A sync of fd under the plan: a good one marks the file's size as synced;
// a refused one that loses pages zeroes what was written since the last
// good one, as the card would hold it.
int Synced(int fd, int result, bool pages_lost) {
  const int error = errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = error;
    return result;
  }
  Plan& plan = ThePlan();
  std::unique_lock<std::mutex> lock(plan.mutex);
  const auto key = std::make_pair(st.st_dev, st.st_ino);
  if (result == 0) {
    plan.synced[key] = st.st_size;
    return result;
  }
  if (!pages_lost) {
    errno = error;
    return result;
  }
  const auto found = plan.synced.find(key);
  const off_t from = found != plan.synced.end() ? std::min(found->second, st.st_size) : st.st_size;
  lock.unlock();
  const std::vector<char> zeros(static_cast<size_t>(st.st_size - from), 0);
  if (!zeros.empty() && ::pwrite(fd, zeros.data(), zeros.size(), from) < 0) std::perror("[fentrola] losing pages");
  errno = error;
  return result;
}

// Before a change of fd's bytes under the plan: the first one notes the
// size it found, so that a refused sync that loses pages loses what the
// plan wrote, though no sync of the file went through.
void Changing(int fd) {
  if (!g_armed.load(std::memory_order_relaxed)) return;
  const int error = errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    Plan& plan = ThePlan();
    std::lock_guard<std::mutex> lock(plan.mutex);
    plan.synced.emplace(std::make_pair(st.st_dev, st.st_ino), st.st_size);
  }
  errno = error;
}

// The crash record's view of a call that changes names: looked at before
// (what it acts on) and told after, when it succeeded.
struct Watched {
  const char* what;
  const char* path;
  const char* to;
  int flags;
  bool on;
  crash_record::Before before;
  Watched(const char* w, const char* p, const char* t = nullptr, int f = 0)
      : what(w), path(p), to(t), flags(f), on(g_armed.load(std::memory_order_relaxed) && crash_record::Recording()) {
    if (on) before = crash_record::BeforeCall(what, path, to);
  }
  int Done(int result) const {
    if (on && result >= 0) {
      const int error = errno;
      crash_record::AfterCall(what, path, to, flags, result, before);
      errno = error;
    }
    return result;
  }
};

}  // namespace

namespace filecalls {

int Open(const char* path, int flags, mode_t mode) {
  if (!Allowed("open", path, nullptr, flags)) return -1;
  const Watched watched("open", path, nullptr, flags);
  return watched.Done(::open(path, flags, mode));
}

ssize_t Write(int fd, const void* data, size_t size) {
  // The offset tells a test a header's rewrite from the data after it.
  if (g_armed.load(std::memory_order_relaxed) &&
      !Allowed("write", FdName(fd).c_str(), nullptr, 0, ::lseek(fd, 0, SEEK_CUR))) {
    return -1;
  }
  Changing(fd);
  return ::write(fd, data, size);
}

ssize_t Pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (g_armed.load(std::memory_order_relaxed) && !Allowed("pwrite", FdName(fd).c_str(), nullptr, 0, offset)) {
    return -1;
  }
  Changing(fd);
  return ::pwrite(fd, data, size, offset);
}

int Fsync(int fd) {
  if (!g_armed.load(std::memory_order_relaxed)) return ::fsync(fd);
  bool pages_lost = false;
  if (!Allowed("fsync", FdName(fd).c_str(), nullptr, 0, -1, &pages_lost)) return Synced(fd, -1, pages_lost);
  const int result = Synced(fd, ::fsync(fd), false);
  if (result == 0 && crash_record::Recording()) crash_record::AfterCall("fsync", nullptr, nullptr, 0, fd, {});
  return result;
}

// For the crash record as good as an fsync: a file's bytes as they stand are
// durable after it (the size with them; the name is its folder's business).
int Fdatasync(int fd) {
  if (!g_armed.load(std::memory_order_relaxed)) return ::fdatasync(fd);
  bool pages_lost = false;
  if (!Allowed("fdatasync", FdName(fd).c_str(), nullptr, 0, -1, &pages_lost)) return Synced(fd, -1, pages_lost);
  const int result = Synced(fd, ::fdatasync(fd), false);
  if (result == 0 && crash_record::Recording()) crash_record::AfterCall("fsync", nullptr, nullptr, 0, fd, {});
  return result;
}

int SyncFileRange(int fd, off_t offset, off_t size) {
  if (g_armed.load(std::memory_order_relaxed) && !Allowed("sync_file_range", FdName(fd).c_str())) return -1;
  return ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
}

int Close(int fd) {
  if (g_armed.load(std::memory_order_relaxed) && !Allowed("close", FdName(fd).c_str())) {
    // Linux frees the descriptor whatever close reports; so does a test run.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}

int Rename(const char* from, const char* to) {
  if (!Allowed("rename", from, to)) return -1;
  const Watched watched("rename", from, to);
  return watched.Done(std::rename(from, to));
}

int RenameNoReplace(const char* from, const char* to) {
  if (!Allowed("renameat2", from, to)) return -1;
  const Watched watched("renameat2", from, to);
  return watched.Done(::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

int Unlink(const char* path) {
  if (!Allowed("unlink", path)) return -1;
  const Watched watched("unlink", path);
  return watched.Done(::unlink(path));
}

int Mkdir(const char* path, mode_t mode) {
  if (!Allowed("mkdir", path)) return -1;
  const Watched watched("mkdir", path);
  return watched.Done(::mkdir(path, mode));
}

int Rmdir(const char* path) {
  if (!Allowed("rmdir", path)) return -1;
  const Watched watched("rmdir", path);
  return watched.Done(::rmdir(path));
}

int Ftruncate(int fd, off_t length) {
  if (g_armed.load(std::memory_order_relaxed) && !Allowed("ftruncate", FdName(fd).c_str())) return -1;
  Changing(fd);
  return ::ftruncate(fd, length);
}

}  // namespace filecalls

void FileFaults::Arm(std::vector<Fault> faults, const std::string& card, Counted counted) {
  crash_record::Begin(card);
  Plan& plan = ThePlan();
  std::lock_guard<std::mutex> lock(plan.mutex);
  plan.thread = std::this_thread::get_id();
  plan.every_thread = counted == Counted::kEveryThread;
  plan.faults = std::move(faults);
  plan.calls.clear();
  plan.kinds.clear();
  plan.synced.clear();
  plan.cut = false;
  g_armed.store(true, std::memory_order_relaxed);
}

void FileFaults::Disarm() {
  g_armed.store(false, std::memory_order_relaxed);
  crash_record::End();
}

std::vector<FileFaults::Call> FileFaults::Calls() {
  Plan& plan = ThePlan();
  std::lock_guard<std::mutex> lock(plan.mutex);
  return plan.calls;
}

bool FileFaults::CutFell() {
  Plan& plan = ThePlan();
  std::lock_guard<std::mutex> lock(plan.mutex);
  return plan.cut;
}

}  // namespace fent

#include "core/io/SampleCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "core/io/WavReader.h"

namespace fent {
namespace {

// The coarsest step a card keeps modification times in (FAT: even seconds).
// A file read within this of its last change can change again without its
// time moving, so its time alone cannot say it is unchanged.
constexpr int64_t kTimeStepNs = 2000000000;

// Whether a file's time alone shows it unchanged: older than a time step,
// or so far ahead of the clock that no write of this run can have given it
// (a write now would date it now; a step's margin keeps a file written
// while it is looked at out of it).
bool TimeTells(int64_t modified_ns, int64_t read_ns) {
  return modified_ns < read_ns - kTimeStepNs || modified_ns > read_ns + kTimeStepNs;
}

int64_t WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

std::shared_ptr<const SampleData> SampleCache::Load(const std::string& path, std::string* error) {
  // Entries whose sample every voice has let go are dropped first.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.sample.expired(); }),
                 entries_.end());
  // Taken before the file is looked at: whatever is read below is at least
  // as new as this.
  const int64_t read_ns = now_ns_ ? now_ns_() : WallClockNs();
  struct stat st {};
  const bool known = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  Entry key;
  if (known) {
    key.path = path;
    key.device = st.st_dev;
    key.inode = st.st_ino;
    key.size = static_cast<int64_t>(st.st_size);
    key.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    key.dated = TimeTells(key.modified_ns, read_ns);
    for (Entry& e : entries_) {
      if (e.path == key.path && e.device == key.device && e.inode == key.inode && e.size == key.size &&
          e.modified_ns == key.modified_ns) {
        std::shared_ptr<const SampleData> held = e.sample.lock();
        if (!held) continue;
        if (e.dated) return held;
        // Changed too close to when it was decoded for its time to tell:
        // the bytes the decode used must. Unchanged and now old enough, its
        // time tells from here on.
        WavRead check;
        const bool same = HashWav(path, &check) && check.content_hash == e.content_hash;
        bytes_read_ += check.bytes_read;
        if (same) {
          e.dated = key.dated;
          return held;
        }
        e.sample.reset();  // a new take under the same time: stale
      }
    }
  }
  ++decodes_;
  // The hash is of the very bytes decoded: should the file change while it
  // is read, the next load finds the hash stale and decodes again.
  WavRead read;
  std::shared_ptr<const SampleData> sample = LoadWav(path, error, &read);
  bytes_read_ += read.bytes_read;
  if (sample && known) {
    key.content_hash = read.content_hash;
    key.sample = sample;
    entries_.push_back(std::move(key));
  }
  return sample;
}

}  // namespace fent

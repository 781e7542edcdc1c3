#include "core/io/SampleCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "core/io/WavReader.h"

namespace fent {
namespace {

// The coarsest step a card keeps modification times in (FAT: even seconds).
// A file read within this of its last change can change again without its
// time moving, so its time alone cannot say it is unchanged.
constexpr int64_t kTimeStepNs = 2000000000;

int64_t WallClockNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// FNV-1a of every byte of the file; false when it cannot be read to its end.
bool HashFile(const std::string& path, uint64_t* hash) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint64_t h = 14695981039346656037ull;
  unsigned char buffer[16384];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < got; ++i) h = (h ^ buffer[i]) * 1099511628211ull;
  }
  ::close(fd);
  *hash = h;
  return got == 0;
}

}  // namespace

std::shared_ptr<const SampleData> SampleCache::Load(const std::string& path, std::string* error) {
  // Entries whose sample every voice has let go are dropped first.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.sample.expired(); }),
                 entries_.end());
  // Taken before the file is looked at: whatever is read below is at least
  // as new as this.
  const int64_t read_ns = WallClockNs();
  struct stat st {};
  bool known = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  Entry key;
  if (known) {
    key.path = path;
    key.device = st.st_dev;
    key.inode = st.st_ino;
    key.size = static_cast<int64_t>(st.st_size);
    key.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    key.dated = key.modified_ns < read_ns - kTimeStepNs;
    for (Entry& e : entries_) {
      if (e.path == key.path && e.device == key.device && e.inode == key.inode && e.size == key.size &&
          e.modified_ns == key.modified_ns) {
        std::shared_ptr<const SampleData> held = e.sample.lock();
        if (!held) continue;
        if (e.dated) return held;
        // Changed too close to when it was decoded for its time to tell:
        // its bytes must. Unchanged and now old enough, its time tells from
        // here on.
        uint64_t hash = 0;
        if (HashFile(path, &hash) && hash == e.content_hash) {
          e.dated = key.dated;
          return held;
        }
        e.sample.reset();  // a new take under the same time: stale
      }
    }
    // Hashed before decoding: should the file change between the two, the
    // next load finds the hash stale and decodes again.
    if (!key.dated && !HashFile(path, &key.content_hash)) known = false;
  }
  ++decodes_;
  std::shared_ptr<const SampleData> sample = LoadWav(path, error);
  if (sample && known) {
    key.sample = sample;
    entries_.push_back(std::move(key));
  }
  return sample;
}

}  // namespace fent

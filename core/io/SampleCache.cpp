#include "core/io/SampleCache.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/io/WavReader.h"

namespace fent {

std::shared_ptr<const SampleData> SampleCache::Load(const std::string& path, std::string* error) {
  // Entries whose sample every voice has let go are dropped first.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.sample.expired(); }),
                 entries_.end());
  struct stat st {};
  const bool known = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  Entry key;
  if (known) {
    key.path = path;
    key.device = st.st_dev;
    key.inode = st.st_ino;
    key.size = static_cast<int64_t>(st.st_size);
    key.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    for (const Entry& e : entries_) {
      if (e.path == key.path && e.device == key.device && e.inode == key.inode && e.size == key.size &&
          e.modified_ns == key.modified_ns) {
        if (std::shared_ptr<const SampleData> held = e.sample.lock()) return held;
      }
    }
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

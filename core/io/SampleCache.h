// The samples the voices hold, shared: voices that name the same unchanged
// file get the one decoded copy instead of a copy each. A file is the same
// while its device, inode, size and modification time are; a changed file
// (a new take under an old name, a copy over it) is decoded afresh. A card
// keeps modification times in steps (FAT: two seconds), so a file decoded
// within a step of its last change could be rewritten at the same length
// without its time moving: until a load finds it older than that, its bytes
// are compared by a hash as well. The cache holds no sample itself (weak
// pointers only): a sample no voice holds any more is freed as before.
//
// Threads: the interface thread alone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/module/SampleData.h"

namespace fent {

class SampleCache {
 public:
  // The sample at path, from a voice that already holds it or from LoadWav
  // (its refusals and their texts unchanged).
  std::shared_ptr<const SampleData> Load(const std::string& path, std::string* error);

  // Decodes done since construction (what a test measures).
  int decodes() const { return decodes_; }

 private:
  struct Entry {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0;
    // The modification time alone shows a change: the file was older than a
    // time step when it was read. Otherwise content_hash (FNV-1a of its
    // bytes) must match as well.
    bool dated = false;
    uint64_t content_hash = 0;
    std::weak_ptr<const SampleData> sample;
  };
  std::vector<Entry> entries_;
  int decodes_ = 0;
};

}  // namespace fent

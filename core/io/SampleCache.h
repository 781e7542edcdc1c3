// The samples the voices hold, shared: voices that name the same unchanged
// file get the one decoded copy instead of a copy each. A file is the same
// while its device, inode, size and modification time are; a changed file
// (a new take under an old name, a copy over it) is decoded afresh. A card
// keeps modification times in steps (FAT: two seconds), so a file decoded
// within a step of its last change could be rewritten at the same length
// without its time moving: until a load finds it older than that, the
// bytes the decode used are compared by a hash as well. The check reads
// exactly what a decode reads (the headers and the frames kept, never the
// rest of the file) and refuses what the decode refuses before reading any
// frame, so a file too large to load costs no more than its header.
//
// A file dated more than a step ahead of the clock (a handheld with no
// clock battery starts with its clock behind the card's times) will not be
// older than a step for a long while; were its bytes compared at every
// load, every sample of such a device would be read twice each time. Its
// decode is its one check: it is then trusted until its size, time or inode
// changes, as a file of the past is.
//
// Threads: the interface thread alone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/module/SampleData.h"

namespace fent {

class SampleCache {
 public:
  // The sample at path, from a voice that already holds it or from LoadWav
  // (its refusals and their texts unchanged).
  std::shared_ptr<const SampleData> Load(const std::string& path, std::string* error);

  // Decodes done since construction, and the bytes read from sample files
  // by decodes and checks together (what a test measures).
  int decodes() const { return decodes_; }
  int64_t bytes_read() const { return bytes_read_; }

  // The wall clock a file's modification time is compared with, in
  // nanoseconds since the epoch: the moment the cache looks at a file. Tests
  // hand in one of their own, so whether a file counts as just changed does
  // not depend on how long the test took; an empty one means the real clock.
  void UseWallClock(std::function<int64_t()> now_ns) { now_ns_ = std::move(now_ns); }

 private:
  struct Entry {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0;
    // The modification time alone shows a change: the file was older than a
    // time step when it was read, or dated ahead of the clock. Otherwise
    // content_hash (of the bytes the decode used) must match as well.
    bool dated = false;
    uint64_t content_hash = 0;
    std::weak_ptr<const SampleData> sample;
  };
  std::vector<Entry> entries_;
  int decodes_ = 0;
  int64_t bytes_read_ = 0;
  std::function<int64_t()> now_ns_;
};

}  // namespace fent

// Test helpers for the WAV code: a scratch folder per test and a builder of
// WAV files byte by byte, so a test can make any header, good or broken.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fent::wavtest {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}
inline uint32_t GetU32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint16_t GetU16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A chunk: id, size (the body's length unless given), body, and a pad byte
// after an odd body when pad is set.
inline void PutChunk(Bytes& b, const char* id, const Bytes& body, bool pad = true,
                     int64_t size = -1) {
  PutId(b, id);
  PutU32(b, size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) b.push_back(0);
}

// A 16-byte "fmt " body (or 40 bytes, extensible, with the sub-format code).
inline Bytes FmtBody(uint32_t code, uint32_t channels, uint32_t rate, uint32_t bits,
                     int extensible_sub_code = -1) {
  Bytes f;
  PutU16(f, extensible_sub_code >= 0 ? 0xFFFE : code);
  PutU16(f, channels);
  PutU32(f, rate);
  PutU32(f, rate * channels * (bits / 8));
  PutU16(f, channels * (bits / 8));
  PutU16(f, bits);
  if (extensible_sub_code >= 0) {
    PutU16(f, 22);
    PutU16(f, bits);
    PutU32(f, 3);
    PutU16(f, static_cast<uint32_t>(extensible_sub_code));
    const uint8_t guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.insert(f.end(), guid_tail, guid_tail + 14);
  }
  return f;
}

// "RIFF" size "WAVE" then the chunks already put into body.
inline Bytes Riff(const Bytes& chunks) {
  Bytes b;
  PutId(b, "RIFF");
  PutU32(b, static_cast<uint32_t>(chunks.size() + 4));
  PutId(b, "WAVE");
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// A whole file of one format and data chunk.
inline Bytes SimpleWav(uint32_t code, uint32_t channels, uint32_t rate, uint32_t bits,
                       const Bytes& data) {
  Bytes chunks;
  PutChunk(chunks, "fmt ", FmtBody(code, channels, rate, bits));
  PutChunk(chunks, "data", data);
  return Riff(chunks);
}

inline Bytes S16(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) PutU16(b, static_cast<uint32_t>(v));
  return b;
}

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fent-wav-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    EXPECT_FALSE(dir_.empty());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  const std::filesystem::path& dir() const { return dir_; }

  std::string Put(const std::string& name, const Bytes& bytes) const {
    const std::string p = Path(name);
    // A fresh file each time: rewriting a truncated file makes some file
    // systems flush it to disk on close, which is slow in a loop.
    std::error_code ec;
    std::filesystem::remove(p, ec);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  Bytes Get(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path dir_;
};

// While alive, no file of this process may grow past `bytes`: writes beyond
// fail with EFBIG, as on a full card, instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_ = SIG_DFL;
};

}  // namespace fent::wavtest

#include "core/io/WavReader.h"

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/io/ContentHash.h"
#include "core/io/FileUtil.h"

namespace fent {
namespace {

constexpr int64_t kMinFileBytes = 44;
constexpr int64_t kMaxFileBytes = 419430400;  // 400 MiB
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;
constexpr float kMaxSeconds = 60.0f;
constexpr size_t kWindowBytes = 65536;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Random access to the file through one small buffer, so walking many
// chunk headers costs no system call each and nothing is read twice. Every
// byte handed out goes into a hash, and every byte taken from the file is
// counted: what a later check of the same file must match, at no more cost.
class FileWindow {
 public:
  explicit FileWindow(std::FILE* f) : file_(f), data_(kWindowBytes) {}

  int64_t bytes_read() const { return bytes_read_; }
  uint64_t hash() const { return hash_; }

  // Copies up to n bytes at pos into out; the count copied (short at the end).
  size_t Read(int64_t pos, uint8_t* out, size_t n) {
    const size_t done = Copy(pos, out, n);
    for (size_t i = 0; i < done; ++i) hash_ = ContentHashAdd(hash_, out[i]);
    return done;
  }

 private:
  size_t Copy(int64_t pos, uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      const int64_t at = pos + static_cast<int64_t>(done);
      if (at < start_ || at >= start_ + static_cast<int64_t>(length_)) {
        if (!Fill(at)) break;
      }
      const size_t offset = static_cast<size_t>(at - start_);
      const size_t take = std::min(n - done, length_ - offset);
      std::memcpy(out + done, data_.data() + offset, take);
      done += take;
    }
    return done;
  }

  bool Fill(int64_t pos) {
    length_ = 0;
    start_ = pos;
    if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    length_ = std::fread(data_.data(), 1, data_.size(), file_);
    bytes_read_ += static_cast<int64_t>(length_);
    return length_ > 0;
  }

  std::FILE* file_;
  std::vector<uint8_t> data_;
  int64_t start_ = 0;
  size_t length_ = 0;
  int64_t bytes_read_ = 0;
  uint64_t hash_ = kContentHashStart;
};

enum class Encoding { kU8, kS16, kS24, kS32, kF32 };

float Decode(Encoding e, const uint8_t* p) {
  switch (e) {
    case Encoding::kU8:
      return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case Encoding::kS16:
      return static_cast<float>(static_cast<int16_t>(U16(p))) / 32768.0f;
    case Encoding::kS24: {
      const int32_t s = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                             (static_cast<uint32_t>(p[1]) << 16) |
                                             (static_cast<uint32_t>(p[2]) << 24)) >>
                        8;
      return static_cast<float>(s) / 8388608.0f;
    }
    case Encoding::kS32:
      return static_cast<float>(static_cast<int32_t>(U32(p))) * (1.0f / 2147483648.0f);
    case Encoding::kF32: {
      float x;
      const uint32_t bits = U32(p);
      std::memcpy(&x, &bits, sizeof x);
      if (!std::isfinite(x)) return 0.0f;
      return std::clamp(x, -4.0f, 4.0f);
    }
  }
  return 0.0f;
}

// Says why there is no sample; always false.
bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

struct Format {
  uint32_t code = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t bits = 0;
};

bool EncodingOf(const Format& f, Encoding* e) {
  if (f.code == 1) {
    switch (f.bits) {
      case 8: *e = Encoding::kU8; return true;
      case 16: *e = Encoding::kS16; return true;
      case 24: *e = Encoding::kS24; return true;
      case 32: *e = Encoding::kS32; return true;
      default: return false;
    }
  }
  if (f.code == 3 && f.bits == 32) {
    *e = Encoding::kF32;
    return true;
  }
  return false;
}

}  // namespace

std::string SampleNameFromPath(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

// The one walk over a file, for a decode (into a sample) or for a check
// (hash only: sample is null). Both refuse at the same points and read the
// same bytes. False with the reason in *error when there is no sample.
bool ReadWav(const std::string& path, std::string* error, WavRead* read,
             std::shared_ptr<SampleData>* sample_out) {
  // Only a regular file is read: a FIFO or device in the samples folder is
  // refused at once instead of blocking or streaming without end. Its size
  // is refused before a byte is read.
  int64_t length = 0;
  std::string why;
  UniqueFile file = OpenRegularFile(path, kMaxFileBytes, &length, &why);
  if (!file) return Fail(error, why == "too large" ? "bad size" : why.c_str());

  FileWindow in(file.get());
  // Said however the walk ends.
  struct Report {
    const FileWindow& in;
    WavRead* read;
    ~Report() {
      if (read == nullptr) return;
      read->bytes_read = in.bytes_read();
      read->content_hash = in.hash();
    }
  } report{in, read};
  uint8_t head[12];
  const size_t got = in.Read(0, head, sizeof head);
  if (length == 0) return Fail(error, "empty file");
  if (got < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a WAV file");
  }
  // A WAV's head, its format and the header of its data take 44 bytes: one
  // that ends before them was cut short.
  if (length < kMinFileBytes) return Fail(error, "cut short");

  // Walk the chunks up to "data"; every position is 64-bit and checked
  // against the length before it is read.
  Format fmt;
  int64_t data_start = -1;
  int64_t data_length = 0;
  int64_t data_declared = 0;
  int64_t p = 12;
  for (;;) {
    uint8_t header[8];
    // Ending where a chunk ends, the file has no sound in it; ending inside
    // a chunk (or before a chunk's promised end) it was cut short.
    if (p == length) return Fail(error, "empty WAV");
    if (p + 8 > length || in.Read(p, header, 8) < 8) return Fail(error, "cut short");
    const uint32_t size = U32(header + 4);
    const int64_t remaining = length - (p + 8);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (size >= 16 && remaining >= 16) {
        uint8_t body[40];
        const bool extensible_fits = size >= 40 && remaining >= 40;
        const size_t want = extensible_fits ? 40 : 16;
        if (in.Read(p + 8, body, want) < want) return Fail(error, "cut short");
        fmt.code = U16(body + 0);
        fmt.channels = U16(body + 2);
        fmt.rate = U32(body + 4);
        fmt.bits = U16(body + 14);
        if (fmt.code == 0xFFFE && extensible_fits) fmt.code = U16(body + 24);
      }
    } else if (std::memcmp(header, "data", 4) == 0) {
      data_start = p + 8;
      data_length = std::min<int64_t>(size, remaining);
      // 0xFFFFFFFF is what a writer that streams leaves for "until the end
      // of the file": no length it promised.
      data_declared = size == 0xFFFFFFFFu ? data_length : static_cast<int64_t>(size);
      break;
    }
    p += 8 + static_cast<int64_t>(size) + (size & 1u);
  }

  // No usable format before the data (none, one too short, or no channels).
  if (fmt.channels == 0) return Fail(error, "damaged header");
  if (fmt.rate < kMinRate || fmt.rate > kMaxRate) return Fail(error, "unsupported sample rate");
  Encoding encoding;
  if (!EncodingOf(fmt, &encoding)) return Fail(error, "unsupported WAV format");

  const int64_t sample_bytes = fmt.bits / 8;
  const int64_t frame_bytes = static_cast<int64_t>(fmt.channels) * sample_bytes;
  const int64_t max_frames = static_cast<int64_t>(static_cast<float>(fmt.rate) * kMaxSeconds);
  const int64_t frames = std::min(max_frames, data_length / frame_bytes);
  if (frames < 1) return Fail(error, "empty WAV");
  if (frames * 2 * static_cast<int64_t>(sizeof(float)) > kMaxSampleBytes) return Fail(error, "over 64 MB");

  // The size limits above come before any frame is read; a check reads the
  // frames a decode would and keeps none.
  const bool decode = sample_out != nullptr;
  std::shared_ptr<SampleData> sample;
  if (decode) {
    sample = std::make_shared<SampleData>();
    sample->rate = static_cast<float>(fmt.rate);
    sample->stereo = fmt.channels >= 2;
    sample->left.resize(static_cast<size_t>(frames));
    if (sample->stereo) sample->right.resize(static_cast<size_t>(frames));
  }

  // Decode in pieces of whole frames.
  const int64_t piece_frames = std::max<int64_t>(1, static_cast<int64_t>(kWindowBytes) / frame_bytes);
  std::vector<uint8_t> piece(static_cast<size_t>(piece_frames * frame_bytes));
  int64_t decoded = 0;
  while (decoded < frames) {
    const int64_t want = std::min(piece_frames, frames - decoded);
    const size_t bytes = in.Read(data_start + decoded * frame_bytes, piece.data(),
                                 static_cast<size_t>(want * frame_bytes));
    // A file that shrank while being read gives the whole frames that came.
    const int64_t whole = static_cast<int64_t>(bytes) / frame_bytes;
    for (int64_t k = 0; decode && k < whole; ++k) {
      const uint8_t* f = piece.data() + k * frame_bytes;
      sample->left[static_cast<size_t>(decoded + k)] = Decode(encoding, f);
      if (sample->stereo) {
        sample->right[static_cast<size_t>(decoded + k)] = Decode(encoding, f + sample_bytes);
      }
    }
    decoded += whole;
    if (whole < want) break;
  }
  if (decoded < 1) return Fail(error, "empty WAV");
  if (!decode) return true;
  sample->frames = static_cast<int>(decoded);
  // Fewer frames than the header promised (and than would have been kept):
  // the file was cut short, in a copy or by a take the card could not hold.
  sample->cut_short = decoded < std::min(max_frames, data_declared / frame_bytes);
  sample->left.resize(static_cast<size_t>(decoded));
  if (sample->stereo) {
    sample->right.resize(static_cast<size_t>(decoded));
  } else {
    sample->right = sample->left;
  }
  BuildOverview(*sample);
  sample->name = SampleNameFromPath(path);
  *sample_out = std::move(sample);
  return true;
}

}  // namespace

std::shared_ptr<SampleData> LoadWav(const std::string& path, std::string* error, WavRead* read) {
  std::shared_ptr<SampleData> sample;
  if (!ReadWav(path, error, read, &sample)) return nullptr;
  return sample;
}

bool HashWav(const std::string& path, WavRead* read) { return ReadWav(path, nullptr, read, nullptr); }

}  // namespace fent

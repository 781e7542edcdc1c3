#include "core/io/WavWriter.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/io/FileCalls.h"
#include "core/io/FileUtil.h"

namespace fent {
namespace {

constexpr uint32_t kHeaderBytes = 44;

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The stream's own calls: its writes go through the file-call seam, like
// every other change this program makes to a card, so that a refused write
// is met the same way whether stdio or the writer made it. The cookie is
// the descriptor.
int CookieFd(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

ssize_t StreamWrite(void* cookie, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = filecalls::Write(CookieFd(cookie), data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0) errno = EIO;
      break;
    }
  }
  // Fewer bytes than asked marks the stream failed; errno says why.
  return static_cast<ssize_t>(done);
}

int StreamSeek(void* cookie, off64_t* offset, int whence) {
  const off64_t at = ::lseek64(CookieFd(cookie), *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int StreamClose(void* cookie) { return ::close(CookieFd(cookie)); }

std::FILE* OpenStream(int fd) {
  const cookie_io_functions_t calls = {nullptr, StreamWrite, StreamSeek, StreamClose};
  return ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "w", calls);
}

// x held to -1..1 (NaN as 0), scaled and rounded to nearest, halves to even.
int32_t Quantize(float x, double full_scale) {
  if (!(x == x)) return 0;
  const double c = x < -1.0f ? -1.0 : (x > 1.0f ? 1.0 : static_cast<double>(x));
  return static_cast<int32_t>(std::nearbyint(c * full_scale));
}

}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path, int channels, int bits, int rate) {
  Close();
  error_ = 0;
  at_limit_ = false;
  if (channels < 1 || channels > 65535 || rate < 1) {
    error_ = EINVAL;
    return false;
  }
  // Only a regular file at the path itself: a link planted under the next
  // take's name must not send the take outside the folder, and a FIFO or a
  // device must neither hold the writer up nor receive it.
  const int fd = filecalls::Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    error_ = EEXIST;  // something that is not a file stands at the name
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  errno = 0;
  std::FILE* f = OpenStream(fd);
  if (f == nullptr) {
    error_ = errno != 0 ? errno : ENOMEM;
    ::close(fd);
    return false;
  }
  file_ = f;
  fd_ = fd;
  flushed_bytes_.store(0, std::memory_order_relaxed);
  handoff_error_.store(0, std::memory_order_relaxed);
  confirmed_bytes_.store(0, std::memory_order_relaxed);
  sync_refused_.store(false, std::memory_order_relaxed);
  header_bytes_ = 0;
  channels_ = channels;
  // The header must name the depth the samples are actually written at.
  bits_ = bits == 16 ? 16 : 24;
  rate_ = rate;
  data_bytes_ = 0;
  offered_bytes_ = 0;
  failed_ = false;
  outcome_ = Outcome::kNone;
  path_ = path;
  if (!WriteHeader()) {
    // Remove the stub only when it is an ordinary file: the path may name a
    // device or something else that is not ours to delete.
    struct stat st {};
    const bool regular = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(file_);
    file_ = nullptr;
    fd_ = -1;
    if (regular) filecalls::Unlink(path.c_str());
    return false;
  }
  return true;
}

bool WavWriter::Write(const float* interleaved, int frames) {
  if (file_ != nullptr) TakeHandOffError();
  if (file_ == nullptr || interleaved == nullptr || frames <= 0) return !failed_;
  const size_t bytes_per_sample = static_cast<size_t>(bits_ / 8);
  const size_t frame_bytes = bytes_per_sample * static_cast<size_t>(channels_);
  // Once a write has failed nothing more goes out: a later write that finds
  // room again would put a gap into the middle of the take. The frames are
  // lost, and counted as such.
  if (failed_) {
    offered_bytes_ += static_cast<uint64_t>(frames) * frame_bytes;
    return false;
  }
  const uint64_t room = data_bytes_ < data_limit_ ? (data_limit_ - data_bytes_) / frame_bytes : 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(room, static_cast<uint64_t>(frames)));
  // A longer take would wrap both size fields and leave a file no reader can
  // trust: what does not fit is left out, and the owner told.
  if (n < static_cast<size_t>(frames)) at_limit_ = true;
  if (n == 0) return !failed_;
  const size_t samples = n * static_cast<size_t>(channels_);
  buffer_.resize(samples * bytes_per_sample);
  uint8_t* out = buffer_.data();
  if (bits_ == 16) {
    for (size_t i = 0; i < samples; ++i, out += 2) {
      PutU16(out, static_cast<uint32_t>(Quantize(interleaved[i], 32767.0)));
    }
  } else {
    for (size_t i = 0; i < samples; ++i, out += 3) {
      const uint32_t y = static_cast<uint32_t>(Quantize(interleaved[i], 8388607.0));
      out[0] = static_cast<uint8_t>(y);
      out[1] = static_cast<uint8_t>(y >> 8);
      out[2] = static_cast<uint8_t>(y >> 16);
    }
  }
  // Only what reached the file is counted, so the final header never claims
  // data that a full disk refused.
  offered_bytes_ += buffer_.size();
  errno = 0;
  const size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
  data_bytes_ += static_cast<uint32_t>(written);
  if (written != buffer_.size()) Fail(errno ? errno : EIO);
  return !failed_;
}

bool WavWriter::FlushForHandOff() {
  if (file_ == nullptr) return !failed_;
  TakeHandOffError();
  if (failed_) return false;
  errno = 0;
  if (std::fflush(file_) != 0) {
    Fail(errno ? errno : EIO);
    return false;
  }
  // Every byte counted is on the descriptor now, and only whole frames are
  // ever counted.
  flushed_bytes_.store(data_bytes_, std::memory_order_release);
  return true;
}

void WavWriter::StartHandOff() {
  if (fd_ < 0 || handoff_error() != 0) return;
  // Only starts the write-out of every file of a take at once, so that the
  // fdatasyncs after it find their data on the way; where the file system
  // cannot, they do it all.
  filecalls::SyncFileRange(fd_, 0, 0);
}

bool WavWriter::HandOff() {
  if (fd_ < 0 || handoff_error() != 0) return false;
  const uint32_t data = flushed_bytes_.load(std::memory_order_acquire);
  const auto fail = [this] {
    int none = 0;
    handoff_error_.compare_exchange_strong(none, errno != 0 ? errno : EIO, std::memory_order_release);
    return false;
  };
  // First the data, then the header that names it: a header never claims
  // bytes a power cut could still take away.
  errno = 0;
  if (!NoteSync(filecalls::Fdatasync(fd_) == 0, data)) return fail();
  if (data == header_bytes_) return true;
  uint8_t h[kHeaderBytes];
  FillHeader(h, data);
  errno = 0;
  if (filecalls::Pwrite(fd_, h, kHeaderBytes, 0) != static_cast<ssize_t>(kHeaderBytes)) return fail();
  header_bytes_ = data;
  return true;
}

void WavWriter::TakeHandOffError() {
  const int error = handoff_error();
  if (error != 0 && !failed_) Fail(error);
}

bool WavWriter::Close(FolderSync folder) {
  if (file_ == nullptr) return false;
  TakeHandOffError();
  bool good = !failed_;
  // A take is on the card only once its data and final header are: until
  // they are synced they may sit in memory for half a minute, and a power
  // cut then leaves an empty file or none. The data is made durable first
  // and only then the header that names it, as in every hand-off: one sync
  // of both may put the header's block on the card before the data's, and
  // a cut between leaves a header naming audio that is not there.
  errno = 0;
  if (good && (std::fflush(file_) != 0 || std::ferror(file_) != 0)) Fail(errno ? errno : EIO);
  errno = 0;
  if (!failed_ && !NoteSync(filecalls::Fdatasync(fd_) == 0, data_bytes_)) Fail(errno ? errno : EIO);
  good = !failed_ && WriteSyncedHeader(data_bytes_) == Synced::kConfirmed;
  if (good) {
    outcome_ = Outcome::kSaved;
  } else {
    failed_ = true;
    Salvage();
  }
  errno = 0;
  if (std::fclose(file_) != 0) {
    // After the fsync every byte stood on the card: the file is whole, the
    // card only did not confirm the close.
    if (good) MarkNotConfirmed(errno ? errno : EIO);
    good = false;
  }
  file_ = nullptr;
  fd_ = -1;
  // And its name in the folder: without that a cut can take the new file
  // away whole, or bring a removed one back. The file itself stays as it
  // is; only the card did not confirm it.
  const bool claims_card = outcome_ == Outcome::kSaved || outcome_ == Outcome::kCutShort ||
                           outcome_ == Outcome::kRemoved;
  int folder_error = 0;
  if (claims_card && folder == FolderSync::kNow && !SyncFolderOf(path_, &folder_error)) {
    MarkNotConfirmed(folder_error != 0 ? folder_error : EIO);
    good = false;
  }
  if (!good) failed_ = true;
  return good;
}

void WavWriter::MarkNotConfirmed(int error) {
  Fail(error != 0 ? error : EIO);
  switch (outcome_) {
    case Outcome::kSaved:
    case Outcome::kCutShort: outcome_ = Outcome::kNotConfirmed; break;
    case Outcome::kRemoved: outcome_ = Outcome::kRemovalNotConfirmed; break;
    default: break;
  }
}

void WavWriter::Fail(int error) {
  if (error_ == 0) error_ = error;
  failed_ = true;
}

WavWriter::Synced WavWriter::WriteSyncedHeader(uint32_t data) {
  uint8_t h[kHeaderBytes];
  FillHeader(h, data);
  errno = 0;
  if (filecalls::Pwrite(fd_, h, kHeaderBytes, 0) != static_cast<ssize_t>(kHeaderBytes)) {
    Fail(errno != 0 ? errno : EIO);
    return Synced::kNotWritten;
  }
  errno = 0;
  if (!NoteSync(filecalls::Fsync(fd_) == 0, data)) {
    Fail(errno != 0 ? errno : EIO);
    return Synced::kNotConfirmed;
  }
  return Synced::kConfirmed;
}

bool WavWriter::NoteSync(bool good, uint32_t data) {
  if (!good) {
    sync_refused_.store(true, std::memory_order_relaxed);
    return false;
  }
  // The kernel reports pages it could not write back once, and a later sync
  // that returns 0 does not bring them back: after a refusal nothing more
  // counts as confirmed.
  if (!sync_refused_.load(std::memory_order_relaxed) && data > confirmed_bytes_.load(std::memory_order_relaxed)) {
    confirmed_bytes_.store(data, std::memory_order_relaxed);
  }
  return true;
}

uint64_t WavWriter::Nameable(uint64_t data) const {
  if (!sync_refused_.load(std::memory_order_relaxed)) return data;
  const uint64_t frame_bytes = static_cast<uint64_t>(bits_ / 8) * static_cast<uint64_t>(channels_);
  const uint64_t confirmed = std::min<uint64_t>(data, confirmed_bytes_.load(std::memory_order_relaxed));
  return confirmed - confirmed % frame_bytes;
}

// Cuts the open file to the header and `cut` bytes of sample data, makes
// them durable, then writes the header naming `named` of them (its blocks
// are already on the card: rewriting them needs no free space). Where a sync
// of the file was refused, the header names no more than the last good sync
// confirmed; what lies past it stays in the file, unnamed.
WavWriter::Synced WavWriter::Mend(uint64_t cut, uint64_t named) {
  errno = 0;
  if (filecalls::Ftruncate(fd_, static_cast<off_t>(kHeaderBytes + cut)) != 0) {
    Fail(errno != 0 ? errno : EIO);
    return Synced::kNotWritten;
  }
  errno = 0;
  const bool data_durable = NoteSync(filecalls::Fdatasync(fd_) == 0, static_cast<uint32_t>(cut));
  if (!data_durable) Fail(errno != 0 ? errno : EIO);
  // The header is written even where the data's sync was refused, naming
  // only what an earlier sync confirmed: the file then plays that much,
  // and the rest stays in it for whoever can use it.
  data_bytes_ = static_cast<uint32_t>(Nameable(named));
  const Synced header = WriteSyncedHeader(data_bytes_);
  return header == Synced::kConfirmed && !data_durable ? Synced::kNotConfirmed : header;
}

void WavWriter::Salvage() {
  // Bytes stdio still holds never reached the card; dropped, so the close
  // cannot append them after the header has been fixed.
  __fpurge(file_);
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Not ours to cut or remove.
    outcome_ = Outcome::kDamaged;
    std::printf("[fentrola] %s was left as it stands: it could not be examined after the failure\n", path_.c_str());
    return;
  }
  const uint64_t frame_bytes = static_cast<uint64_t>(bits_ / 8) * static_cast<uint64_t>(channels_);
  const uint64_t on_card = st.st_size > static_cast<off_t>(kHeaderBytes)
                               ? static_cast<uint64_t>(st.st_size) - kHeaderBytes
                               : 0;
  // The whole frames in the file, and of them those a header may name: all
  // of them, unless the card refused a sync of the file; then only those an
  // earlier sync confirmed.
  uint64_t cut = std::min<uint64_t>(on_card, data_bytes_);
  cut -= cut % frame_bytes;
  if (cut > 0) {
    // A file that holds frames stays, even where the card confirmed none of
    // them: a refused sync says that some pages may be lost, not that all
    // are, and the rest may be the only copy of the take.
    const uint64_t named = Nameable(cut);
    const Synced mended = Mend(cut, named);
    if (mended == Synced::kNotWritten) {
      // Every header it may hold names only confirmed frames (the last
      // hand-off's, the close's, or the open's, naming none), so it plays,
      // though perhaps not to its end.
      outcome_ = Outcome::kNotConfirmed;
      std::printf("[fentrola] %s was left as it stands: the card refused its mend; its header names only "
                  "audio the card confirmed\n", path_.c_str());
      return;
    }
    // Cut short only where frames handed to the writer are gone from the
    // file and the card confirmed the header naming what is left; frames
    // it holds past its header are not lost, only not confirmed.
    const bool lost = cut < offered_bytes_;
    outcome_ = mended == Synced::kConfirmed && named > 0 && lost ? Outcome::kCutShort : Outcome::kNotConfirmed;
    return;
  }
  // Not a whole frame reached the file: nothing worth keeping.
  data_bytes_ = 0;
  errno = 0;
  if (filecalls::Unlink(path_.c_str()) == 0 || errno == ENOENT) {
    outcome_ = Outcome::kRemoved;
    return;
  }
  const int unlink_error = errno != 0 ? errno : EIO;
  // It stays, then at least as an empty take that says so.
  const Synced emptied = Mend(0, 0);
  if (emptied != Synced::kNotWritten) {
    outcome_ = emptied == Synced::kConfirmed && offered_bytes_ > 0 ? Outcome::kCutShort : Outcome::kNotConfirmed;
    return;
  }
  outcome_ = Outcome::kDamaged;
  std::printf("[fentrola] %s could be neither mended nor removed (%s): its header may not match its data\n",
              path_.c_str(), std::strerror(unlink_error));
}

void WavWriter::FillHeader(uint8_t* h, uint32_t data) const {
  const uint32_t bytes_per_sample = static_cast<uint32_t>(bits_ / 8);
  const uint32_t channels = static_cast<uint32_t>(channels_);
  std::memcpy(h + 0, "RIFF", 4);
  PutU32(h + 4, data + 36);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  PutU32(h + 16, 16);
  PutU16(h + 20, 1);
  PutU16(h + 22, channels);
  PutU32(h + 24, static_cast<uint32_t>(rate_));
  PutU32(h + 28, static_cast<uint32_t>(rate_) * channels * bytes_per_sample);
  PutU16(h + 32, channels * bytes_per_sample);
  PutU16(h + 34, static_cast<uint32_t>(bits_));
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, data);
}

bool WavWriter::WriteHeader() {
  if (file_ == nullptr) return false;
  uint8_t h[kHeaderBytes];
  FillHeader(h, data_bytes_);
  // stdio buffers the header; a full card shows up at the flush, so the
  // header is flushed here and every step's result counts.
  errno = 0;
  bool good = std::fseek(file_, 0, SEEK_SET) == 0;
  good = good && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  good = good && std::fflush(file_) == 0;
  good = good && std::fseek(file_, 0, SEEK_END) == 0;
  if (!good) Fail(errno ? errno : EIO);
  return good;
}

}  // namespace fent

// Streams interleaved float audio into a 16- or 24-bit PCM WAV file. The
// header goes out when the file is opened and again, with the final sizes,
// when it is closed; a file that is never closed keeps sizes 36 and 0.
// Every write, seek, flush and close is checked: a full card or a vanished
// folder makes the writer fail (ok() false, Close() false) instead of
// reporting a take that is not on the card. The close fsyncs the file and
// then its folder, so a take called whole outlives a power cut; those calls,
// the open and every write stdio makes to the file go through
// core/io/FileCalls.h, where a test can fail or cut them. After a failure
// nothing more is written, and the close leaves a file whose header names
// exactly the whole frames that reached the card, or no file at all, or,
// where the card refused both, a file it could not mend (outcome() says
// which, and whether frames were lost).
// A WAV's data size is a 32-bit field: at the data limit the writer takes no
// more frames and says so (at_limit()), so a long take is never cut silently.
//
// Threads: one writer is used by one thread at a time (the mix recorder's
// writer thread while it records, the interface thread for sampler takes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fent {

class WavWriter {
 public:
  // The most data bytes a WAV file can hold: its RIFF size field (data + 36)
  // is 32 bits. Eight bytes fewer keep the whole file, header included,
  // within the 4 GiB - 1 a FAT32 card allows a file, so the card never
  // refuses the last block first. About 4.14 hours of 24-bit stereo.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 44;

  // What a closed file is on the card.
  enum class Outcome {
    kNone,          // no file closed since the last Open
    kSaved,         // whole, and the card confirmed it (file and folder fsynced)
    kNotConfirmed,  // every frame written and a header to match, but a sync failed
    kCutShort,      // frames were lost; the header names the whole frames that stand
    kRemoved,       // nothing worth keeping reached the card, and the file is gone
    kDamaged,       // could be neither mended nor removed: its header may not match
  };

  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Finishes an open file first, then creates path (or empties the regular
  // file there). False (and no file) when it cannot be created, when a link,
  // FIFO, device or folder stands at path (left as it is), or the format
  // makes no sense (channels or rate below 1). bits 16 writes 16-bit samples; any other value writes 24-bit ones.
  // error() then holds the errno of the step that failed.
  bool Open(const std::string& path, int channels, int bits, int rate);
  // Appends frames * channels samples, each clamped to -1..1 (NaN as 0).
  // Nothing happens without an open file. False once any write has failed.
  // Frames past the data limit are left out and at_limit() is set; that is
  // no failure (the file stays whole up to the limit).
  bool Write(const float* interleaved, int frames);
  // Writes the final header, fsyncs the file, closes it and fsyncs its
  // folder. True when the whole file, header included, is on the card and
  // its name with it; false when anything failed on the way or no file was
  // open (error() says what, outcome() what is left). After a failure before
  // the file's own fsync went through, the file is cut to the whole frames
  // that reached the card and its header rewritten to match, or, when none
  // did or the header cannot be fixed, removed; where the card allows
  // neither, it is left as it stands and named in a log line. After a
  // failed fsync of the folder alone it stands whole.
  bool Close();
  // A sync the owner made for this closed file (its folder's) failed: a
  // file the close called saved is whole but not confirmed, and the writer
  // has failed with error.
  void MarkNotConfirmed(int error);
  // Hands what was written so far to the card without waiting for it (a
  // hint, not a sync: nothing is called saved on it), so that the fsync in
  // Close finds little left to write and a long take's stop stays quick.
  // False once the writer has failed; a flush the card refuses fails it as
  // a failed Write does.
  bool StartWriteback();
  // The 44-byte header at offset 0, then back to the end of the file.
  bool WriteHeader();

  // The data limit of the files opened from now on, in bytes (held to
  // kMaxDataBytes). Tests hand a small one to reach it in a moment.
  void set_data_limit(uint64_t bytes) { data_limit_ = bytes < kMaxDataBytes ? bytes : kMaxDataBytes; }
  // Since Open: frames were left out because the data reached the limit.
  bool at_limit() const { return at_limit_; }
  // The errno of the first step that failed since Open (0: none), for the
  // words a user is told (WriteFailureWords).
  int error() const { return error_; }

  bool is_open() const { return file_ != nullptr; }
  // No write has failed since Open.
  bool ok() const { return !failed_; }
  int channels() const { return channels_; }
  int bits() const { return bits_; }
  int rate() const { return rate_; }
  uint32_t data_bytes() const { return data_bytes_; }
  // What the last Close left on the card.
  Outcome outcome() const { return outcome_; }
  // After Close: the file stands and its header matches its data (always
  // after a good close; after a failed one, when some whole frames could be
  // kept). False once a failed close removed the file or could not mend it.
  bool kept() const {
    return outcome_ == Outcome::kSaved || outcome_ == Outcome::kNotConfirmed || outcome_ == Outcome::kCutShort;
  }

 private:
  // A stdio stream over fd_ whose writes go through filecalls::Write.
  std::FILE* file_ = nullptr;
  int fd_ = -1;
  int channels_ = 2;
  int bits_ = 24;
  int rate_ = 48000;
  uint32_t data_bytes_ = 0;
  // Bytes of the frames handed to Write since Open (up to the data limit),
  // whether or not they reached the file: more than the card holds after a
  // failure means frames were lost.
  uint64_t offered_bytes_ = 0;
  bool failed_ = false;
  Outcome outcome_ = Outcome::kNone;
  bool at_limit_ = false;
  int error_ = 0;
  uint64_t data_limit_ = kMaxDataBytes;
  std::string path_;
  std::vector<uint8_t> buffer_;

  void FillHeader(uint8_t* h) const;
  // Marks the writer failed, keeping the first errno seen.
  void Fail(int error);
  // After a failure: what stdio still holds is dropped, the file is cut to
  // the whole frames on the card and its header fixed, or it is removed;
  // outcome_ says which.
  void Salvage();
  // The file cut to data bytes of samples under a header naming them.
  bool Mend(uint64_t data);
};

}  // namespace fent

// Streams interleaved float audio into a 16- or 24-bit PCM WAV file. The
// header goes out when the file is opened and again, with the final sizes,
// when it is closed; a file that is never closed keeps sizes 36 and 0.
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
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Finishes an open file first, then creates path. False (and no file) when
  // it cannot be created or the format makes no sense (channels or rate below
  // 1). bits 16 writes 16-bit samples; any other value writes 24-bit ones.
  bool Open(const std::string& path, int channels, int bits, int rate);
  // Appends frames * channels samples, each clamped to -1..1 (NaN as 0).
  // Nothing happens without an open file. False when the file took fewer
  // bytes than it was given (a full card) or had failed before.
  bool Write(const float* interleaved, int frames);
  // Writes the final header, flushes and closes the file. False when this
  // or any earlier write, seek, flush or the close failed, so a caller never
  // takes a cut file for a complete one; true without an open file.
  bool Close();
  // The 44-byte header at offset 0, then back to the end of the file.
  void WriteHeader();

  // A write, seek or flush has failed since Open.
  bool failed() const { return failed_; }

  bool is_open() const { return file_ != nullptr; }
  int channels() const { return channels_; }
  int bits() const { return bits_; }
  int rate() const { return rate_; }
  uint32_t data_bytes() const { return data_bytes_; }

 private:
  std::FILE* file_ = nullptr;
  int channels_ = 2;
  int bits_ = 24;
  int rate_ = 48000;
  uint32_t data_bytes_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace fent

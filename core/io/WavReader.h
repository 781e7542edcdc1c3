// Reads a WAV file into a SampleData: 8/16/24/32-bit integer PCM or 32-bit
// float, plain or extensible format, channels 1 and 2 kept, at most 60 s.
// A sample whose kept frames would take more than kMaxSampleBytes decoded is
// refused before anything is decoded: on a handheld ten of them must fit.
// The file is treated as hostile: every chunk offset and size is checked
// against the file's length, and memory is taken only for the frames kept
// (the file is read piece by piece, never whole). A file that ends inside
// its data loads the whole frames it holds, marked cut_short.
//
// Threads: any thread (the interface, or a plug-in's load_wav); it touches
// no shared state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/module/SampleData.h"

namespace fent {

// The most memory one decoded sample may take: two float channels (a mono
// file's right is a copy of its left), 8 bytes a frame, so 8,388,608 frames:
// 60 s up to 139.8 kHz, 43.6 s at 192 kHz, 21.8 s at 384 kHz.
constexpr int64_t kMaxSampleBytes = 64LL * 1024 * 1024;

// The sample, or null with the reason in *error (when error is not null),
// each naming what is wrong with the file: "can't open", "not a regular
// file", "bad size" (over 400 MiB), "empty file", "not a WAV file", "cut
// short" (it ends before its sound starts), "damaged header" (no usable
// format before the data), "unsupported sample rate", "unsupported WAV
// format", "empty WAV" (no whole frame) or "over 64 MB" (kMaxSampleBytes).
// The texts are meant to follow a prefix of the caller's. Nothing is logged;
// the file is always closed.
// What the pass read goes into *read, when given (WavRead below).
struct WavRead;
std::shared_ptr<SampleData> LoadWav(const std::string& path, std::string* error, WavRead* read = nullptr);

inline std::shared_ptr<SampleData> LoadWav(const std::string& path, std::string& error) {
  return LoadWav(path, &error);
}

// What one pass over a WAV file read: the bytes taken from the file, and an
// FNV-1a hash of the bytes the decode uses (the headers it walks and the
// frames it keeps), in the order it uses them.
struct WavRead {
  int64_t bytes_read = 0;
  uint64_t content_hash = 0;
};

// Walks the file exactly as LoadWav would, refusing what it refuses at the
// same point, and hashes the same bytes without decoding or keeping any:
// never a byte more of the file than a decode reads. False when LoadWav
// would give no sample.
bool HashWav(const std::string& path, WavRead* read);

// The name a sample takes from its path: the text after the last '/' or
// '\\', or the whole path without either.
std::string SampleNameFromPath(const std::string& path);

}  // namespace fent

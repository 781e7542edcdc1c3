// Reads a WAV file into a SampleData: 8/16/24/32-bit integer PCM or 32-bit
// float, plain or extensible format, channels 1 and 2 kept, at most 60 s.
// The file is treated as hostile: every chunk offset and size is checked
// against the file's length, and memory is taken only for the frames kept
// (the file is read piece by piece, never whole).
//
// Threads: any thread (the interface, or a plug-in's load_wav); it touches
// no shared state.
#pragma once

#include <memory>
#include <string>

#include "core/module/SampleData.h"

namespace fent {

// The sample, or null with the reason in *error (when error is not null):
// "can't open", "bad size", "not a WAV file", "unsupported WAV",
// "unsupported WAV format" or "empty WAV". The texts are meant to follow a
// prefix of the caller's. Nothing is logged; the file is always closed.
std::shared_ptr<SampleData> LoadWav(const std::string& path, std::string* error);

inline std::shared_ptr<SampleData> LoadWav(const std::string& path, std::string& error) {
  return LoadWav(path, &error);
}

// The name a sample takes from its path: the text after the last '/' or
// '\\', or the whole path without either.
std::string SampleNameFromPath(const std::string& path);

}  // namespace fent

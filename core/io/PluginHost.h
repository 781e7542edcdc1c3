// The services the host offers every plug-in through its PluginHostApi
// block: reading a WAV file into one float array, freeing that array, and
// writing a log line.
//
// Threads: any thread may call them; they share no state (each call reads
// its own file or writes one whole line).
#pragma once

#include <cstdint>

#include "core/io/PluginApi.h"

namespace fent {

// Reads path (null is taken as "") as a WAV sample. With at least one frame:
// *data gets a new array of frames x c floats, interleaved (c = 2 for a
// stereo sample, else 1), *channels gets c and *rate the whole-number rate
// (each only when its pointer is not null), and the frame count is returned.
// Otherwise *data gets null and 0 is returned. A null data pointer gets
// nothing and gives 0, so no array is made that nobody could free. The
// caller releases the array with PluginHostFree.
int32_t PluginHostLoadWav(const char* path, float** data, int32_t* channels, int32_t* rate);

// Releases an array from PluginHostLoadWav; null is ignored.
void PluginHostFree(void* buffer);

// Writes "[fentrola] plugin: <text>" as one line to standard output.
void PluginHostLog(const char* text);

}  // namespace fent

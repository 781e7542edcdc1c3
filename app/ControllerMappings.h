// Controller mappings from a file: the base directory's gamecontrollerdb.txt
// and the extra file SDL_GAMECONTROLLERCONFIG_FILE names. The file is read
// through the program's own reader (a regular file of bounded size, opened
// without blocking), and SDL is handed the bytes, so a FIFO, a folder or a
// device of that name is refused with a log line instead of stalling or
// breaking start-up.
#pragma once

#include <cstdint>
#include <string>

namespace fent {

// The largest mapping file read; the full community database is about 0.5 MB.
constexpr int64_t kMaxMappingFileBytes = 4LL * 1024 * 1024;

// Adds the mappings of the file at path to SDL's. The number SDL added, or
// -1 when the file is missing (quietly) or refused (with a log line).
int AddControllerMappingsFile(const std::string& path);

}  // namespace fent

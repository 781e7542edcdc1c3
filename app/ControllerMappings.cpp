/*
 * Reads a mapping file through the program's bounded reader and hands its bytes to SDL from
 * memory.
 */
#include "app/ControllerMappings.h"

#include <SDL.h>

#include <cstdio>

#include "core/io/FileUtil.h"

namespace fent {

int AddControllerMappingsFile(const std::string& path) {
  std::string text;
  std::string why;
  if (!ReadWholeFile(path, text, kMaxMappingFileBytes, &why)) {
    // A missing path stays quiet; only something that is present but refused gets a log line.
    if (PathOccupied(path)) std::printf("[fentrola] controller mappings %s: %s\n", path.c_str(), why.c_str());
    return -1;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  if (rw == nullptr) return -1;
  return SDL_GameControllerAddMappingsFromRW(rw, /*freerw=*/1);
}

}  // namespace fent

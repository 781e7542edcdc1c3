// Files and folders for every part of the rack: folders with their parents,
// existence tests, whole-file reads, crash-safe whole-file writes and sorted
// listings. None of them throws or logs; failures come back as the result.
// Paths are byte strings. Callers are the main thread (project slots,
// settings, plug-ins, samples, images) and the mix recorder's threads; the
// functions share no state.
#pragma once

#include <string>
#include <vector>

namespace fent {

// Makes the folder and its missing parents; true when path is a folder
// afterwards (an existing folder is no failure, an existing file is).
bool CreateDirectories(const std::string& path);

// True when anything exists at path (links followed; a dangling link and an
// empty path count as nothing).
bool FileExists(const std::string& path);

// The whole file into out. False when it cannot be opened or a read fails;
// out is then left as it was.
bool ReadWholeFile(const std::string& path, std::string& out);

// Writes content to path + ".tmp", flushes and fsyncs it, renames it over
// path and fsyncs the folder. True when the content stands complete under
// path. On any failure the file at path is untouched and the temporary file
// is removed; there is no remove-and-retry.
bool WriteFileAtomic(const std::string& path, const std::string& content);

// Names (no folder part) of the regular files in folder (links followed)
// ending in extension byte for byte (an empty extension keeps all), sorted
// by plain byte order. A folder that cannot be read gives what was gathered.
std::vector<std::string> ListFilesWithExtension(const std::string& folder,
                                                const std::string& extension);

}  // namespace fent

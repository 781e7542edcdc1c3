// Files and folders for every part of the rack: folders with their parents,
// existence tests, whole-file reads, crash-safe whole-file writes, moving a
// file aside without replacing anything, and sorted listings. None of them
// throws or logs; failures come back as the result. Paths are byte strings.
// Callers are the main thread (project slots, settings, plug-ins, samples,
// images) and the mix recorder's threads; the functions share no state. Their
// system calls go through core/io/FileCalls.h, where a test can make them
// fail or cut them off.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fent {

// The largest text file (project, settings) the readers accept. A project
// with every step, lock and route filled is about 7 MB.
constexpr int64_t kMaxTextFileBytes = 16LL * 1024 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for reading only when it is a regular file (links followed) of
// at most max_bytes bytes. A FIFO, device, socket or folder is refused
// without ever being read, and the open itself never blocks (a FIFO with no
// writer cannot stall start-up). On success *size (when given) holds the
// file's size and the stream stands at its start; on failure the result is
// null and *why (when given) is "can't open", "not a regular file" or
// "too large". The refusal texts follow a prefix of the caller's.
UniqueFile OpenRegularFile(const std::string& path, int64_t max_bytes, int64_t* size,
                           std::string* why);

// Makes the folder and its missing parents; true when path is a folder
// afterwards (an existing folder is no failure, an existing file is). Each
// folder it makes is made durable in its parent (SyncFolderOf) before the
// next step, so that nothing later saved in it can vanish with its name in
// a power cut; where that sync fails, the folders it made are removed again
// and the call fails. On failure *error (when given) holds the errno of the
// step that failed (a read-only card: EROFS; a parent that may not be
// written: EACCES), which is what a user must be told: a write into the
// missing folder afterwards could only name the ENOENT that follows from it.
bool CreateDirectories(const std::string& path, int* error = nullptr);

// Fsyncs the folder itself, so that the names created, renamed or removed
// in it outlive a power cut. True when done, and also where the file system
// offers no such call (EINVAL, ENOTSUP, ENOSYS: there is nothing more to
// do); otherwise false with the errno in *error (when given): the folder
// could not be opened, or the sync failed (EIO; EROFS from a file system
// that has turned itself read-only after an error). A caller treats a
// false as a failed save.
bool SyncFolder(const std::string& folder, int* error = nullptr);

// SyncFolder for the folder that holds path ("." for a bare name).
bool SyncFolderOf(const std::string& path, int* error = nullptr);

// True when anything exists at path (links followed; a dangling link and an
// empty path count as nothing).
bool FileExists(const std::string& path);

// True when a directory entry stands at path, whatever it is or points to (a
// dangling or looping link counts): the test for "a file is there that could
// not be read" as against "there is no file".
bool PathOccupied(const std::string& path);

// True only when no directory entry surely stands at path: nothing is
// there, or a path part is missing or not a folder. Where the entry cannot be
// looked at (a folder on the way may not be searched) it is not called
// absent, unless its folder can still be listed and holds no such name: the
// test for "empty" that must never invite a save over a file that is only
// out of reach for now. (PathOccupied answers the other way round where a
// name is wanted free: there such an entry counts as nothing.)
bool PathAbsent(const std::string& path);

// Renames what stands at path to the first free name of path + ".bad",
// path + ".bad2" ... path + ".bad99" without replacing anything, so that a
// file the program could not load is kept when the program writes a new one
// in its place. True with the new path in *kept_as (when given); false when
// nothing stands at path or no rename worked. The folder is fsynced after,
// best effort: a cut that undoes the move leaves the file where it stood.
bool MoveAside(const std::string& path, std::string* kept_as);

// The whole file into out, when OpenRegularFile accepts it. False when it
// is refused or a read fails (also when it grows past max_bytes while being
// read); out is then left as it was and *why (when given) says why:
// OpenRegularFile's texts or "read error".
bool ReadWholeFile(const std::string& path, std::string& out,
                   int64_t max_bytes = kMaxTextFileBytes, std::string* why = nullptr);

// Writes content to path + ".tmp", flushes and fsyncs it, renames it over
// path and fsyncs the folder. True when the content stands complete under
// path and outlives a power cut. The temporary file is always made new:
// whatever stands at its name (left by a crash, or planted: a link, a FIFO)
// is unlinked first, never opened or followed, and a folder there fails the
// write. On a failure *error (when given) holds the errno of the first step
// that failed (0 on success); before the rename the file at path is
// untouched and the temporary file is removed. A failed fsync of the folder
// after the rename is a failure too: the new content stands at path then,
// but a cut may still bring the old file back.
bool WriteFileAtomic(const std::string& path, const std::string& content,
                     int* error = nullptr);

// What WriteFileSettingAside came to.
struct SetAsideWrite {
  int error = 0;            // 0 when content stands under path, else an errno
  bool in_the_way = false;  // the old file could not be moved aside (EEXIST:
                            // every .bad name is taken)
  bool left_in_tmp = false;  // the final rename failed and no old file
                             // could be put back: the new content stands
                             // whole at path + ".tmp", nothing at path, the
                             // old file (if any) at kept_as
  bool not_durable = false;  // the content stands at path and the old file
                             // at kept_as, but the folder's fsync failed
                             // (error): a cut may undo the renames
  std::string kept_as;      // where the old file went ("" when none stood,
                            // or when it was put back)
};

// WriteFileAtomic for a path whose present file could not be loaded and
// must be kept: the content is written complete under the temporary name
// first and the folder fsynced, so that name is durable, then what stands at
// path is moved aside (MoveAside), then the temporary file is renamed into
// place and the folder fsynced again. On a failure the old file goes back
// to where it was and no temporary file is left: a card too full for the
// new file never leaves the old one only under a .bad name. Only where the
// old file cannot be put back either, or none stood, is the new one left
// whole under the temporary name (left_in_tmp), never removed: then it is
// the only whole copy of the newest content.
SetAsideWrite WriteFileSettingAside(const std::string& path, const std::string& content);

// Renames from to to, never replacing what stands at to, and fsyncs the
// folder so the new name outlives a power cut. False, with *error (when
// given) set to errno (EEXIST where to is taken), when it did not happen.
// True when it did; where the folder's fsync failed *error then holds its
// errno (the name stands, but a cut may undo it until a later sync of the
// folder succeeds).
bool PutInPlace(const std::string& from, const std::string& to, int* error = nullptr);

// Removes the entry at path (a link itself, never what it points to) and
// fsyncs its folder, so that the removal outlives a power cut. True when
// nothing stands at path afterwards and the folder's fsync succeeded (or
// there was nothing to remove); else *error (when given) holds errno.
bool RemoveDurably(const std::string& path, int* error = nullptr);

// What a user is told when a write failed with errno error: "CARD FULL" (no
// space, over quota), "CARD READ-ONLY", "FOLDER NOT WRITABLE" (permission),
// "FOLDER MISSING OR BLOCKED" (a file, folder or link stands where a path
// part or the file should be) or "WRITE ERROR" for anything else.
const char* WriteFailureWords(int error);

// Names (no folder part) of the regular files in folder (links followed)
// ending in extension byte for byte (an empty extension keeps all), sorted
// by plain byte order. A folder that cannot be read gives what was gathered.
std::vector<std::string> ListFilesWithExtension(const std::string& folder,
                                                const std::string& extension);

}  // namespace fent

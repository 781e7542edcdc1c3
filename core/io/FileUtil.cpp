#include "core/io/FileUtil.h"

#include "core/io/FileCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fent {
namespace fs = std::filesystem;

namespace {

// The errors of a folder's fsync that mean the file system offers no such
// call there (nothing more can be done to make the names durable), as
// against a failure to write them.
bool NoSuchSync(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Creates path new, for writing only. O_EXCL with O_NOFOLLOW never opens
// anything that was already there, so a link cannot send the write outside
// the folder and a FIFO cannot hold it up. A leftover at the name is unlinked
// (the entry itself, never what it points to) and the create tried once more.
int CreateNewFile(const std::string& path) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = filecalls::Open(path.c_str(), flags, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;  // a folder stands at the name: the caller says so
    return -1;
  }
  if (filecalls::Unlink(path.c_str()) != 0) return -1;
  return filecalls::Open(path.c_str(), flags, 0666);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = filecalls::Write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// rename(2) that never replaces: RENAME_NOREPLACE where the file system
// knows it, else a check just before a plain rename.
bool RenameNoReplace(const std::string& from, const std::string& to, bool* taken) {
  *taken = false;
  if (filecalls::RenameNoReplace(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EEXIST) {
    *taken = true;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (PathOccupied(to)) {
    *taken = true;
    return false;
  }
  return filecalls::Rename(from.c_str(), to.c_str()) == 0;
}

// The first half of WriteFileAtomic: content complete and fsynced under
// path + ".tmp", made new. 0 on success, else the errno of the first step
// that failed, with nothing left at the temporary name.
int WriteTemporaryFile(const std::string& path, const std::string& content) {
  if (path.empty()) return ENOENT;
  const std::string tmp = path + ".tmp";
  const int fd = CreateNewFile(tmp);
  if (fd < 0) return errno ? errno : EIO;
  int first_error = 0;
  bool ok = WriteAll(fd, content.data(), content.size());
  if (!ok) first_error = errno ? errno : EIO;
  if (filecalls::Fsync(fd) != 0) {
    if (ok) first_error = errno;
    ok = false;
  }
  if (filecalls::Close(fd) != 0) {
    if (ok) first_error = errno;
    ok = false;
  }
  if (!ok) {
    filecalls::Unlink(tmp.c_str());
    return first_error ? first_error : EIO;
  }
  return 0;
}

}  // namespace

bool PathOccupied(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool PathAbsent(const std::string& path) {
  struct stat st;
  if (path.empty()) return true;
  if (::lstat(path.c_str(), &st) == 0) return false;
  if (errno == ENOENT || errno == ENOTDIR) return true;
  if (errno != EACCES) return false;
  // A folder that may be read but not searched still lists its names.
  const fs::path whole(path);
  fs::path parent = whole.parent_path();
  if (parent.empty()) parent = ".";
  const std::string name = whole.filename().string();
  DIR* folder = ::opendir(parent.c_str());
  if (folder == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(folder)) {
    if (name == entry->d_name) {
      found = true;
      break;
    }
  }
  ::closedir(folder);
  return !found;
}

bool MoveAside(const std::string& path, std::string* kept_as) {
  if (!PathOccupied(path)) return false;
  for (int n = 1; n <= 99; ++n) {
    const std::string to = path + ".bad" + (n == 1 ? std::string() : std::to_string(n));
    bool taken = false;
    if (RenameNoReplace(path, to, &taken)) {
      if (kept_as != nullptr) *kept_as = to;
      // Best effort: a rename aside that a cut undoes leaves the file where
      // it stood, and a writer that relies on the new name syncs the same
      // folder after it and says when that fails.
      SyncFolderOf(path);
      return true;
    }
    if (!taken) return false;
  }
  errno = EEXIST;
  return false;
}

bool CreateDirectories(const std::string& path, int* error) {
  if (error != nullptr) *error = 0;
  if (path.empty()) {
    if (error != nullptr) *error = ENOENT;
    return false;
  }
  const auto is_folder = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  if (is_folder(path)) return true;
  // Each missing folder from the top down, each made durable in its parent
  // before the next goes in it: a folder whose name a power cut could take
  // away would take everything saved in it along. A name that stands
  // already is passed over here; if it is no folder, the next level (or the
  // last check) says so.
  int first_error = 0;
  bool unsynced = false;
  std::vector<std::string> made;
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (!part.empty() && part.back() != '/' && !is_folder(part)) {
      if (filecalls::Mkdir(part.c_str(), 0777) == 0) {
        made.push_back(part);
        if (!SyncFolderOf(part, &first_error)) {
          unsynced = true;
          break;
        }
      } else if (errno != EEXIST) {
        first_error = errno;
        break;
      }
    }
    if (end == std::string::npos) break;
  }
  if (first_error == 0 && is_folder(path)) return true;
  // A folder made whose name may not last is taken away again, so that a
  // later call makes it anew and syncs it then.
  if (unsynced) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) filecalls::Rmdir(it->c_str());
  }
  // Something not a folder in the way is a folder blocked.
  if (error != nullptr) *error = first_error != 0 ? first_error : ENOTDIR;
  return false;
}

bool SyncFolder(const std::string& folder, int* error) {
  if (error != nullptr) *error = 0;
  const int fd = filecalls::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = errno != 0 ? errno : EIO;
    return false;
  }
  bool done = true;
  if (filecalls::Fsync(fd) != 0 && !NoSuchSync(errno)) {
    if (error != nullptr) *error = errno != 0 ? errno : EIO;
    done = false;
  }
  // The fsync has said what the card holds; a close of a folder read
  // adds nothing to that.
  filecalls::Close(fd);
  return done;
}

bool SyncFolderOf(const std::string& path, int* error) {
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) parent = ".";
  return SyncFolder(parent.string(), error);
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  return status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
}

UniqueFile OpenRegularFile(const std::string& path, int64_t max_bytes, int64_t* size,
                           std::string* why) {
  auto refuse = [why](const char* text) {
    if (why != nullptr) *why = text;
    return UniqueFile();
  };
  // The type is asked before the open, so a device is never even opened;
  // asked again on the open descriptor, so a swap in between is caught.
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return refuse("can't open");
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  const int fd = filecalls::Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse("can't open");
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("not a regular file");
  }
  if (st.st_size > max_bytes) {
    ::close(fd);
    return refuse("too large");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    ::close(fd);
    return refuse("can't open");
  }
  if (size != nullptr) *size = static_cast<int64_t>(st.st_size);
  return UniqueFile(f);
}

bool ReadWholeFile(const std::string& path, std::string& out, int64_t max_bytes, std::string* why) {
  int64_t size = 0;
  UniqueFile f = OpenRegularFile(path, max_bytes, &size, why);
  if (!f) return false;
  std::string data;
  data.reserve(static_cast<size_t>(size));
  char chunk[8192];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
    // A file that grows while it is read is held to the same limit.
    if (static_cast<int64_t>(data.size() + got) > max_bytes) {
      if (why != nullptr) *why = "too large";
      return false;
    }
    data.append(chunk, got);
  }
  if (std::ferror(f.get()) != 0) {
    if (why != nullptr) *why = "read error";
    return false;
  }
  out.swap(data);
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& content, int* error) {
  if (error) *error = 0;
  const int first_error = WriteTemporaryFile(path, content);
  if (first_error != 0) {
    if (error) *error = first_error;
    return false;
  }
  // rename(2) replaces path atomically: a reader sees the old file or the new
  // one, never a mixture, and a failure leaves the old file as it was.
  const std::string tmp = path + ".tmp";
  if (filecalls::Rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = errno ? errno : EIO;
    filecalls::Unlink(tmp.c_str());
    return false;
  }
  // Until its folder is synced the new name may not outlive a power cut:
  // the write is done only then.
  int sync_error = 0;
  if (!SyncFolderOf(path, &sync_error)) {
    if (error) *error = sync_error;
    return false;
  }
  return true;
}

SetAsideWrite WriteFileSettingAside(const std::string& path, const std::string& content) {
  SetAsideWrite result;
  result.error = WriteTemporaryFile(path, content);
  if (result.error != 0) return result;
  const std::string tmp = path + ".tmp";
  const bool stood = PathOccupied(path);
  if (stood) {
    // The new file's name is made durable before the old file is set
    // aside: a cut that kept the move aside but not the new name would
    // leave neither under the file's name.
    int sync_error = 0;
    if (!SyncFolderOf(tmp, &sync_error)) {
      result.error = sync_error;
      filecalls::Unlink(tmp.c_str());
      return result;
    }
    errno = 0;
    if (!MoveAside(path, &result.kept_as)) {
      result.error = errno != 0 ? errno : EEXIST;
      result.in_the_way = true;
      filecalls::Unlink(tmp.c_str());
      return result;
    }
  }
  if (filecalls::Rename(tmp.c_str(), path.c_str()) != 0) {
    result.error = errno ? errno : EIO;
    // The old file goes back to its own name first; only once it stands
    // there is the new one dropped. Where it cannot go back, or none stood,
    // the new file stays whole under the temporary name, where the next
    // start finds it (nothing stands at path), and the old one stays aside.
    if (!stood || !PutInPlace(result.kept_as, path)) {
      result.left_in_tmp = true;
      return result;
    }
    filecalls::Unlink(tmp.c_str());
    result.kept_as.clear();
    return result;
  }
  int sync_error = 0;
  if (!SyncFolderOf(path, &sync_error)) {
    result.error = sync_error;
    result.not_durable = true;
  }
  return result;
}

bool PutInPlace(const std::string& from, const std::string& to, int* error) {
  if (error) *error = 0;
  bool taken = false;
  if (!RenameNoReplace(from, to, &taken)) {
    if (error) *error = taken ? EEXIST : (errno ? errno : EIO);
    return false;
  }
  int sync_error = 0;
  if (!SyncFolderOf(to, &sync_error) && error) *error = sync_error;
  return true;
}

bool RemoveDurably(const std::string& path, int* error) {
  if (error) *error = 0;
  if (!PathOccupied(path)) return true;
  if (filecalls::Unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return true;
    if (error) *error = errno;
    return false;
  }
  return SyncFolderOf(path, error);
}

const char* WriteFailureWords(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "CARD FULL";
    case EROFS:
      return "CARD READ-ONLY";
    case EACCES:
    case EPERM:
      return "FOLDER NOT WRITABLE";
    case EISDIR:
    case ENOTDIR:
    case ENOENT:
    case EEXIST:
    case ELOOP:
      return "FOLDER MISSING OR BLOCKED";
    default:
      return "WRITE ERROR";
  }
}

std::vector<std::string> ListFilesWithExtension(const std::string& folder,
                                                const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;  // follows links
    std::string name = it->path().filename().string();
    if (name.size() < extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
      continue;
    }
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fent

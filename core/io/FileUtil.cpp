#include "core/io/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fent {
namespace fs = std::filesystem;

namespace {

// Makes a finished rename durable; best effort (some file systems refuse to
// fsync a folder, and the content already stands complete under the path).
void SyncFolderOf(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) parent = ".";
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

bool WriteFileAtomic(const std::string& path, const std::string& content) {
  if (path.empty()) return false;
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(::fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  // rename(2) replaces path atomically: a reader sees the old file or the new
  // one, never a mixture, and a failure leaves the old file as it was.
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(tmp.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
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

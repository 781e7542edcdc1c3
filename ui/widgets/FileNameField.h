// The project keeps the names of its image and of each voice's sample in
// 64-byte fields, each written on one line of the project file. A longer
// name cannot be stored whole, and a cut name would lose the file at the
// next load (it names no file); a name holding a control character (a line
// feed is legal in a file name on the card) would break the file's line. Such
// a name is refused with a message and the field keeps its previous name.
//
// Main thread (the IMAGE page and the sampler screens when they store a
// chosen file).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace fent {

constexpr size_t kFileNameFieldSize = 64;  // 63 bytes and the terminator

// Shown when a name is refused for its length.
constexpr const char* kFileNameTooLongMessage = "FILE NAME TOO LONG (MAX 63 BYTES)";

// Whether the name fits a field whole (at most 63 bytes, no NUL inside).
bool FileNameFits(const std::string& name);

// Why a name cannot be kept, as a message: before + name + after, the name
// with its control characters shown by name (ShowMessage shortens it).
struct FileNameRefusal {
  std::string before;
  std::string name;
  std::string after;
};
// The refusal of a name that holds a control character or does not fit;
// none for a name that can be kept.
std::optional<FileNameRefusal> RefuseFileName(const std::string& name);

// Stores the name whole and returns true, or leaves the field untouched and
// returns false when RefuseFileName refuses it.
bool StoreFileName(char (&field)[kFileNameFieldSize], const std::string& name);

}  // namespace fent

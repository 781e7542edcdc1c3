// The project keeps the names of its image and of each voice's sample in
// 64-byte fields. A longer name cannot be stored whole, and a cut name would
// lose the file at the next load (it names no file), so such a name is
// refused with a message and the field keeps its previous name.
//
// Main thread (the IMAGE page and the sampler screens when they store a
// chosen file).
#pragma once

#include <cstddef>
#include <string>

namespace fent {

constexpr size_t kFileNameFieldSize = 64;  // 63 bytes and the terminator

// Shown when a name is refused.
constexpr const char* kFileNameTooLongMessage = "FILE NAME TOO LONG (MAX 63 BYTES)";

// Whether the name fits a field whole (at most 63 bytes, no NUL inside).
bool FileNameFits(const std::string& name);

// Stores the name whole and returns true, or leaves the field untouched and
// returns false when it does not fit.
bool StoreFileName(char (&field)[kFileNameFieldSize], const std::string& name);

}  // namespace fent

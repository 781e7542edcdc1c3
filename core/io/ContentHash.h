// A quick fingerprint of bytes (64-bit FNV-1a): enough to tell whether a
// file holds the content read or written before, not a defence against
// anyone crafting a collision.
//
// Any thread; plain functions of their arguments.
#pragma once

#include <cstdint>
#include <string_view>

namespace fent {

inline constexpr uint64_t kContentHashStart = 14695981039346656037ull;

// The fingerprint h taken one byte further.
constexpr uint64_t ContentHashAdd(uint64_t h, uint8_t byte) { return (h ^ byte) * 1099511628211ull; }

// The fingerprint of bytes, taken on from h.
constexpr uint64_t ContentHash(std::string_view bytes, uint64_t h = kContentHashStart) {
  for (const char c : bytes) h = ContentHashAdd(h, static_cast<uint8_t>(c));
  return h;
}

}  // namespace fent

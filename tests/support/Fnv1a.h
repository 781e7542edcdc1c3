// FNV-1a, for tests that pin a render or a file to one number or compare two
// renders through one. Words go in low byte first, so a float's hash does not
// depend on how the machine stores it.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "core/io/ContentHash.h"

namespace fent::testing {

class Fnv1a {
 public:
  // The usual 64-bit offset basis; a test whose recorded hashes were taken
  // from another start passes that one.
  static constexpr uint64_t kBasis = kContentHashStart;

  explicit constexpr Fnv1a(uint64_t basis = kBasis) : h_(basis) {}

  void Byte(uint8_t b) { h_ = ContentHashAdd(h_, b); }
  void Word(uint32_t w) {
    for (int b = 0; b < 4; ++b) Byte(static_cast<uint8_t>(w >> (8 * b)));
  }
  void Float(float x) { Word(std::bit_cast<uint32_t>(x)); }
  void Text(std::string_view text) {
    for (const char c : text) Byte(static_cast<uint8_t>(c));
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_;
};

}  // namespace fent::testing

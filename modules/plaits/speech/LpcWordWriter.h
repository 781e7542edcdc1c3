// Writes words in the coded format LpcWordBank reads: fields most
// significant bit first into bytes filled from their lowest bit. The word
// bank generator and the tests write with it; the program only reads.
#pragma once

#include <cstdint>
#include <vector>

namespace fent::plaits {

class LpcWordWriter {
 public:
  // Bits of the ten coefficient fields.
  static constexpr int kCoefficientBits[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};

  void Put(int value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (count_ % 8));
      ++count_;
    }
  }
  // One sounding frame from its codes: energy 1..14, pitch (0 = unvoiced)
  // and, unless repeated, the coefficient codes (four for an unvoiced
  // frame, ten for a voiced one).
  void Frame(int energy, bool repeat, int pitch, const int* k) {
    Put(energy, 4);
    Put(repeat ? 1 : 0, 1);
    Put(pitch, 6);
    if (repeat) return;
    for (int i = 0; i < (pitch != 0 ? 10 : 4); ++i) Put(k[i], kCoefficientBits[i]);
  }
  void Silence() { Put(0, 4); }
  // The end code; the next word starts at the next whole byte.
  void EndWord() {
    Put(15, 4);
    count_ = static_cast<int>(bytes_.size()) * 8;
  }
  // Another writer's whole words after these.
  void Append(const LpcWordWriter& other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    count_ = static_cast<int>(bytes_.size()) * 8;
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int count_ = 0;
};

}  // namespace fent::plaits

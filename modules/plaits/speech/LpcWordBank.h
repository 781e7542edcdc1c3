// Words coded in the linear-prediction bit stream, decoded into frames one
// bank at a time when a bank is first selected. The frames live in the
// plaits voice's shared working memory, so selecting the speech model
// (Reset) forgets them and the next selection decodes the bank again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/speech/LpcFrame.h"

namespace fent::plaits {

class PlaitsBufferAllocator;

struct LpcWordBankData {
  const uint8_t* data;
  size_t size;
};

class LpcWordBank {
 public:
  static constexpr int kMaxFrames = 1024;
  static constexpr int kMaxWords = 31;  // plus the end in the word starts

  void Init(const LpcWordBankData* banks, int bank_count, PlaitsBufferAllocator* allocator);
  void Reset() { loaded_bank_ = -1; }
  // Decodes bank b unless it is the loaded one; false when b is no bank.
  bool LoadBank(int bank);
  // Decodes the word at data (at most size bytes) into frames appended to
  // the store; returns the bytes it used.
  size_t ParseWord(const uint8_t* data, size_t size);

  int loaded_bank() const { return loaded_bank_; }
  int frame_count() const { return frame_count_; }
  int word_count() const { return word_count_; }
  int word_start(int word) const { return word_start_ != nullptr ? word_start_[word] : 0; }
  const LpcFrame* frames() const { return frames_; }

 private:
  const LpcWordBankData* banks_ = nullptr;
  int32_t bank_count_ = 0;
  int32_t loaded_bank_ = -1;
  int32_t frame_count_ = 0;
  int32_t word_count_ = 0;
  int32_t* word_start_ = nullptr;  // kMaxWords + 1
  LpcFrame* frames_ = nullptr;     // kMaxFrames
};

}  // namespace fent::plaits

/*
 * Decodes the coded LPC word stream into frames when a bank is asked for. LoadBank walks one
 * bank's bytes word by word. It calls ParseWord, which reads fields through a BitReader and
 * appends whole frames to the store that Init allocated. LoadBank records the frame index where
 * each word starts. Init must run before LoadBank. One frame store and one word-start table serve
 * every bank, so loading a bank overwrites the frames of the one before.
 */
#include "modules/plaits/speech/LpcWordBank.h"

#include <cstring>

#include "modules/plaits/PlaitsBufferAllocator.h"

namespace fent::plaits {
namespace {

// Bits come from each byte lowest first; a field's first bit is its most
// significant. Reading past the end gives 1s, which reads as the end code.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Read(int bits) {
    int value = 0;
    for (int i = 0; i < bits; ++i) {
      const size_t byte = position_ >> 3;
      // Bit position_ & 7 of byte position_ >> 3 is read, so position 10 reads bit 2 of byte 1.
      const int bit = byte < size_ ? (data_[byte] >> (position_ & 7)) & 1 : 1;
      value = (value << 1) | bit;
      ++position_;
    }
    return value;
  }
  bool exhausted() const { return (position_ >> 3) >= size_; }
  // Rounds up to whole bytes: 50 bits read count as 7 bytes. After an end code the next word
  // therefore begins on a byte boundary, as LpcWordWriter::EndWord writes it.
  size_t bytes_used() const { return (position_ + 7) >> 3; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace

void LpcWordBank::Init(const LpcWordBankData* banks, int bank_count,
                       PlaitsBufferAllocator* allocator) {
  banks_ = banks;
  bank_count_ = bank_count;
  frames_ = allocator->Allocate<LpcFrame>(kMaxFrames);
  word_start_ = allocator->Allocate<int32_t>(kMaxWords + 1);
  loaded_bank_ = -1;
  frame_count_ = 0;
  word_count_ = 0;
}

size_t LpcWordBank::ParseWord(const uint8_t* data, size_t size) {
  BitReader reader(data, size);
  LpcFrame frame;
  // The frame is zeroed once per word, not per frame. A repeat frame keeps the previous
  // coefficients, an unvoiced one keeps K5..K10, and a silent one keeps everything but its energy.
  std::memset(&frame, 0, sizeof(frame));
  while (true) {
    const int energy = reader.Read(4);
    // Energy 15 ends the word. The size check stops a stream that ran out while its energy was
    // being read.
    if (energy == 15 || reader.bytes_used() > size) break;
    if (energy == 0) {
      frame.energy = 0;
    } else {
      frame.energy = kLpcEnergy[energy];
      const int repeat = reader.Read(1);
      frame.pitch = kLpcPitch[reader.Read(6)];
      if (!repeat) {
        frame.k1 = kLpcK1[reader.Read(5)];
        frame.k2 = kLpcK2[reader.Read(5)];
        frame.k[0] = kLpcK3[reader.Read(4)];
        frame.k[1] = kLpcK4[reader.Read(4)];
        if (frame.pitch != 0) {
          frame.k[2] = kLpcK5[reader.Read(4)];
          frame.k[3] = kLpcK6[reader.Read(4)];
          frame.k[4] = kLpcK7[reader.Read(4)];
          frame.k[5] = kLpcK8[reader.Read(3)];
          frame.k[6] = kLpcK9[reader.Read(3)];
          frame.k[7] = kLpcK10[reader.Read(3)];
        }
      }
      if (reader.bytes_used() > size) break;  // a frame cut short is dropped
    }
    // Frames past kMaxFrames are decoded but not stored, and a null store only advances the
    // reader.
    if (frames_ != nullptr && frame_count_ < kMaxFrames) frames_[frame_count_++] = frame;
  }
  const size_t used = reader.bytes_used();
  // The clamp keeps the caller's offset within the bank when the last field ran past its end.
  return used < size ? used : size;
}

bool LpcWordBank::LoadBank(int bank) {
  if (bank < 0 || bank >= bank_count_) return false;
  // The frames of this bank are still in the store unless Reset has cleared loaded_bank_.
  if (bank == loaded_bank_) return true;
  frame_count_ = 0;
  word_count_ = 0;
  if (word_start_ != nullptr) {
    const LpcWordBankData& b = banks_[bank];
    size_t offset = 0;
    while (b.data != nullptr && offset < b.size && word_count_ < kMaxWords) {
      word_start_[word_count_] = frame_count_;
      const size_t used = ParseWord(b.data + offset, b.size - offset);
      if (used == 0) break;
      offset += used;
      ++word_count_;
    }
    // The table has kMaxWords + 1 entries, and this last one marks the end. Word w's frames run
    // from word_start_[w] up to word_start_[w + 1]: two words of 4 and 1 frames give 0, 4, 5.
    word_start_[word_count_] = frame_count_;
  }
  loaded_bank_ = bank;
  return true;
}

}  // namespace fent::plaits

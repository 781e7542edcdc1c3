// Bump allocator over the plaits voice's shared working memory. Models take
// their buffers from it in Init only; the voice rewinds it before each
// model's Init, so every model's memory starts at the beginning of the buffer
// and only the selected model's contents are valid.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

class PlaitsBufferAllocator {
 public:
  PlaitsBufferAllocator() = default;
  PlaitsBufferAllocator(void* start, size_t size) { Init(start, size); }

  void Init(void* start, size_t size) {
    start_ = static_cast<uint8_t*>(start);
    size_ = start_ != nullptr ? size : 0;
    Rewind();
  }

  void Rewind() {
    next_ = start_;
    free_ = size_;
  }

  // count elements of T, or null (and no change) when the rest is too short.
  // A request follows the previous one directly, moved up only as far as
  // T's alignment needs (requests of whole floats or words are never moved).
  template <typename T>
  T* Allocate(size_t count) {
    const size_t pad =
        (alignof(T) - reinterpret_cast<uintptr_t>(next_) % alignof(T)) % alignof(T);
    if (next_ == nullptr || count > (SIZE_MAX - pad) / sizeof(T)) return nullptr;
    const size_t n = pad + count * sizeof(T);
    if (n > free_) return nullptr;
    T* result = reinterpret_cast<T*>(next_ + pad);
    next_ += n;
    free_ -= n;
    return result;
  }

  uint8_t* next() const { return next_; }
  uint8_t* start() const { return start_; }
  size_t free() const { return free_; }
  size_t size() const { return size_; }

 private:
  uint8_t* next_ = nullptr;
  uint8_t* start_ = nullptr;
  size_t free_ = 0;
  size_t size_ = 0;
};

}  // namespace fent::plaits

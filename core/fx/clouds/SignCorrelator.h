// Finds where two one-bit sign streams match best: the destination stream is
// shifted bit by bit against the source and each candidate scored by the
// number of agreeing bits (XOR-NOT and popcount, 32 bits per word). Scoring
// is sliced across blocks by the caller. The word arrays live in the
// processor's work memory. Audio thread only.
#pragma once

#include <cstdint>

namespace fent {

class SignCorrelator {
 public:
  static constexpr int32_t kSourceWords = 130;
  static constexpr int32_t kDestinationWords = 260;

  void Init(uint32_t* source, uint32_t* destination);
  // size: source bits (a multiple of 32), also the number of candidates.
  void StartSearch(int32_t size, int32_t offset, int32_t increment);
  void ScoreNextOffset();

  uint32_t* source() { return source_; }
  uint32_t* destination() { return destination_; }
  int32_t offset() const { return offset_; }
  int32_t increment() const { return increment_; }
  int32_t size() const { return size_; }
  int32_t best_candidate() const { return best_candidate_; }
  uint32_t best_score() const { return best_score_; }
  bool done() const { return done_; }

 private:
  uint32_t* source_ = nullptr;
  uint32_t* destination_ = nullptr;
  int32_t offset_ = 0;
  int32_t increment_ = 0;
  int32_t size_ = 0;
  int32_t candidate_ = 0;
  uint32_t best_score_ = 0;
  int32_t best_candidate_ = 0;
  bool done_ = true;
};

}  // namespace fent

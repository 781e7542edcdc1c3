/*
 * Scores shifted copies of the destination sign stream against the source, one candidate shift per
 * ScoreNextOffset call, after StartSearch has reset the search. A candidate replaces the best only
 * on a strictly higher score, so ties keep the earlier shift, and an all-zero score leaves
 * candidate 0. With size below 32 no word is scored, and candidates are only counted until done.
 */
#include "core/fx/clouds/SignCorrelator.h"

#include <bit>

namespace fent {

void SignCorrelator::Init(uint32_t* source, uint32_t* destination) {
  source_ = source;
  destination_ = destination;
  offset_ = 0;
  best_candidate_ = 0;
  done_ = true;
}

void SignCorrelator::StartSearch(int32_t size, int32_t offset, int32_t increment) {
  offset_ = offset;
  increment_ = increment;
  size_ = size;
  best_score_ = 0;
  best_candidate_ = 0;
  candidate_ = 0;
  done_ = false;
}

void SignCorrelator::ScoreNextOffset() {
  if (done_) return;
  if (size_ >= 32) {
    // The candidate bit shift splits into a word index and a bit offset, e.g. candidate 37 gives
    // word 1, shift 5. A nonzero shift builds each compared word from two neighbouring destination
    // words.
    const int32_t word = candidate_ >> 5;
    const int32_t shift = candidate_ & 31;
    const int32_t words = size_ >> 5;
    uint32_t score = 0;
    for (int32_t i = 0; i < words; ++i) {
      uint32_t d = destination_[word + i];
      if (shift != 0) d = (d << shift) | (destination_[word + i + 1] >> (32 - shift));
      score += static_cast<uint32_t>(std::popcount(~(source_[i] ^ d)));
    }
    if (score > best_score_) {
      best_score_ = score;
      best_candidate_ = candidate_;
    }
  }
  ++candidate_;
  done_ = candidate_ >= size_;
}

}  // namespace fent

// Turns a picture arriving row by row into the scanner's ten bands of 256
// columns and the page's thumbnail, holding only running sums: memory stays
// the same whatever the picture's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/modulation/GreyRowSink.h"
#include "core/modulation/ImageScan.h"

namespace fent {

class ImageLaneAccumulator : public GreyRowSink {
 public:
  bool Start(int width, int height, std::string& error) override;
  void Row(const uint8_t* pixels) override;

  // True when every row came; then fills out's loaded flag, lanes, thumbnail
  // and its size. Otherwise out is left as it was.
  bool Finish(ImageScan& out);
  // Start refused the picture's size (no pixels, over the limits).
  bool refused() const { return refused_; }

 private:
  // [first, end) source ranges of each output cell along one axis.
  struct Span {
    int first;
    int end;
  };

  // Adds source row r to every row of cells whose span holds it; each cell
  // gains the sum of its columns' pixels.
  static void AddRow(int r, const uint8_t* pixels, const Span* rows, int row_count,
                     const Span* columns, int column_count, uint64_t* sums);

  int width_ = 0;
  int height_ = 0;
  bool refused_ = false;
  int rows_seen_ = 0;
  Span lane_rows_[kImageLanes] = {};
  Span lane_columns_[kImageColumns] = {};
  std::vector<uint64_t> lane_sums_;  // kImageLanes x kImageColumns
  int thumb_width_ = 0;
  int thumb_height_ = 0;
  std::vector<Span> thumb_rows_;
  std::vector<Span> thumb_columns_;
  std::vector<uint64_t> thumb_sums_;  // thumb_height_ x thumb_width_
};

}  // namespace fent

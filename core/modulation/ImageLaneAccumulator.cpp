/*
 * Builds the IMAGE page's band averages and thumbnail from a picture that arrives one grey row at
 * a time. Start checks the size and maps each output cell to a range of source rows and columns.
 * Each Row then adds its pixels into the running sums of every cell whose row range holds it.
 * Finish divides each sum by its cell's pixel count. Start must come first, and Finish succeeds
 * only after exactly height rows.
 */
#include "core/modulation/ImageLaneAccumulator.h"

#include "core/modulation/LoadImageLanes.h"

namespace fent {
namespace {

// Cell i of n over a source of `size`: floor(i * size / n) up to
// floor((i + 1) * size / n), at least one pixel, never past the end. Small
// sources reuse pixels across neighbouring cells.
int CellFirst(int i, int n, int size) {
  // The product is taken in 64 bits, so i * size cannot overflow int for large pictures.
  return static_cast<int>(static_cast<long long>(i) * size / n);
}
int CellEnd(int i, int n, int size) {
  const int first = CellFirst(i, n, size);
  int end = static_cast<int>(static_cast<long long>(i + 1) * size / n);
  // Example: height 5 over 10 lanes gives cell 0 the range [0, 0), widened here to [0, 1); cell 1
  // is also [0, 1), so source row 0 feeds both.
  if (end < first + 1) end = first + 1;
  return end > size ? size : end;
}

}  // namespace

bool ImageLaneAccumulator::Start(int width, int height, std::string& error) {
  // Set before the checks, so every early return leaves the picture marked as refused.
  refused_ = true;
  if (width < 1 || height < 1) {
    error = "no pixels";
    return false;
  }
  if (width > kImageMaxSide || height > kImageMaxSide ||
      static_cast<long long>(width) * height > kImageMaxPixels) {
    error = "image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")";
    return false;
  }
  refused_ = false;
  width_ = width;
  height_ = height;
  rows_seen_ = 0;
  // Lane rows and columns are fixed from the picture's size here, so Row only has to test ranges.
  for (int b = 0; b < kImageLanes; ++b) lane_rows_[b] = {CellFirst(b, kImageLanes, height), CellEnd(b, kImageLanes, height)};
  for (int c = 0; c < kImageColumns; ++c) {
    lane_columns_[c] = {CellFirst(c, kImageColumns, width), CellEnd(c, kImageColumns, width)};
  }
  lane_sums_.assign(static_cast<size_t>(kImageLanes) * kImageColumns, 0);

  // Scaled to fit 288 x 216 (small pictures are enlarged); min(288 / w,
  // 216 / h) decided exactly in integers.
  long long tw;
  long long th;
  // Compares h / w with 216 / 288 by cross-multiplying. Example: 640 x 480 gives 138240 on both
  // sides, so 288 x 216; 100 x 50 gives 288 x 144, enlarged.
  if (static_cast<long long>(kImageThumbnailMaxWidth) * height <=
      static_cast<long long>(kImageThumbnailMaxHeight) * width) {
    tw = kImageThumbnailMaxWidth;
    th = static_cast<long long>(height) * kImageThumbnailMaxWidth / width;
  } else {
    th = kImageThumbnailMaxHeight;
    tw = static_cast<long long>(width) * kImageThumbnailMaxHeight / height;
  }
  // A very wide picture can round th down to 0 (1000 x 1 gives 288 * 1 / 1000 = 0); the clamp
  // keeps every side at least 1.
  thumb_width_ = static_cast<int>(tw < 1 ? 1 : (tw > kImageThumbnailMaxWidth ? kImageThumbnailMaxWidth : tw));
  thumb_height_ = static_cast<int>(th < 1 ? 1 : (th > kImageThumbnailMaxHeight ? kImageThumbnailMaxHeight : th));
  thumb_rows_.resize(static_cast<size_t>(thumb_height_));
  for (int y = 0; y < thumb_height_; ++y) thumb_rows_[y] = {CellFirst(y, thumb_height_, height), CellEnd(y, thumb_height_, height)};
  thumb_columns_.resize(static_cast<size_t>(thumb_width_));
  for (int x = 0; x < thumb_width_; ++x) {
    thumb_columns_[x] = {CellFirst(x, thumb_width_, width), CellEnd(x, thumb_width_, width)};
  }
  thumb_sums_.assign(static_cast<size_t>(thumb_width_) * thumb_height_, 0);
  return true;
}

void ImageLaneAccumulator::AddRow(int r, const uint8_t* pixels, const Span* rows, int row_count,
                                  const Span* columns, int column_count, uint64_t* sums) {
  for (int y = 0; y < row_count; ++y) {
    // Spans can overlap when the picture is smaller than the grid, so one source row may be added
    // to several cell rows.
    if (r < rows[y].first || r >= rows[y].end) continue;
    uint64_t* cells = sums + static_cast<size_t>(y) * column_count;
    for (int x = 0; x < column_count; ++x) {
      uint64_t sum = 0;
      for (int c = columns[x].first; c < columns[x].end; ++c) sum += pixels[c];
      cells[x] += sum;
    }
  }
}

void ImageLaneAccumulator::Row(const uint8_t* pixels) {
  // Rows beyond the announced height are dropped, so the sums never pass their cells.
  if (rows_seen_ >= height_) return;
  const int r = rows_seen_++;
  AddRow(r, pixels, lane_rows_, kImageLanes, lane_columns_, kImageColumns, lane_sums_.data());
  AddRow(r, pixels, thumb_rows_.data(), thumb_height_, thumb_columns_.data(), thumb_width_,
         thumb_sums_.data());
}

bool ImageLaneAccumulator::Finish(ImageScan& out) {
  // A picture that stopped early leaves out untouched.
  if (height_ < 1 || rows_seen_ != height_) return false;
  for (int b = 0; b < kImageLanes; ++b) {
    const double rows = lane_rows_[b].end - lane_rows_[b].first;
    for (int c = 0; c < kImageColumns; ++c) {
      const double count = rows * (lane_columns_[c].end - lane_columns_[c].first);
      const double sum = static_cast<double>(lane_sums_[static_cast<size_t>(b) * kImageColumns + c]);
      // The sum divided by 255 and by the cell's pixel count gives its mean brightness in 0..1.
      out.lanes[b][c] = static_cast<float>(sum * (1.0 / 255.0) / count);
    }
  }
  out.thumbnail.assign(thumb_sums_.size(), 0);
  for (int y = 0; y < thumb_height_; ++y) {
    const uint64_t rows = static_cast<uint64_t>(thumb_rows_[y].end - thumb_rows_[y].first);
    for (int x = 0; x < thumb_width_; ++x) {
      const uint64_t count = rows * static_cast<uint64_t>(thumb_columns_[x].end - thumb_columns_[x].first);
      const size_t i = static_cast<size_t>(y) * thumb_width_ + x;
      // An integer mean, so fractions are dropped rather than rounded.
      out.thumbnail[i] = static_cast<uint8_t>(thumb_sums_[i] / count);
    }
  }
  out.thumbnail_width = thumb_width_;
  out.thumbnail_height = thumb_height_;
  out.loaded = 1;
  return true;
}

}  // namespace fent

// PNG pictures through libpng, row by row into 8-bit grey. libpng reports
// errors by a long jump back to the setjmp below, so nothing between them
// owns memory of its own: the row buffer belongs to the caller's frame.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "core/modulation/GreyRowSink.h"
#include "core/modulation/LoadImageLanes.h"

namespace fent {
namespace {

// Ancillary chunks (text, profiles) are skipped beyond this; the pixels do
// not go through it.
constexpr png_alloc_size_t kMaxChunkBytes = 1u << 20;

struct PngErrorText {
  char text[160] = "unreadable";
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
  if (error != nullptr && message != nullptr && message[0] != '\0') {
    std::strncpy(error->text, message, sizeof error->text - 1);
    error->text[sizeof error->text - 1] = '\0';
  }
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The part that libpng may jump out of. Only plain values live here; every
// buffer is made by the caller before, from sizes it asks through `size`.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  GreyRowSink* sink = nullptr;
  std::vector<uint8_t>* buffer = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int passes = 1;
};

// Reads the header and sets the transforms; false on a refusal.
bool ReadHeader(PngJob& job) {
  png_structp png = job.png;
  png_infop info = job.info;
  png_read_info(png, info);
  const png_uint_32 width = job.width = png_get_image_width(png, info);
  job.height = png_get_image_height(png, info);
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  // Everything to 8-bit grey: palettes and small depths expanded, 16 bits
  // cut to 8, alpha dropped, colour weighted to brightness.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (depth == 16) png_set_strip_16(png);
  if ((colour & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(png);
  if (colour == PNG_COLOR_TYPE_PALETTE || (colour & PNG_COLOR_MASK_COLOR) != 0) {
    png_set_rgb_to_gray_fixed(png, 1, 29900, 58700);
  }
  job.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_channels(png, info) == 1 && png_get_rowbytes(png, info) == width;
}

// Reads every row into the sink; an interlaced picture needs all its rows
// at once (its passes fill each row in turns), in grey, one byte a pixel.
void ReadRows(PngJob& job) {
  std::vector<uint8_t>& buffer = *job.buffer;
  const png_uint_32 width = job.width;
  const png_uint_32 height = job.height;
  const int passes = job.passes;
  if (passes <= 1) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(job.png, buffer.data(), nullptr);
      job.sink->Row(buffer.data());
    }
    return;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(job.png, buffer.data() + static_cast<size_t>(y) * width, nullptr);
  }
  for (png_uint_32 y = 0; y < height; ++y) job.sink->Row(buffer.data() + static_cast<size_t>(y) * width);
}

}  // namespace

bool ReadPngGreyRows(std::FILE* file, GreyRowSink& sink, std::string& error) {
  PngErrorText text;
  PngJob job;
  job.sink = &sink;
  std::vector<uint8_t> buffer;
  job.buffer = &buffer;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, PngError, PngWarning);
  if (job.png == nullptr) {
    error = "unreadable";
    return false;
  }
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) {
    png_destroy_read_struct(&job.png, nullptr, nullptr);
    error = "unreadable";
    return false;
  }
  png_set_user_limits(job.png, kImageMaxSide, kImageMaxSide);
  png_set_chunk_malloc_max(job.png, kMaxChunkBytes);
  png_init_io(job.png, file);

  // Stage 1: the header. Stage 2: the rows, once the buffer is made outside
  // the jump's reach.
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(job.png)) == 0) {
    ok = ReadHeader(job);
  }
  if (!ok) {
    error = text.text;
  } else if (!sink.Start(static_cast<int>(job.width), static_cast<int>(job.height), error)) {
    ok = false;
  } else {
    buffer.resize(job.passes > 1 ? static_cast<size_t>(job.width) * job.height : job.width);
    ok = false;
    if (setjmp(png_jmpbuf(job.png)) == 0) {
      ReadRows(job);
      ok = true;
    } else {
      error = text.text;
    }
  }
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  return ok;
}

}  // namespace fent

// PNG pictures through libpng, row by row into 8-bit grey. libpng reports
// errors by a long jump back to the setjmp below, so nothing between them
// owns memory of its own: the row buffer belongs to the caller's frame.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/modulation/GreyRowSink.h"
#include "core/modulation/LoadImageLanes.h"

namespace fent {
namespace {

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

// Every block libpng (and zlib under it) takes comes from here, with the
// picture's PngMemory as libpng's mem_ptr. A block carries its size in a
// header before it, so what is freed is counted off.
struct PngMemory {
  PngMemoryUse use;
  size_t held = 0;
};

constexpr size_t kBlockHeader = alignof(std::max_align_t);

// A block over the chunk limit is refused (libpng then stops with an error
// or passes over what wanted it). Nothing a picture within the size limits
// needs comes near it: a row of the widest, 16-bit colour and alpha, is
// 128 KB, zlib's window 32 KB, a colour profile at most the limit, and the
// chunks that libpng would read whole at any length are skipped unread.
png_voidp PngAllocate(png_structp png, png_alloc_size_t size) {
  auto* memory = static_cast<PngMemory*>(png_get_mem_ptr(png));
  memory->use.largest = std::max<size_t>(memory->use.largest, size);
  if (size > kImageMaxChunkBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + size));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  memory->held += size;
  memory->use.peak = std::max(memory->use.peak, memory->held);
  return block + kBlockHeader;
}

void PngRelease(png_structp png, png_voidp pointer) {
  if (pointer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  static_cast<PngMemory*>(png_get_mem_ptr(png))->held -= size;
  std::free(block);
}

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
  // cut to 8, alpha dropped, colour weighted to brightness. Alpha is dropped
  // whatever the colour type: a palette with a transparency chunk expands
  // to colour and alpha, and its transparency is ignored as alpha is.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (depth == 16) png_set_strip_16(png);
  png_set_strip_alpha(png);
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

// Chunks the scanner has no use for and libpng would read whole into memory
// at any length (its chunk limit only warns): text, EXIF, suggested
// palettes, calibration. They are passed over unread, a small buffer at a
// time. Gamma, sRGB and colour profiles stay handled: a file gamma, or the
// one a standard sRGB profile implies, changes the grey libpng makes of
// colour, and a profile is held to the chunk limit before it is read.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0eXIf\0sPLT\0pCAL\0sCAL";
constexpr int kSkippedChunkCount = sizeof kSkippedChunks / 5;  // four letters and a NUL each
static_assert(sizeof kSkippedChunks % 5 == 0);

}  // namespace

bool ReadPngGreyRows(std::FILE* file, GreyRowSink& sink, std::string& error, PngMemoryUse* memory_use) {
  PngErrorText text;
  PngMemory memory;
  PngJob job;
  job.sink = &sink;
  std::vector<uint8_t> buffer;
  job.buffer = &buffer;
  job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &text, PngError, PngWarning, &memory,
                                     PngAllocate, PngRelease);
  if (job.png == nullptr) {
    error = "unreadable";
    if (memory_use != nullptr) *memory_use = memory.use;
    return false;
  }
  job.info = png_create_info_struct(job.png);
  if (job.info == nullptr) {
    png_destroy_read_struct(&job.png, nullptr, nullptr);
    error = "unreadable";
    if (memory_use != nullptr) *memory_use = memory.use;
    return false;
  }
  png_set_user_limits(job.png, kImageMaxSide, kImageMaxSide);
  png_set_chunk_malloc_max(job.png, kImageMaxChunkBytes);
  png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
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
  if (memory_use != nullptr) *memory_use = memory.use;
  return ok;
}

}  // namespace fent

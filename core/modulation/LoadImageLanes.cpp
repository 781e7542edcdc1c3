#include "core/modulation/LoadImageLanes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The only decoder of pictures in the program: PNG and JPG, no other format,
// and every allocation it makes held below a cap, so a hostile file (a huge
// header, a compressed bomb) is refused instead of exhausting memory.
namespace {
constexpr size_t kMaxDecoderAllocation = 256u * 1024u * 1024u;
void* CappedMalloc(size_t size) { return size > kMaxDecoderAllocation ? nullptr : std::malloc(size); }
void* CappedRealloc(void* p, size_t size) {
  return size > kMaxDecoderAllocation ? nullptr : std::realloc(p, size);
}
}  // namespace

#define STBI_MALLOC(size) CappedMalloc(size)
#define STBI_REALLOC(p, size) CappedRealloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fent {
namespace {

bool TooLarge(long long w, long long h) {
  return w > kImageMaxSide || h > kImageMaxSide || w * h > kImageMaxPixels;
}

std::string SizeText(long long w, long long h) {
  return "image too large (" + std::to_string(w) + "x" + std::to_string(h) + ")";
}

// The decoder refuses a PNG too large for it without saying so (its reason
// is lost when it goes on to try the other formats), so the size in a PNG
// header is checked here to name it. Leaves the file at its start.
bool PngHeaderTooLarge(std::FILE* file, std::string& error) {
  unsigned char head[24];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got < sizeof head || std::memcmp(head, kSignature, 8) != 0 ||
      std::memcmp(head + 12, "IHDR", 4) != 0) {
    return false;
  }
  auto be32 = [](const unsigned char* p) {
    return (static_cast<long long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  };
  const long long w = be32(head + 16);
  const long long h = be32(head + 20);
  if (!TooLarge(w, h)) return false;
  error = SizeText(w, h);
  return true;
}

std::string FailureReason() {
  const char* reason = stbi_failure_reason();
  return reason != nullptr && reason[0] != '\0' ? reason : "unreadable";
}

// Ten bands of 256 columns: each cell the mean brightness (0..1) of its block
// of pixels; pictures narrower than 256 or lower than 10 rows reuse pixels.
void ComputeLanes(const unsigned char* pixels, int w, int h, ImageScan& out) {
  std::vector<double> column_sums(static_cast<size_t>(w));
  for (int b = 0; b < kImageLanes; ++b) {
    const int r0 = static_cast<int>(static_cast<long long>(b) * h / kImageLanes);
    int r1 = static_cast<int>(static_cast<long long>(b + 1) * h / kImageLanes);
    if (r1 < r0 + 1) r1 = r0 + 1;
    if (r1 > h) r1 = h;
    for (double& s : column_sums) s = 0.0;
    for (int r = r0; r < r1; ++r) {
      const unsigned char* row = pixels + static_cast<size_t>(r) * static_cast<size_t>(w);
      for (int x = 0; x < w; ++x) column_sums[static_cast<size_t>(x)] += row[x];
    }
    for (int c = 0; c < kImageColumns; ++c) {
      const int c0 = static_cast<int>(static_cast<long long>(c) * w / kImageColumns);
      int c1 = static_cast<int>(static_cast<long long>(c + 1) * w / kImageColumns);
      if (c1 < c0 + 1) c1 = c0 + 1;
      if (c1 > w) c1 = w;
      double sum = 0.0;
      for (int x = c0; x < c1; ++x) sum += column_sums[static_cast<size_t>(x)];
      const double count = static_cast<double>(r1 - r0) * static_cast<double>(c1 - c0);
      out.lanes[b][c] = static_cast<float>(sum * (1.0 / 255.0) / count);
    }
  }
}

// The page's picture: scaled to fit 288 x 216 (small pictures are enlarged),
// each pixel the integer mean of its source block.
void ComputeThumbnail(const unsigned char* pixels, int w, int h, ImageScan& out) {
  // min(288 / w, 216 / h) decided exactly in integers.
  long long tw;
  long long th;
  if (static_cast<long long>(kImageThumbnailMaxWidth) * h <=
      static_cast<long long>(kImageThumbnailMaxHeight) * w) {
    tw = kImageThumbnailMaxWidth;
    th = static_cast<long long>(h) * kImageThumbnailMaxWidth / w;
  } else {
    th = kImageThumbnailMaxHeight;
    tw = static_cast<long long>(w) * kImageThumbnailMaxHeight / h;
  }
  tw = tw < 1 ? 1 : (tw > kImageThumbnailMaxWidth ? kImageThumbnailMaxWidth : tw);
  th = th < 1 ? 1 : (th > kImageThumbnailMaxHeight ? kImageThumbnailMaxHeight : th);

  out.thumbnail.assign(static_cast<size_t>(tw * th), 0);
  for (long long y = 0; y < th; ++y) {
    const long long y0 = y * h / th;
    long long y1 = (y + 1) * h / th;
    if (y1 < y0 + 1) y1 = y0 + 1;
    for (long long x = 0; x < tw; ++x) {
      const long long x0 = x * w / tw;
      long long x1 = (x + 1) * w / tw;
      if (x1 < x0 + 1) x1 = x0 + 1;
      unsigned long long sum = 0;
      for (long long r = y0; r < y1; ++r) {
        const unsigned char* row = pixels + r * w;
        for (long long c = x0; c < x1; ++c) sum += row[c];
      }
      const unsigned long long count = static_cast<unsigned long long>((y1 - y0) * (x1 - x0));
      out.thumbnail[static_cast<size_t>(y * tw + x)] = static_cast<uint8_t>(sum / count);
    }
  }
  out.thumbnail_width = static_cast<int32_t>(tw);
  out.thumbnail_height = static_cast<int32_t>(th);
}

}  // namespace

bool LoadImageLanes(const std::string& path, ImageScan& out, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "can't fopen";
    return false;
  }
  // The header first: a picture too large to hold is refused before any
  // pixel memory is taken.
  if (PngHeaderTooLarge(file, error)) {
    std::fclose(file);
    return false;
  }
  int w = 0;
  int h = 0;
  int channels = 0;
  if (!stbi_info_from_file(file, &w, &h, &channels)) {
    error = FailureReason();
    std::fclose(file);
    return false;
  }
  if (w < 1 || h < 1 || TooLarge(w, h)) {
    error = w < 1 || h < 1 ? "no pixels" : SizeText(w, h);
    std::fclose(file);
    return false;
  }
  unsigned char* pixels = stbi_load_from_file(file, &w, &h, &channels, 1);
  std::fclose(file);
  if (pixels == nullptr) {
    error = FailureReason();
    return false;
  }
  if (w < 1 || h < 1 || static_cast<long long>(w) * h > kImageMaxPixels) {
    stbi_image_free(pixels);
    error = "image too large";
    return false;
  }

  ComputeLanes(pixels, w, h, out);
  ComputeThumbnail(pixels, w, h, out);
  out.loaded = 1;
  stbi_image_free(pixels);
  return true;
}

}  // namespace fent

#include "core/modulation/LoadImageLanes.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/io/FileUtil.h"
#include "core/modulation/GreyRowSink.h"
#include "core/modulation/ImageLaneAccumulator.h"

// Pictures on a card are untrusted input: they are decoded by libpng and
// libjpeg, which are built and fuzzed for exactly that, and read row by row
// into running sums, so memory stays small whatever the picture's size.
namespace fent {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool TooLarge(long long w, long long h) {
  return w > kImageMaxSide || h > kImageMaxSide || w * h > kImageMaxPixels;
}

// The size in a PNG header is checked before the decoder sees it, so a
// picture too large to take is named as such even when the rest of the
// header is damaged.
bool PngHeaderTooLarge(const unsigned char* head, size_t got, std::string& error) {
  if (got < 24 || std::memcmp(head, kPngSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    return false;
  }
  auto be32 = [](const unsigned char* p) {
    return (static_cast<long long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  };
  const long long w = be32(head + 16);
  const long long h = be32(head + 20);
  if (!TooLarge(w, h)) return false;
  error = "image too large (" + std::to_string(w) + "x" + std::to_string(h) + ")";
  return true;
}

}  // namespace

bool LoadImageLanes(const std::string& path, ImageScan& out, std::string& error) {
  UniqueFile file = OpenRegularFile(path, kImageMaxFileBytes, nullptr, &error);
  if (!file) {
    if (error == "too large") error = "over 256 MB";
    return false;
  }
  unsigned char head[24];
  const size_t got = std::fread(head, 1, sizeof head, file.get());
  if (PngHeaderTooLarge(head, got, error)) return false;
  std::rewind(file.get());

  // The sums are large (a thumbnail's worth), so they live on the heap.
  auto sums = std::make_unique<ImageLaneAccumulator>();
  bool decoded;
  bool refused = false;
  const char* damaged;
  if (got >= 8 && std::memcmp(head, kPngSignature, 8) == 0) {
    damaged = "damaged PNG";
    decoded = ReadPngGreyRows(file.get(), *sums, error);
  } else if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    damaged = "damaged JPG";
    decoded = ReadJpegGreyRows(file.get(), *sums, error, &refused);
  } else {
    error = got == 0 ? "empty file" : "not a PNG or JPG";
    return false;
  }
  // A size the scanner refuses, or a sound JPG the decoder does not read,
  // is said as such; whatever else stopped the decoder (a cut file, a
  // broken stream), the file is damaged.
  if (!decoded) {
    if (!(sums->refused() || refused) || error.empty()) error = damaged;
    return false;
  }
  if (!sums->Finish(out)) {
    error = damaged;
    return false;
  }
  return true;
}

}  // namespace fent

// Reads a PNG or JPG picture for the image scanner: decodes it to grey, cuts
// it into the scanner's ten bands of 256 columns and makes the page's
// thumbnail. Runs on the caller's thread (the interface) and touches nothing
// of the engine; the result is handed over with ImageScan::TakeImage.
#pragma once

#include <cstddef>
#include <string>

#include "core/modulation/ImageScan.h"

namespace fent {

// Pictures larger than this are refused before they are decoded.
constexpr int kImageMaxSide = 16384;
constexpr long long kImageMaxPixels = 24LL * 1024 * 1024;
// Larger files are refused unread (a picture within the pixel limits is far
// smaller, even as an uncompressed PNG of 16-bit colour).
constexpr long long kImageMaxFileBytes = 256LL * 1024 * 1024;
// No single thing the PNG decoder holds (a chunk's data, a colour profile,
// a row) may be larger than this.
constexpr size_t kImageMaxChunkBytes = 1u << 20;
// What the JPG decoder may hold at once. A progressive JPG (or one whose
// colours come in separate scans) is kept whole while it decodes, 2 bytes a
// pixel for every colour channel at full resolution: 144 MB for the largest
// grey or colour picture within the limits above, so every one fits; a CMYK
// one fits up to about 20 million pixels. It is held only while a picture
// decodes, on the interface's thread; the audio's memory was all taken
// before.
constexpr long kImageMaxJpegMemory = 160L * 1024 * 1024;

// Fills `out` (loaded flag, lanes, thumbnail and its size) from the file at
// path. On failure returns false with a reason in `error` and leaves `out`
// untouched; the reason names what is wrong with the file: "can't open",
// "not a regular file", "over 256 MB", "empty file", "not a PNG or JPG",
// "damaged PNG" or "damaged JPG" (cut short or corrupt), "no pixels",
// "image too large (WxH)" above the size limits, and for a sound JPG that is
// not read here "unsupported JPG format" (lossless, 12-bit, colour channels
// other than grey, colour or CMYK) or "needs over 160 MB to decode".
bool LoadImageLanes(const std::string& path, ImageScan& out, std::string& error);

}  // namespace fent

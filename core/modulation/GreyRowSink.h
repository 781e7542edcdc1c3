// Where a picture decoder delivers its pixels: the size once, then every row
// of 8-bit grey from top to bottom, so no decoder has to hold the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fent {

class GreyRowSink {
 public:
  virtual ~GreyRowSink() = default;
  // The picture's size, before any row. False (with a reason in error)
  // refuses the picture; no row follows then.
  virtual bool Start(int width, int height, std::string& error) = 0;
  // The next row: width grey pixels. Called height times, top row first.
  virtual void Row(const uint8_t* pixels) = 0;
};

// What libpng asked of the heap while reading one picture, in bytes: its
// largest single request and the most it held at once.
struct PngMemoryUse {
  size_t largest = 0;
  size_t peak = 0;
};

// Decoders for the image scanner. Each reads the stream from its current
// position, hands the rows to sink and returns true when all of them came;
// otherwise false with the library's reason (or "unreadable") in error.
// `memory`, when given, is filled with what the PNG decoder asked for.
// `refused`, when given, is set when a JPG is sound but not read here; error
// then holds the reason to show ("unsupported JPG format", "needs over 160
// MB to decode").
bool ReadPngGreyRows(std::FILE* file, GreyRowSink& sink, std::string& error,
                     PngMemoryUse* memory = nullptr);
bool ReadJpegGreyRows(std::FILE* file, GreyRowSink& sink, std::string& error,
                      bool* refused = nullptr);

}  // namespace fent

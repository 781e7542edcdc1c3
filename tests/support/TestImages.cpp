/*
 * Encodes raw pixels as PNG or JPG bytes in memory with stb_image_write, and saves PNG bytes to a
 * file. STB_IMAGE_WRITE_STATIC keeps the encoder's functions private to this file, so another file
 * compiling the same header does not clash at link time.
 */
#include "tests/support/TestImages.h"

#include <cstdio>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fent {
namespace {

// stb calls this once per chunk of encoded output; context is the std::string being filled.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<size_t>(size));
}

}  // namespace

std::string EncodeTestPng(const uint8_t* pixels, int w, int h, int channels) {
  std::string bytes;
  // Rows are packed, so the stride is w * channels; any partial output is dropped on failure.
  if (!stbi_write_png_to_func(Append, &bytes, w, h, channels, pixels, w * channels)) bytes.clear();
  return bytes;
}

std::string EncodeTestJpg(const uint8_t* pixels, int w, int h, int channels, int quality) {
  std::string bytes;
  if (!stbi_write_jpg_to_func(Append, &bytes, w, h, channels, pixels, quality)) bytes.clear();
  return bytes;
}

bool WriteTestPng(const std::string& path, const uint8_t* pixels, int w, int h, int channels) {
  const std::string bytes = EncodeTestPng(pixels, w, h, channels);
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even when the write fell short, and both steps must succeed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace fent

// Pictures made inside tests: PNG or JPG bytes from raw pixels, one place
// for the encoder so the test programs compile it once.
#pragma once

#include <cstdint>
#include <string>

namespace fent {

// w x h pixels of `channels` bytes each, rows packed; empty on failure.
std::string EncodeTestPng(const uint8_t* pixels, int w, int h, int channels);
std::string EncodeTestJpg(const uint8_t* pixels, int w, int h, int channels, int quality = 95);
// Writes PNG bytes of the pixels to path; false when the file cannot be written.
bool WriteTestPng(const std::string& path, const uint8_t* pixels, int w, int h, int channels);

}  // namespace fent

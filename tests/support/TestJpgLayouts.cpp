/*
 * Encodes test JPGs through libjpeg in any stored layout, compressing into a memory buffer one row
 * at a time from the caller's fill callback. Library errors jump back with longjmp instead of
 * ending the process, and the result is then empty.
 */
#include "tests/support/TestJpgLayouts.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace fent {
namespace {

struct EncoderErrors {
  jpeg_error_mgr base;  // first: libjpeg sees only this part
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit; the cast holds because base is the first member of
// EncoderErrors.
[[noreturn]] void EncoderErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<EncoderErrors*>(cinfo->err)->jump, 1);
}

}  // namespace

int TestJpgChannels(const TestJpgLayout& layout) {
  switch (layout.stored) {
    case TestJpgLayout::Stored::kGrey: return 1;
    case TestJpgLayout::Stored::kColour: return 3;
    case TestJpgLayout::Stored::kCmyk:
    case TestJpgLayout::Stored::kYcck: return 4;
    case TestJpgLayout::Stored::kTwoChannels: return 2;
  }
  return 0;
}

std::string EncodeTestJpgLayout(int w, int h, const TestJpgLayout& layout,
                                const std::function<void(int y, uint8_t* row)>& fill) {
  using Stored = TestJpgLayout::Stored;
  const int channels = TestJpgChannels(layout);
  jpeg_compress_struct cinfo;
  EncoderErrors errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = EncoderErrorExit;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row(static_cast<size_t>(w) * channels);
  std::string bytes;
  jpeg_create_compress(&cinfo);
  // setjmp returns 0 on entry and 1 after EncoderErrorExit jumps back, which skips the rest and
  // leaves bytes empty; the cleanup below runs either way.
  if (setjmp(errors.jump) == 0) {
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = channels;
    const J_COLOR_SPACE in[] = {JCS_GRAYSCALE, JCS_RGB, JCS_CMYK, JCS_CMYK, JCS_UNKNOWN};
    // Indexed in the enum's order: kYcck is fed as CMYK and converted by jpeg_set_colorspace, and
    // kTwoChannels is given JCS_UNKNOWN.
    cinfo.in_color_space = in[static_cast<int>(layout.stored)];
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (layout.stored == Stored::kYcck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (layout.stored == Stored::kCmyk) cinfo.write_Adobe_marker = layout.adobe_marker;
    for (int c = 0; c < cinfo.num_components; ++c) {
      // Component 0 and, for YCCK, component 3 (K) take the layout's sampling; every other
      // component stays at 1 x 1.
      const bool first = c == 0 || (layout.stored == Stored::kYcck && c == 3);
      cinfo.comp_info[c].h_samp_factor = first ? layout.h : 1;
      cinfo.comp_info[c].v_samp_factor = first ? layout.v : 1;
    }
    if (layout.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) {
      // fill rewrites the one reused row buffer for scanline y before each single-line write.
      fill(static_cast<int>(cinfo.next_scanline), row.data());
      jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    bytes.assign(reinterpret_cast<const char*>(buffer), size);
  }
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest hands back a malloc'd buffer, freed here after the compressor is destroyed.
  std::free(buffer);
  return bytes;
}

}  // namespace fent

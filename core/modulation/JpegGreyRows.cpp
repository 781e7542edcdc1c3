// JPEG pictures through libjpeg, row by row into 8-bit grey. libjpeg reports
// errors through error_exit, which jumps back to the setjmp below, so
// nothing between them owns memory of its own: the row buffer belongs to the
// caller's frame.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/modulation/GreyRowSink.h"

namespace fent {
namespace {

// The decoder's own working memory (a progressive picture keeps all its
// coefficients): beyond this it refuses instead of growing.
constexpr long kMaxDecoderMemory = 96L * 1024 * 1024;
// A progressive file can hold any number of scans, each a pass over the
// whole picture; real ones have about ten.
constexpr int kMaxScans = 256;

struct JpegErrors {
  jpeg_error_mgr base;  // first: libjpeg sees only this part
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX] = "unreadable";
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->text);
  std::longjmp(errors->jump, 1);
}

// Warnings pass quietly (many cameras write a few stray bytes), except the
// end of the file coming before the end of the picture: the library would
// fill the rest with grey, and a cut file is refused instead.
void JpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(cinfo);
}

struct ScanLimit {
  jpeg_progress_mgr base;  // first: libjpeg sees only this part
  JpegErrors* errors;
};

void CountScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->is_decompressor && d->input_scan_number > kMaxScans) {
    auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
    std::strncpy(limit->errors->text, "too many scans", sizeof limit->errors->text);
    std::longjmp(limit->errors->jump, 1);
  }
}

}  // namespace

bool ReadJpegGreyRows(std::FILE* file, GreyRowSink& sink, std::string& error) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  ScanLimit limit;
  std::vector<uint8_t> row;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JpegErrorExit;
  errors.base.emit_message = JpegMessage;
  limit.base.progress_monitor = CountScans;
  limit.errors = &errors;

  // Stage 1: the header. Stage 2: the rows, once the buffer is made outside
  // the jump's reach.
  volatile bool created = false;
  volatile bool ok = false;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    created = true;
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    cinfo.progress = &limit.base;
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Brightness straight from the luma channel; colour needs no decoding.
    cinfo.out_color_space = JCS_GRAYSCALE;
    ok = true;
  }
  if (!ok) {
    error = errors.text;
  } else if (!sink.Start(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), error)) {
    ok = false;
  } else {
    row.resize(cinfo.image_width);
    ok = false;
    if (setjmp(errors.jump) == 0) {
      jpeg_start_decompress(&cinfo);
      if (cinfo.output_components == 1 && cinfo.output_width == row.size()) {
        JSAMPROW rows[1] = {row.data()};
        while (cinfo.output_scanline < cinfo.output_height) {
          if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
          sink.Row(row.data());
        }
        ok = cinfo.output_scanline == cinfo.output_height;
      }
      if (!ok) std::strncpy(errors.text, "unreadable", sizeof errors.text);
    }
    if (!ok) error = errors.text;
  }
  if (created) jpeg_destroy_decompress(&cinfo);
  return ok;
}

}  // namespace fent

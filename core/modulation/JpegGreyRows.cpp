// JPEG pictures through libjpeg, row by row into 8-bit grey. libjpeg reports
// errors through error_exit, which jumps back to the setjmp below, so
// nothing between them owns memory of its own: the row buffer belongs to the
// caller's frame.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/modulation/GreyRowSink.h"
#include "core/modulation/LoadImageLanes.h"

namespace fent {
namespace {

// A progressive file can hold any number of scans, each a pass over the
// whole picture; real ones have about ten.
constexpr int kMaxScans = 256;

struct JpegErrors {
  jpeg_error_mgr base;  // first: libjpeg sees only this part
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX] = "unreadable";
  bool refused = false;  // text names why a sound picture is not read
};

// The errors with which libjpeg stops on a picture that is not damaged:
// a kind of JPG it does not decode into grey or CMYK, or one needing more
// memory than it is given. Fills text with the reason to show.
bool SoundButRefused(const jpeg_error_mgr& err, char (&text)[JMSG_LENGTH_MAX]) {
  switch (err.msg_code) {
    case JERR_NO_BACKING_STORE:
      std::snprintf(text, sizeof text, "needs over %ld MB to decode", kImageMaxJpegMemory >> 20);
      return true;
    case JERR_BAD_PRECISION:  // 12-bit samples are real JPG; other depths are not
      if (err.msg_parm.i[0] != 12) return false;
      [[fallthrough]];
    case JERR_SOF_UNSUPPORTED:  // lossless or hierarchical
    case JERR_CONVERSION_NOTIMPL:  // two channels, or five to ten
    case JERR_COMPONENT_COUNT:     // more than ten
      std::snprintf(text, sizeof text, "unsupported JPG format");
      return true;
    default:
      return false;
  }
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  errors->refused = SoundButRefused(*cinfo->err, errors->text);
  if (!errors->refused) (*cinfo->err->format_message)(cinfo, errors->text);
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

// A row of CMYK pixels to grey in place. Adobe's programs (whose marker the
// file then carries) store each ink inverted, 255 for none; otherwise 255 is
// full ink. The light each ink leaves, times what the black leaves, gives
// red, green and blue, weighed as libjpeg weighs a colour picture's.
void InksToGrey(uint8_t* row, size_t width, bool inverted) {
  const uint32_t flip = inverted ? 0 : 255;
  for (size_t x = 0; x < width; ++x) {
    const uint8_t* p = row + 4 * x;
    const uint64_t k = p[3] ^ flip;
    const uint64_t weighted = (19595 * (p[0] ^ flip) + 38470 * (p[1] ^ flip) + 7471 * (p[2] ^ flip)) * k;
    row[x] = static_cast<uint8_t>((weighted + 65536 * 255 / 2) / (65536 * 255));
  }
}

}  // namespace

bool ReadJpegGreyRows(std::FILE* file, GreyRowSink& sink, std::string& error, bool* refused) {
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
  volatile bool inks = false;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    created = true;
    cinfo.mem->max_memory_to_use = kImageMaxJpegMemory;
    cinfo.progress = &limit.base;
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Brightness straight from the luma channel; colour needs no decoding.
    // CMYK (and YCCK, which libjpeg turns back into CMYK) has no such
    // channel: its inks come out and are greyed here.
    inks = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = inks ? JCS_CMYK : JCS_GRAYSCALE;
    ok = true;
  }
  if (!ok) {
    error = errors.text;
  } else if (!sink.Start(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), error)) {
    ok = false;
  } else {
    row.resize(static_cast<size_t>(cinfo.image_width) * (inks ? 4 : 1));
    ok = false;
    if (setjmp(errors.jump) == 0) {
      const int channels = inks ? 4 : 1;
      jpeg_start_decompress(&cinfo);
      if (cinfo.output_components == channels && cinfo.output_width == cinfo.image_width) {
        JSAMPROW rows[1] = {row.data()};
        while (cinfo.output_scanline < cinfo.output_height) {
          if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
          if (inks) InksToGrey(row.data(), cinfo.output_width, cinfo.saw_Adobe_marker);
          sink.Row(row.data());
        }
        ok = cinfo.output_scanline == cinfo.output_height;
      }
      if (!ok) std::strncpy(errors.text, "unreadable", sizeof errors.text);
    }
    if (!ok) error = errors.text;
  }
  if (refused != nullptr) *refused = !ok && errors.refused;
  if (created) jpeg_destroy_decompress(&cinfo);
  return ok;
}

}  // namespace fent

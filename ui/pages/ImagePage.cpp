// The IMAGE page: the picture the image scanner reads as ten horizontal
// bands, with the scan line, each band's value and which voices use it, the
// scanner's five knobs, the picture picker, and on the right each voice's
// image route.
//
// Main thread. The scan position and band values are plain floats the audio
// thread writes (SharedLoad); the picture itself changes only under the
// engine mutex, on this thread (LoadImageFile), so reading it here is safe.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/io/FileUtil.h"
#include "core/project/ImageScanParams.h"
#include "core/project/SharedValue.h"
#include "core/text/NameText.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/canvas/Utf8.h"
#include "ui/pages/ExtraPageHandlers.h"
#include "ui/widgets/FileListRows.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/StepParamValue.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

constexpr int kImageSourceBase = 16;  // LFO sources IMAGE01..IMAGE10

float Unit(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

// The voice's image route: the first of its routes that plays a band, as
// (band, destination), or band -1.
struct ImageRoute {
  int band = -1;
  int dest = kRouteDestNone;
};

ImageRoute ImageRouteOf(const ProjectState& p, int v) {
  for (const LfoRoute& r : p.voice[v].lfo) {
    const int band = SharedLoad(r.source) - kImageSourceBase;
    if (band >= 0 && band < kImageBandCount && SharedLoad(r.depth) != 0.0f && SharedLoad(r.dest) != kRouteDestNone) {
      return ImageRoute{band, SharedLoad(r.dest)};
    }
  }
  return ImageRoute{};
}

// How bright the band reads under the scan line, 0..1, in either range: a
// bipolar band's -1..1 is mapped back, so a dark band shows a short bar
// rather than none.
float BandValue(AudioEngine& engine, const ProjectState& project, int band) {
  const float v = SharedLoad(engine.image_out[kControlSteps - 1][band]);
  const bool unipolar = OptionIndex(SharedLoad(project.image[3]), 2) == 1;  // RANGE
  return Unit(unipolar ? v : 0.5f * (v + 1.0f));
}

// The tail of a path that fits in width at the size (font 2), cut at the
// front with "...".
std::string FittingPathTail(Canvas& canvas, const std::string& path, float size, float width) {
  if (canvas.MeasureText(kFontMono, path, size) <= width) return path;
  size_t cut = 0;
  std::string shown = "..." + path;
  while (cut + 1 < path.size() && canvas.MeasureText(kFontMono, shown, size) > width) {
    NextCodePoint(path, cut);  // a whole character at a time
    shown.assign("...").append(path, cut, std::string::npos);
  }
  return shown;
}

}  // namespace

std::vector<std::string> App::ImageFiles() const {
  // Only what the picture loader reads: offering a file that then fails
  // would only show "CAN'T READ".
  std::vector<std::string> files;
  for (const char* ext : {".png", ".PNG", ".jpg", ".JPG", ".jpeg", ".JPEG"}) {
    const std::vector<std::string> found = ListFilesWithExtension(data_dir + "/images", ext);
    files.insert(files.end(), found.begin(), found.end());
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

void App::OpenImagePicker() {
  CreateDirectories(data_dir + "/images");
  const std::vector<std::string> files = ImageFiles();
  const std::string current = FieldText(project->image_file);
  // The rows say what is true as the list opens: a picture now standing at
  // the name that could not be loaded is loaded, or found unreadable, first.
  if (ImageFault().Any() && PathOccupied(data_dir + "/images/" + current)) LoadImageFile(current);
  const FileFault fault = ImageFault();
  const bool missing = fault.Any();
  FileListRows rows = MakeFileListRows("(NO IMAGE)", files, current, fault.Word());
  if (files.empty()) ShowMessage("PUT PNG / JPG FILES IN THE IMAGES FOLDER");
  // Decoding waits for the commit: moving through a folder of large
  // pictures must never stall a frame. A cancel leaves the picture playing.
  OpenList("LOAD IMAGE  (IMAGES FOLDER)", std::move(rows.items), rows.selection, kColImageOrange, nullptr);
  // PickImageFile
  list.on_choose = [this, files, rows, current, missing](int row) {
    if (row == 0) {
      LoadImageFile("");
    } else if (row == rows.kept_row) {
      // The project's own name stays; a picture now standing at that name
      // is loaded (or the screen says why it cannot be).
      if (missing && PathOccupied(data_dir + "/images/" + current)) LoadImageFile(current);
    } else if (const int i = rows.FileOf(row, static_cast<int>(files.size())); i >= 0) {
      LoadImageFile(files[i]);
    }
  };
  // A on the name the project keeps keeps it, whether it is in use or not.
  list.row_action = [kept = rows.kept_row](int row) { return std::string(row == kept ? "KEEP" : ""); };
  list.row_word = [rows](int row) { return rows.WordOf(row); };
}

bool ImageClick(App& app, const Control& c) {
  if (c.index == 0) {
    app.OpenImagePicker();
    return true;
  }
  const int k = c.index - 1;
  if (k < 0 || k >= kImageParamCount) return true;
  const ParamDesc& d = ImageScanParams()[k];
  if (d.kind != kParamList) return true;
  float& value = app.project->image[k];
  const int n = d.option_count;
  if (n < 4) {
    SharedStore(value, NextOptionValue(SharedLoad(value), n));
    return true;
  }
  std::vector<std::string> items;
  for (int i = 0; i < n; ++i) items.push_back(d.option_labels ? SafeText(d.option_labels[i]) : "");
  // PickImageOption
  app.OpenList(std::string("IMAGE  ") + SafeText(d.name), std::move(items), OptionIndex(SharedLoad(value), n),
               kColImageOrange, [&value, n](int row) {
                 SharedStore(value, n < 2 ? 0.0f : static_cast<float>(row) / static_cast<float>(n - 1));
               });
  return true;
}

bool ImageAdjust(App& app, const Control& c, int delta, bool coarse) {
  const int k = c.index - 1;
  if (k < 0 || k >= kImageParamCount) return true;
  float v = SharedLoad(app.project->image[k]);
  StepParamValue(ImageScanParams()[k], v, delta, coarse);
  SharedStore(app.project->image[k], v);
  return true;
}

void App::LayoutImagePage() {
  controls.push_back(MakeControl(18, 344, 90, 62, kCtlImageRow, 0));
  for (int k = 0; k < kImageParamCount; ++k) {
    controls.push_back(MakeControl(114.0f + 62.0f * static_cast<float>(k), 344, 58, 62, kCtlImageRow, k + 1));
  }
}

void App::DrawImagePage(Canvas& canvas) {
  if (!engine) return;
  auto text = [&canvas](int font, const std::string& s, uint32_t col, int align, float size, float x, float y) {
    canvas.DrawText(font, s, col, align, size, x, y, 1.0f);
  };
  const ImageScan& scan = engine->image_scan;
  const bool loaded = ImageLoaded();
  const std::string file =
      ShowControlCharacters(FieldText(project->image_file));
  const float position = Unit(SharedLoad(engine->image_scan.scan_position));

  DrawFramedPanel(canvas, kColImageOrange, false, 8, 32, 416, 420);
  canvas.FillRect(kColImageOrange, 9, 33, 414, 3, 1.0f);
  text(kFontSemiBold, "IMAGE", kColText, kAlignLeft, 18, 18, 38);
  // A project may name a picture the images folder no longer has: the name
  // is kept for the next save, but shown as missing, not as loaded.
  // A long name is shortened with a mark so that the panel's edge never
  // cuts the word that says what is wrong.
  const FileFault fault = ImageFault();
  const bool missing = fault.Any();
  const float header = 424.0f - 8.0f - 90.0f;
  if (file.empty()) {
    text(kFontMono, "NO IMAGE LOADED", kColDimText, kAlignLeft, 9, 90, 45);
  } else if (missing) {
    const std::string tag = "  (" + fault.Word() + ")";
    text(kFontMono, FitTextWithDot(canvas, kFontMono, file, 9, header - canvas.MeasureText(kFontMono, tag, 9)) + tag,
         kColRed, kAlignLeft, 9, 90, 45);
  } else {
    text(kFontMono, FitTextWithDot(canvas, kFontMono, file, 9, header), kColImageOrange, kAlignLeft, 9, 90, 45);
  }
  canvas.FillRoundRect(kColBackground, 16, 60, 340, 260, 4, 1.0f);
  if (loaded) {
    canvas.BlitMask(scan.thumbnail.data(), scan.thumbnail_width, scan.thumbnail_height, 0xFFD8D8D8u, 18, 62, 336, 256);
  }

  ImageRoute routes[kVoiceCount];
  int first_user[kImageBandCount], users[kImageBandCount] = {};
  std::fill(std::begin(first_user), std::end(first_user), -1);
  for (int v = 0; v < kVoiceCount; ++v) {
    routes[v] = ImageRouteOf(*project, v);
    const int b = routes[v].band;
    if (b < 0) continue;
    if (users[b]++ == 0) first_user[b] = v;
  }
  for (int i = 0; i < kImageBandCount; ++i) {
    const float h = 25.6f * static_cast<float>(i);
    const bool used = first_user[i] >= 0;
    const uint32_t f = used ? TrackColour(first_user[i]) : kColImageOrange;
    if (i >= 1) canvas.Line(kColImageOrange, 18, h + 62, 354, h + 62, 1, 0.55f);
    if (loaded) {
      canvas.FillCircle(f, 18 + 336 * position, h + 74.8f, 3.5f, 1.0f);
      const float t = BandValue(*engine, *project, i) * 19.6f;
      canvas.FillRect(f, 350, h + 84.6f - t, 3, t, 1.0f);
    }
    canvas.FillRoundRect(used ? ScaleColour(f, 0.3f) : kColBackground, 360, h + 64, 56, 21.6f, 4, 1.0f);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", i + 1);
    text(kFontMono, number, used ? kColText : kColDimText, kAlignLeft, 8, 364, h + 69);
    if (used) {
      std::string who = "V" + std::to_string(first_user[i] + 1);
      if (users[i] >= 2) who += "+" + std::to_string(users[i] - 1);
      text(kFontSemiBold, who, f, kAlignRight, 9, 412, h + 68);
    } else {
      text(kFontSemiBold, "--", kColDimText, kAlignRight, 9, 412, h + 68);
    }
  }
  if (loaded) {
    canvas.Line(0xFFFFFFFFu, 18 + 336 * position, 62, 18 + 336 * position, 318, 1.5f, 0.85f);
  } else {
    // The hints sit on a plate of their own, clear of the band dividers, and
    // name the folder as this program finds it.
    const std::string folder = FittingPathTail(canvas, data_dir + "/images/", 8.5f, 320);
    canvas.FillRect(kColBackground, 18, missing ? 150 : 166, 336, missing ? 76 : 60, 1.0f);
    if (fault.kind == FileFault::kMissing) {
      const std::string said = "NOT FOUND: ";
      const float room = 336.0f - 8.0f - canvas.MeasureText(kFontMono, said, 9);
      text(kFontMono, said + FitTextWithDot(canvas, kFontMono, file, 9, room), kColRed, kAlignCentre, 9, 186, 158);
    } else if (missing) {
      // The file is there: what is wrong with it, the name giving way first.
      const std::string said = "CAN'T READ ";
      const std::string why = " (" + fault.reason + ")";
      const float room = 336.0f - 8.0f - canvas.MeasureText(kFontMono, said + why, 9);
      text(kFontMono, said + FitTextWithDot(canvas, kFontMono, file, 9, room) + why, kColRed, kAlignCentre, 9, 186, 158);
    }
    text(kFontMono, "A ON LOAD: PICK A PNG / JPG", kColDimText, kAlignCentre, 9, 186, 174);
    text(kFontMono, "FROM THE IMAGES FOLDER", kColDimText, kAlignCentre, 9, 186, 190);
    text(kFontMono, folder, kColDimText, kAlignCentre, 8.5f, 186, 206);
  }

  text(kFontMono, "SCANNER", ScaleColour(kColImageOrange, 0.8f), kAlignLeft, 8, 18, 330);
  canvas.Line(kColLine, 68, 335, 414, 335, 1, 1.0f);
  for (const Control& c : controls) {
    if (c.type != kCtlImageRow) continue;
    const float cx = c.x + c.w / 2;
    if (c.index == 0) {
      canvas.FillRoundRect(ScaleColour(kColImageOrange, 0.35f), c.x, c.y + 6, c.w, 34, 5, 1.0f);
      text(kFontSemiBold, "LOAD", kColText, kAlignCentre, 12, cx, c.y + 15);
      text(kFontMono, "A: CHOOSE", kColDimText, kAlignCentre, 8, cx, c.y + 47);
      continue;
    }
    const int k = c.index - 1;
    if (k < 0 || k >= kImageParamCount) continue;
    const ParamDesc& d = ImageScanParams()[k];
    const float v = Unit(SharedLoad(project->image[k]));
    DrawKnob(canvas, d, kColImageOrange, false, cx, c.y + 20, 14, v, v);
    text(kFontMono, SafeText(d.short_name), kColDimText, kAlignCentre, 8.5f, cx, c.y + 37);
    const std::string value = ParamValueText(d, v);
    // Inside the cell's focus ring, clear of its sides.
    text(kFontMedium, value, kColText, kAlignCentre,
         FittingTextSize(canvas, kFontMedium, value, {9.5f, 9.0f, 8.5f, 8.0f, 7.5f}, 7.0f, c.w - 4.0f), cx,
         c.y + 47);
  }
  text(kFontMono, "10 BANDS: EACH ONE'S BRIGHTNESS UNDER THE LINE IS", kColDimText, kAlignLeft, 8.5f, 18, 418);
  text(kFontMono, "LFO SHAPE IMAGE01-10, FOR ANY VOICE AND ANY KNOB", kColDimText, kAlignLeft, 8.5f, 18, 430);

  DrawFramedPanel(canvas, 0, false, 430, 32, 202, 420);
  text(kFontMono, "VOICES", kColDimText, kAlignLeft, 9, 440, 40);
  for (int i = 0; i < kVoiceCount; ++i) {
    const float t = 39.0f * static_cast<float>(i);
    const uint32_t colour = TrackColour(i);
    text(kFontSemiBold, "V" + std::to_string(i + 1), colour, kAlignLeft, 10, 440, t + 58);
    Engine* module = VoiceModule(i);
    text(kFontMono, module ? SafeText(module->Name()) : "", kColText, kAlignLeft, 8, 466, t + 60);
    const ImageRoute& r = routes[i];
    canvas.FillRoundRect(kColBackground, 440, t + 72, 182, 6, 3, 1.0f);
    if (r.band >= 0) {
      char band[16];
      std::snprintf(band, sizeof band, "IMAGE%02d", r.band + 1);
      text(kFontMono, band, colour, kAlignRight, 8, 622, t + 60);
      if (loaded) canvas.FillRoundRect(colour, 440, t + 72, 182 * BandValue(*engine, *project, r.band), 6, 3, 1.0f);
      text(kFontMono, "LFO -> " + ModDestinationLabel(i, r.dest), kColDimText, kAlignLeft, 7.5f, 440, t + 81);
    } else {
      text(kFontMono, "--", kColText, kAlignRight, 8, 622, t + 60);  // a thin stroke: dim would not read
      text(kFontMono, "NOT USED - LFO SHAPE IMAGE01-10", kColDimText, kAlignLeft, 7.5f, 440, t + 81);
    }
  }
  if (Control* f = SelectedControl()) DrawFocusGlow(canvas, *f, 0xFFFFFFFFu, held[kA], running_time);
}

}  // namespace fent

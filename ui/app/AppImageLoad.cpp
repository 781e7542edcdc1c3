// The IMAGE page's picture loading, also used after a project is loaded.
//
// Main thread: the picture is decoded into a temporary scanner record
// without any lock; only the swap into the engine's scanner happens with the
// engine mutex held, and the previous picture is freed here after unlocking,
// never on the audio thread.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/engine/AudioEngine.h"
#include "core/modulation/ImageScan.h"
#include "core/modulation/LoadImageLanes.h"
#include "core/text/NameText.h"
#include "ui/app/App.h"
#include "ui/widgets/FileNameField.h"

namespace fent {

bool App::LoadImageFile(const std::string& name) {
  if (!FileNameUsable(name, FieldText(project->image_file))) return false;
  auto picture = std::make_unique<ImageScan>();  // empty: no picture
  if (!name.empty()) {
    std::string error;
    const std::string path = data_dir + "/images/" + name;
    if (!LoadImageLanes(path, *picture, error)) {
      const std::string shown = ShowControlCharacters(name);
      std::printf("[fentrola] can't read image %s (%s)\n", shown.c_str(), error.c_str());
      ShowMessage("CAN'T READ ", shown, " (" + error + ")");
      // What the IMAGE page says while the project names it unloaded; another
      // picture chosen and refused changes nothing of that.
      if (name == FieldText(project->image_file)) image_fault = FileFault::OfFailedLoad(name, path, error);
      return false;
    }
  }
  image_fault = FileFault();
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    ImageScan::TakeImage(engine->image_scan, *picture);
  }
  picture.reset();  // the previous picture
  StoreFileName(project->image_file, name);
  return true;
}

bool App::ImageLoaded() const {
  if (!engine) return false;
  const ImageScan& scan = engine->image_scan;
  return scan.loaded && scan.thumbnail_width > 0 && scan.thumbnail_height > 0 &&
         scan.thumbnail.size() >= static_cast<size_t>(scan.thumbnail_width) * scan.thumbnail_height;
}

FileFault App::ImageFault() const {
  const std::string named = FieldText(project->image_file);
  if (named.empty() || ImageLoaded()) return {};
  return FileFault::OfNameNotInUse(named, image_fault);
}

}  // namespace fent

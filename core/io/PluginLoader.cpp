#include "core/io/PluginLoader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/registry/EngineRegistry.h"
#include "core/io/FileUtil.h"
#include "core/io/PluginApi.h"
#include "core/io/PluginHost.h"

namespace fent {
namespace {

// A descriptor claiming more rows than this is broken; only these are read.
constexpr int kMaxDescriptorRows = 256;
// Strings from a plug-in are read up to these lengths (an id longer than 15
// characters is refused anyway).
constexpr size_t kMaxIdRead = 64;
constexpr size_t kMaxTextRead = 255;

// Kept for the program's life on purpose (never destroyed, not even at exit):
// registry entries, voices and the audio engine hold pointers into it.
struct LoaderState {
  std::vector<std::unique_ptr<std::string>> strings;
  std::vector<PluginExtensionSlot> extensions;
  std::vector<std::unique_ptr<PluginHostApi>> hosts;
};

// Far beyond any real plug-in; a larger file is not one.
constexpr int64_t kMaxPluginFileBytes = 256LL * 1024 * 1024;

LoaderState& State() {
  static LoaderState* state = [] {
    auto* s = new LoaderState();
    s->extensions.reserve(kMaxPluginExtensions);
    return s;
  }();
  return *state;
}

std::string BoundedText(const char* text, size_t limit) {
  if (text == nullptr) return std::string();
  return std::string(text, strnlen(text, limit));
}

// Names of the sub-folders of folder (links followed), in byte order.
std::vector<std::string> ListFolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (stat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      names.push_back(name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Says what is wrong, so a plug-in author can mend the right thing.
std::string RefusalMessage(RegisterRefusal why, const std::string& id) {
  switch (why) {
    case RegisterRefusal::kBadId:
      return id.empty() ? std::string("EMPTY MODULE ID") : "ID TOO LONG: " + id;
    case RegisterRefusal::kFull: return "REGISTRY FULL: " + id;
    case RegisterRefusal::kTooManyParams: return "TOO MANY KNOBS: " + id;
    case RegisterRefusal::kBadKnobTable: return "BAD KNOB TABLE: " + id;
    case RegisterRefusal::kBadFactory: return "MODULE NOT MADE: " + id;
    default: return "ID IN USE: " + id;
  }
}

// Loads one shared object; returns what its log line says after the names.
std::string LoadSharedObject(const std::string& base, const std::string& folder_name,
                             const std::string& folder_path, const std::string& file_name,
                             int& count) {
  std::string name = folder_name;
  std::string text;
  std::string message;

  const std::string path = folder_path + "/" + file_name;
  // Only a regular file of a sane size reaches the dynamic loader, which
  // would otherwise open a FIFO or device put in its place and block on it.
  std::string refusal;
  if (!OpenRegularFile(path, kMaxPluginFileBytes, nullptr, &refusal)) {
    return "CANNOT OPEN: " + file_name + " (" + refusal + ")";
  }
  // Never closed: a refused plug-in's code stays loaded like an accepted one's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    return "CANNOT OPEN: " + (error != nullptr ? std::string(error) : file_name);
  }
  PluginEntryFn entry = reinterpret_cast<PluginEntryFn>(dlsym(handle, kPluginEntrySymbol));
  if (entry == nullptr) return "NOT A FENTROLA PLUGIN";

  auto host = std::make_unique<PluginHostApi>();
  std::memset(host.get(), 0, sizeof(PluginHostApi));
  host->abi = kPluginAbiHost;
  host->plugin_dir = InternString(folder_path);
  host->samples_dir = InternString(base + "/samples");
  host->load_wav = PluginHostLoadWav;
  host->free = PluginHostFree;
  host->log = PluginHostLog;

  const PluginDescriptor* returned = entry(host.get());
  if (returned == nullptr) return "PLUGIN REFUSED TO LOAD";
  // A version-4 descriptor may be only 40 bytes long: copy that much first
  // and the extension fields only once the version says they exist.
  PluginDescriptor desc;
  std::memset(&desc, 0, sizeof(desc));
  std::memcpy(&desc, returned, kPluginDescriptorV4Bytes);
  if (desc.abi < kPluginAbiMin || desc.abi > kPluginAbiMax) {
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "NEEDS PLUGIN ABI %d (APP HAS %d-%d)", desc.abi,
                  kPluginAbiMin, kPluginAbiMax);
    return buffer;
  }
  if (desc.abi >= kPluginAbiExtensions) std::memcpy(&desc, returned, sizeof(PluginDescriptor));

  if (desc.name != nullptr) name = BoundedText(desc.name, kMaxTextRead);
  text = BoundedText(desc.text, kMaxTextRead);

  PluginHostApi* kept_host = host.get();
  const int module_rows = desc.modules != nullptr ? std::min(desc.module_count, kMaxDescriptorRows) : 0;
  for (int i = 0; i < module_rows; ++i) {
    const PluginModuleEntry row = desc.modules[i];
    if (row.id == nullptr || row.create == nullptr) continue;
    const std::string id = BoundedText(row.id, kMaxIdRead);
    const char* category =
        InternString(row.category != nullptr ? BoundedText(row.category, kMaxTextRead) : "PLUGIN");
    const PluginEngineCreateFn create = row.create;
    RegisterRefusal why = RegisterRefusal::kNone;
    if (RegisterEngine(InternString(id), category,
                       [create, kept_host]() -> Engine* { return create(kept_host); }, true,
                       desc.abi, &why) == 1) {
      ++count;
    } else {
      message = RefusalMessage(why, id);
    }
  }

  if (desc.abi >= kPluginAbiExtensions && desc.extensions != nullptr) {
    LoaderState& state = State();
    const int rows = std::min(desc.extension_count, kMaxDescriptorRows);
    for (int i = 0; i < rows; ++i) {
      const PluginExtensionEntry row = desc.extensions[i];
      if (row.id == nullptr || row.create == nullptr) continue;
      PluginExtension* object = row.create(kept_host);
      if (object == nullptr) continue;
      if (static_cast<int>(state.extensions.size()) < kMaxPluginExtensions) {
        object->Start();
        state.extensions.push_back(
            PluginExtensionSlot{InternString(BoundedText(row.id, kMaxIdRead)), object});
        ++count;
      } else {
        delete object;
      }
    }
  }
  State().hosts.push_back(std::move(host));

  if (message.empty()) message = name + " " + text;
  return message;
}

}  // namespace

int LoadPlugins(const std::string& base) {
  int count = 0;
  const std::string plugins = base + "/plugins";
  for (const std::string& folder_name : ListFolders(plugins)) {
    const std::string folder_path = plugins + "/" + folder_name;
    for (const std::string& file_name : ListFilesWithExtension(folder_path, ".so")) {
      const std::string message = LoadSharedObject(base, folder_name, folder_path, file_name, count);
      std::printf("[fentrola] plugin %s/%s: %s\n", folder_name.c_str(), file_name.c_str(),
                  message.c_str());
    }
  }
  std::fflush(stdout);
  return count;
}

PluginExtension* ModulationPlugin() {
  const std::vector<PluginExtensionSlot>& list = State().extensions;
  return list.empty() ? nullptr : list.front().object;
}

const char* ModulationPluginId() {
  const std::vector<PluginExtensionSlot>& list = State().extensions;
  return list.empty() ? "" : list.front().id;
}

const std::vector<PluginExtensionSlot>& PluginExtensionList() { return State().extensions; }

const char* InternString(const std::string& text) {
  std::vector<std::unique_ptr<std::string>>& strings = State().strings;
  strings.push_back(std::make_unique<std::string>(text));
  return strings.back()->c_str();
}

}  // namespace fent

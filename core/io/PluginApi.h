// The records a plug-in shared object and the host exchange when the object
// is loaded: the host's service block, the descriptor the entry function
// returns, and its module and extension rows. They cross the boundary to code
// built elsewhere, so every offset and width below is part of the interface
// (64-bit little-endian; pointers are 8 bytes). Never reorder or resize a
// field; a newer interface version may only append.
//
// A plug-in exports, with C linkage,
//   fent::PluginDescriptor* fent_plugin_entry(fent::PluginHostApi* host);
// and returns null to refuse loading. Module rows make fent::Engine objects
// (core/Engine.h), extension rows make PluginExtension objects
// (core/io/PluginExtension.h).
//
// Threads: the loader reads these records on the main thread at start-up
// only. The host services may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent {

class Engine;
class PluginExtension;

// Interface versions the host accepts; it hands plug-ins kPluginAbiHost.
constexpr int32_t kPluginAbiMin = 4;
constexpr int32_t kPluginAbiMax = 6;
constexpr int32_t kPluginAbiHost = 6;
// From this version on a descriptor carries extension rows.
constexpr int32_t kPluginAbiExtensions = 5;

// Host services. load_wav reads a WAV file into one interleaved float array
// (returned through *data, released with free) and returns its frame count,
// 0 and null when the file gives no sample. log writes one log line.
using PluginHostLoadWavFn = int32_t (*)(const char* path, float** data, int32_t* channels,
                                        int32_t* rate);
using PluginHostFreeFn = void (*)(void* buffer);
using PluginHostLogFn = void (*)(const char* text);

struct PluginHostApi {
  int32_t abi;             // the host's interface version
  int32_t padding;         // zero
  const char* plugin_dir;  // the plug-in's own folder
  const char* samples_dir; // the base directory's samples folder
  PluginHostLoadWavFn load_wav;
  PluginHostFreeFn free;
  PluginHostLogFn log;
};
static_assert(sizeof(PluginHostApi) == 48);
static_assert(offsetof(PluginHostApi, abi) == 0);
static_assert(offsetof(PluginHostApi, plugin_dir) == 8);
static_assert(offsetof(PluginHostApi, samples_dir) == 16);
static_assert(offsetof(PluginHostApi, load_wav) == 24);
static_assert(offsetof(PluginHostApi, free) == 32);
static_assert(offsetof(PluginHostApi, log) == 40);

using PluginEngineCreateFn = Engine* (*)(PluginHostApi* host);
using PluginExtensionCreateFn = PluginExtension* (*)(PluginHostApi* host);

struct PluginModuleEntry {
  const char* id;        // at most 15 characters, unique; null skips the row
  const char* category;  // module picker group; null: "PLUGIN"
  PluginEngineCreateFn create;  // a new module per call; null skips the row
};
static_assert(sizeof(PluginModuleEntry) == 24);
static_assert(offsetof(PluginModuleEntry, id) == 0);
static_assert(offsetof(PluginModuleEntry, category) == 8);
static_assert(offsetof(PluginModuleEntry, create) == 16);

struct PluginExtensionEntry {
  const char* id;  // null skips the row
  PluginExtensionCreateFn create;  // the object or null; a null pointer skips the row
};
static_assert(sizeof(PluginExtensionEntry) == 16);
static_assert(offsetof(PluginExtensionEntry, id) == 0);
static_assert(offsetof(PluginExtensionEntry, create) == 8);

// Read by the host only while it loads the shared object; it copies every
// string it keeps. A version-4 descriptor may end after `modules` (40 bytes):
// the extension fields are read only from version 5 on.
struct PluginDescriptor {
  int32_t abi;                  // the version the plug-in was built for: 4, 5 or 6
  const char* name;             // display name; null: the folder name
  const char* text;             // one-line description; null: empty
  int32_t module_count;         // rows in modules; 0 or less: none
  const PluginModuleEntry* modules;
  int32_t extension_count;      // version 5 and later
  const PluginExtensionEntry* extensions;  // version 5 and later
};
static_assert(sizeof(PluginDescriptor) == 56);
static_assert(offsetof(PluginDescriptor, abi) == 0);
static_assert(offsetof(PluginDescriptor, name) == 8);
static_assert(offsetof(PluginDescriptor, text) == 16);
static_assert(offsetof(PluginDescriptor, module_count) == 24);
static_assert(offsetof(PluginDescriptor, modules) == 32);
static_assert(offsetof(PluginDescriptor, extension_count) == 40);
static_assert(offsetof(PluginDescriptor, extensions) == 48);
// The part of a descriptor every accepted version carries.
constexpr size_t kPluginDescriptorV4Bytes = 40;

using PluginEntryFn = PluginDescriptor* (*)(PluginHostApi* host);
constexpr const char* kPluginEntrySymbol = "fent_plugin_entry";

}  // namespace fent

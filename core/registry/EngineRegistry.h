// The module registry: the one list of sound-module types a voice can carry.
// Indices 0..8 are the built-in modules, then the plug-in modules in load
// order, then one placeholder per unknown module id met by the project reader.
//
// Threads: the list is built once under std::call_once by the first caller on
// any thread (concurrent first callers wait). Entries are appended only on the
// main thread (the plug-in loader before the audio engine exists, the project
// reader while it holds the engine mutex). Storage for kMaxRegistryEntries is
// reserved up front and entries are never moved, removed or reordered, so the
// audio thread may read an entry it already has the index of (its `abi`) while
// the main thread appends. FindEngine, RegisterEngine, FindOrAddMissingEngine
// and the prototype operations are main-thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/module/Engine.h"
#include "core/module/ParamDesc.h"
#include "core/registry/BuiltinModules.h"

namespace fent {

// Makes one new, uninitialised module; the caller owns it.
using EngineFactory = std::function<Engine*()>;

struct RegistryEntry {
  const char* id;        // 1..15 characters, unique; not copied, outlives the registry
  const char* category;  // group label of the module picker
  EngineFactory factory;
  bool plugin;   // the type comes from a plug-in
  bool missing;  // placeholder for an id no loaded code provides
  int32_t abi;   // interface version: kBuiltinAbi, or the plug-in's 4..6
};

constexpr int kMaxRegistryEntries = 96;
constexpr int kMaxModuleIdLength = 15;
// Interface version of built-in modules and missing-plug-in placeholders.
constexpr int32_t kBuiltinAbi = 1000;

// Why RegisterEngine refused a type (for the plug-in loader's message).
enum class RegisterRefusal {
  kNone = 0,
  kBadId,          // null, empty or longer than 15 characters
  kIdInUse,        // FindEngine already finds the id
  kFull,           // the registry holds 96 entries
  kBadFactory,     // empty factory, or it made no module
  kTooManyParams,  // the prototype's ParamCount is above 18
  kBadKnobTable,   // a negative ParamCount, or knobs but a null Params table
};

// The registry list, built with the nine built-ins on first use. Index it with
// a registry index (0..size-1); append only through the operations below.
const std::vector<RegistryEntry>& List();

// 1 when added, 0 when refused (reason in *why when given). The factory is
// called once here to make the type's prototype, whose knob count is checked:
// a module owns at most kMaxModuleParams knobs (25-value block minus the 7
// common ones). The checked prototype is kept as EnginePrototype of the entry.
int RegisterEngine(const char* id, const char* category, EngineFactory factory, bool plugin,
                   int abi, RegisterRefusal* why = nullptr);

// Index of the entry whose id equals id exactly (case-sensitive), or -1.
// A null id gives -1.
int FindEngine(const char* id);

// Index of the id's entry, else a new placeholder entry ("NOT INSTALLED",
// missing, abi 1000) whose factory makes a MissingEngine for the id cut to 15
// characters. An id of 16 or more characters first looks up its 15-character
// cut, so loading the same long id again finds the placeholder made before
// (or whatever entry already holds that cut id). -1 when the id is null or
// empty or the registry is full.
int FindOrAddMissingEngine(const char* id);

// The entry's prototype, made with its factory on first request and kept for
// the program's life; only for metadata queries (never Init'ed). Null for an
// index outside the list or when the factory made nothing.
Engine* EnginePrototype(int index);

// Module id of a voice in a new project; voices above 9 get "plaits".
const char* DefaultModuleId(unsigned voice);

// The module's own knob count, held to 0..kMaxModuleParams (0 without a
// prototype).
int EngineModuleParamCount(int index);
// Knob count of a voice carrying this module: its own knobs plus the 7
// common ones, so never above kVoiceParamSlots.
int EngineParamCount(int index);
// Descriptor of knob i of a voice carrying this module: the module's own
// knob i below its (held) count, else common knob i - count. An i outside
// 0..EngineParamCount-1 is held to that range.
const ParamDesc& EngineParamDesc(int index, int i);

}  // namespace fent

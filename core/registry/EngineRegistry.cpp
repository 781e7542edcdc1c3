/*
 * Holds the registry list, the per-index prototypes and the placeholder id strings as
 * function-local statics, each made on first use. MutableList seeds the nine built-ins once.
 * RegisterEngine and FindOrAddMissingEngine append entries, and EnginePrototype fills prototype
 * slots on demand from each entry's factory. Slot i of Prototypes always belongs to list entry i,
 * so both must grow only through these operations.
 */
#include "core/registry/EngineRegistry.h"

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/module/MissingEngine.h"
#include "core/text/NameText.h"

namespace fent {
namespace {

// One default per voice 0 to 9. Voices 8 and 9 both get "sampler".
const char* const kDefaultModuleIds[10] = {"plaits", "braids", "rings",  "elements", "tides",
                                           "warps",  "peaks",  "stages", "sampler",  "sampler"};

std::vector<RegistryEntry>& MutableList() {
  static std::vector<RegistryEntry> list;
  static std::once_flag built;
  std::call_once(built, [] {
    // Both appending operations refuse at kMaxRegistryEntries, so push_back never outgrows this
    // capacity and entries never move.
    list.reserve(kMaxRegistryEntries);
    for (const BuiltinModule& m : kBuiltinModules) {
      // Built-ins get no prototype here. EnginePrototype makes one on first request.
      list.push_back(RegistryEntry{m.id, m.category, m.factory, false, false, kBuiltinAbi});
    }
  });
  return list;
}

// Prototypes by registry index, kept for the program's life.
std::array<std::unique_ptr<Engine>, kMaxRegistryEntries>& Prototypes() {
  static std::array<std::unique_ptr<Engine>, kMaxRegistryEntries> prototypes;
  return prototypes;
}

// Heap copies of placeholder ids; a deque never moves its elements.
std::deque<std::string>& PlaceholderIds() {
  static std::deque<std::string> ids;
  return ids;
}

bool ValidIndex(int index) { return index >= 0 && index < static_cast<int>(MutableList().size()); }

}  // namespace

const std::vector<RegistryEntry>& List() { return MutableList(); }

int RegisterEngine(const char* id, const char* category, EngineFactory factory, bool plugin,
                   int abi, RegisterRefusal* why) {
  RegisterRefusal refusal = RegisterRefusal::kNone;
  std::vector<RegistryEntry>& list = MutableList();
  std::unique_ptr<Engine> prototype;
  // The checks run in this order, and the first failure decides the reason: a duplicate id on a
  // full registry reports kIdInUse. The factory runs only after the id and room checks pass.
  if (id == nullptr || id[0] == '\0' || std::strlen(id) > kMaxModuleIdLength) {
    refusal = RegisterRefusal::kBadId;
  } else if (FindEngine(id) >= 0) {
    refusal = RegisterRefusal::kIdInUse;
  } else if (list.size() >= kMaxRegistryEntries) {
    refusal = RegisterRefusal::kFull;
  } else if (!factory || !(prototype = std::unique_ptr<Engine>(factory()))) {
    refusal = RegisterRefusal::kBadFactory;
  } else {
    const int count = prototype->ParamCount();
    if (count > kMaxModuleParams) {
      refusal = RegisterRefusal::kTooManyParams;
    } else if (count < 0 || (count > 0 && prototype->Params() == nullptr)) {
      refusal = RegisterRefusal::kBadKnobTable;
    }
  }
  // *why is set on success too, to kNone.
  if (why != nullptr) *why = refusal;
  if (refusal != RegisterRefusal::kNone) return 0;

  // The index is taken before push_back, so the checked prototype lands in the new entry's slot.
  const size_t index = list.size();
  list.push_back(RegistryEntry{id, category, std::move(factory), plugin, false, abi});
  Prototypes()[index] = std::move(prototype);
  return 1;
}

int FindEngine(const char* id) {
  if (id == nullptr) return -1;
  const std::vector<RegistryEntry>& list = MutableList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (std::strcmp(list[i].id, id) == 0) return static_cast<int>(i);
  }
  return -1;
}

int FindOrAddMissingEngine(const char* id) {
  if (id == nullptr || id[0] == '\0') return -1;
  int found = FindEngine(id);
  if (found >= 0) return found;

  // Registered ids hold at most 15 bytes: a longer id is stored (and so
  // found again) by its cut, which never splits a character.
  const std::string_view whole(id);
  // For example, a 20-byte id is looked up and stored by its first 15 bytes, or fewer if a
  // character would be split.
  std::string cut(whole.substr(0, Utf8CutLength(whole, kMaxModuleIdLength)));
  found = FindEngine(cut.c_str());
  if (found >= 0) return found;

  std::vector<RegistryEntry>& list = MutableList();
  if (list.size() >= kMaxRegistryEntries) return -1;
  PlaceholderIds().push_back(std::move(cut));
  // The deque element keeps its address as more ids are added. That is why the entry's id and the
  // factory's captured pointer stay valid.
  const char* kept = PlaceholderIds().back().c_str();
  list.push_back(RegistryEntry{kept, "NOT INSTALLED",
                               [kept]() -> Engine* { return new MissingEngine(kept); }, false, true,
                               kBuiltinAbi});
  return static_cast<int>(list.size()) - 1;
}

Engine* EnginePrototype(int index) {
  if (!ValidIndex(index)) return nullptr;
  std::unique_ptr<Engine>& slot = Prototypes()[static_cast<size_t>(index)];
  if (!slot) {
    const RegistryEntry& entry = MutableList()[static_cast<size_t>(index)];
    // If the factory makes nothing, the slot stays empty, and the next call runs the factory
    // again.
    if (entry.factory) slot.reset(entry.factory());
  }
  return slot.get();
}

const char* DefaultModuleId(unsigned voice) {
  // Voices 10 and above get "plaits".
  return voice < 10 ? kDefaultModuleIds[voice] : "plaits";
}

int EngineModuleParamCount(int index) {
  Engine* prototype = EnginePrototype(index);
  if (prototype == nullptr) return 0;
  const int count = prototype->ParamCount();
  // The same clamp as ModuleParamCount, reached through the registry index.
  if (count <= 0 || prototype->Params() == nullptr) return 0;
  return count > kMaxModuleParams ? kMaxModuleParams : count;
}

int EngineParamCount(int index) { return EngineModuleParamCount(index) + kCommonVoiceParamCount; }

const ParamDesc& EngineParamDesc(int index, int i) {
  const int own = EngineModuleParamCount(index);
  const int total = own + kCommonVoiceParamCount;
  if (i < 0) i = 0;
  if (i >= total) i = total - 1;
  // i < own implies own > 0, which implies a prototype with a table exists.
  if (i < own) return EnginePrototype(index)->Params()[i];
  return CommonVoiceParams()[i - own];
}

}  // namespace fent

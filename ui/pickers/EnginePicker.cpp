// The module list of a voice and the effect list of a send slot. Moving
// through either list changes nothing; the choice takes effect when the list
// is committed (a module or effect swap is too heavy to preview row by row).
#include <cstdio>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/fx/FxRack.h"
#include "core/fx/FxRegistry.h"
#include "ui/app/App.h"
#include "ui/widgets/Palette.h"

namespace fent {

void App::OpenEnginePicker(int v) {
  if (!engine || v < 0 || v >= kVoiceCount) return;
  const int owner = engine->owner[v];
  if (owner >= 0) {
    ShowMessage("V" + std::to_string(v + 1) + " IS PART OF V" + std::to_string(owner + 1));
    return;
  }
  const std::vector<RegistryEntry>& registry = List();
  const int current = engine->voices[v].registry_index;
  std::vector<std::string> rows;
  std::vector<int> indices;
  int selection = 0;
  auto add = [&](int i) {
    const RegistryEntry& entry = registry[i];
    Engine* prototype = EnginePrototype(i);
    char text[96];
    std::snprintf(text, sizeof text, "%s%s  -  %s  -  %s",
                  entry.plugin ? "+ " : entry.missing ? "? " : "",
                  prototype ? SafeText(prototype->Name()) : SafeText(entry.id),
                  SafeText(entry.category), prototype ? SafeText(prototype->Subtitle()) : "");
    if (i == current) selection = static_cast<int>(rows.size());
    rows.emplace_back(text);
    indices.push_back(i);
  };
  const int count = static_cast<int>(registry.size());
  for (int i = 0; i < count; ++i) {
    if (!registry[i].plugin && (!registry[i].missing || i == current)) add(i);
  }
  for (int i = 0; i < count; ++i) {
    const RegistryEntry& entry = registry[i];
    if (entry.plugin ? (!entry.missing || i == current) : (entry.missing && i == current)) add(i);
  }
  if (rows.empty()) return;
  OpenList("V" + std::to_string(v + 1) + "  MODULE   (+ = PLUGIN)", std::move(rows), selection,
           TrackColour(v), nullptr);
  list.on_choose = [this, v, indices, current](int row) {
    if (row < 0 || row >= static_cast<int>(indices.size())) return;
    const int chosen = indices[row];
    if (chosen != current && VoiceHoldsSample(v)) {
      // Replacing a sampler drops the sample it plays: ask first, as a new
      // project does.
      std::string prompt = "REPLACE V";
      prompt += std::to_string(v + 1);
      prompt += " SAMPLER AND UNLOAD ITS SAMPLE?";
      Confirm(prompt, [this, v, chosen] { AssignVoiceEngine(v, chosen); });
      return;
    }
    AssignVoiceEngine(v, chosen);
  };
}

void App::OpenEffectPicker(int s) {
  if (!engine || s < 0 || s >= kFxSlotCount) return;
  std::vector<std::string> rows;
  for (const FxDescriptor& d : FxRegistry()) {
    rows.push_back(std::string(SafeText(d.name)) + "  -  " + SafeText(d.subtitle));
  }
  if (rows.empty()) return;
  OpenList(std::string("SEND ") + "ABC"[s] + "  EFFECT", std::move(rows), engine->fx_rack.type[s],
           kColEffectsPink, nullptr);
  list.on_choose = [this, s](int row) { AssignFxEffect(s, row); };
}

}  // namespace fent

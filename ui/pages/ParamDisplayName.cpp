/*
 * Labels a route destination code for a voice: the two fixed AMP and PITCH codes first, then knob
 * and common voice parameter codes through the engine's descriptor, then kit-lane codes. A voice
 * out of range or any unmatched code gives "---".
 */
#include "ui/pages/ParamDisplayName.h"

#include "core/engine/AudioEngine.h"
#include "core/project/VoiceParamsReset.h"

namespace fent {

std::string ParamDisplayName(AudioEngine& engine, int voice, int code) {
  if (code == kRouteDestAmp) return "AMP";
  if (code == kRouteDestPitch) return "PITCH";
  if (voice < 0 || voice >= kVoiceCount) return "---";
  Engine* module = engine.voices[voice].engine;
  const int count = ModuleParamCount(module);
  if (code >= 0 && code < count + kCommonVoiceParamCount) {
    const char* name = engine.VoiceParamDesc(voice, code).name;
    return name ? name : "";
  }
  if (module && code >= kRouteDestSubBase && code <= kRouteDestSubBase + 143) {
    // Lane codes pack lane × 12 + knob from kRouteDestSubBase, e.g. base + 26 is lane 2, knob 2.
    const int lane = (code - kRouteDestSubBase) / 12;
    const int k = (code - kRouteDestSubBase) % 12;
    if (lane < ModuleSubtrackCount(module) && k < ModuleSubtrackParamCount(module, lane)) {
      const ParamDesc* table = module->SubtrackParams(lane);
      const char* lane_name = module->SubtrackShortName(lane);
      if (table) {
        return std::string(lane_name ? lane_name : "") + " " +
               (table[k].short_name ? table[k].short_name : "");
      }
    }
  }
  return "---";
}

}  // namespace fent

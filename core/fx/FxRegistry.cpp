/*
 * Holds the constant table of the five effect types and the lookups on it. A row's position is its
 * type index. FindFx maps an id to that index by exact comparison. FxIndexOfSlot reads a project
 * slot's fixed-size id, which may lack a terminator, and falls back to the slot's default effect.
 * ResetFxSlot writes a row's id and knob defaults into a project slot.
 */
#include "core/fx/FxRegistry.h"

#include <cstdio>
#include <cstring>

#include "core/project/ProjectState.h"
#include "core/project/SharedValue.h"
#include "core/fx/FxFactories.h"
#include "core/fx/FxParams.h"

namespace fent {
namespace {

// Each row's help text holds newline-separated LABEL|TEXT lines with no trailing newline; the
// number of lines need not equal the knob count.
constexpr FxDescriptor kRows[kFxTypeCount] = {
    {"clouds", "CLOUDS", "GRANULAR PROCESSOR", CloudsParams, kCloudsParamCount, CreateCloudsFx,
     "POS|WHERE IN THE BUFFER GRAINS READ\n"
     "SIZE|GRAIN SIZE\n"
     "PITCH|TRANSPOSE THE GRAINS\n"
     "DENS|HOW MANY GRAINS (CENTRE = FEW)\n"
     "TEXT|GRAIN WINDOW SHAPE / DIFFUSION\n"
     "BLEND|DRY / WET INSIDE CLOUDS\n"
     "SPRD FDBK|STEREO SPREAD, FEEDBACK\n"
     "VERB|CLOUDS' OWN REVERB\n"
     "MODE|GRANULAR, STRETCH, LOOPING, SPECTRAL\n"
     "FRZ|A: FREEZE THE BUFFER\n"
     "QUAL|BUFFER LENGTH VS FIDELITY"},
    {"delay", "TAPE DELAY", "TEMPO-SYNCED ECHO", DelayParams, kDelayParamCount, CreateDelayFx,
     "TIME|NOTE VALUE, SYNCED TO THE TEMPO\n"
     "FDBK|REPEATS (HIGH = SELF-OSCILLATES)\n"
     "TONE|DARK <-> BRIGHT REPEATS\n"
     "PING|STEREO PING-PONG AMOUNT\n"
     "WOW|TAPE PITCH WOBBLE"},
    {"reverb", "REVERB", "GRIESINGER PLATE", ReverbParams, kReverbParamCount, CreateReverbFx,
     "TIME|DECAY TIME\n"
     "DAMP|HIGH-FREQUENCY DAMPING\n"
     "DIFF|DIFFUSION: SMOOTH VS GRAINY\n"
     "INPUT|INPUT GAIN INTO THE TANK"},
    {"ensemble", "ENSEMBLE", "RINGS STEREO CHORUS", EnsembleParams, kEnsembleParamCount,
     CreateEnsembleFx,
     "AMT|HOW MUCH CHORUS\n"
     "DEPTH|MODULATION DEPTH (WIDTH)\n"
     "|THE STEREO ENSEMBLE FROM RINGS"},
    {"shift", "PITCH SHIFT", "GRAINS + SHIMMER", ShiftParams, kShiftParamCount, CreateShiftFx,
     "PITCH|SHIFT -24..+24 SEMITONES\n"
     "FINE|FINE DETUNE\n"
     "SIZE|GRAIN SIZE: SHORT = METALLIC\n"
     "FDBK|FEED BACK: +12 = SHIMMER\n"
     "TONE|DARKEN THE FEEDBACK LOOP"},
};

}  // namespace

std::span<const FxDescriptor> FxRegistry() { return std::span<const FxDescriptor>(kRows); }

int FindFx(const char* id) {
  if (!id) return -1;
  // Linear scan with strcmp, so ids that differ in case or trailing space, and the empty string,
  // never match.
  for (int i = 0; i < kFxTypeCount; ++i) {
    if (std::strcmp(kRows[i].id, id) == 0) return i;
  }
  return -1;
}

const char* DefaultFxId(unsigned slot) {
  // Any slot above 1 gets reverb, including indices past the last slot.
  if (slot == 0) return "clouds";
  if (slot == 1) return "delay";
  return "reverb";
}

int FxIndexOfSlot(const FxSlotState* slots, int slot) {
  if (slots && slot >= 0 && slot < kFxSlotCount) {
    // One extra byte lets a terminator be added even when the id fills all of its bytes.
    char id[sizeof(slots[slot].id) + 1];
    std::memcpy(id, slots[slot].id, sizeof(slots[slot].id));
    id[sizeof(slots[slot].id)] = '\0';
    const int found = FindFx(id);
    if (found >= 0) return found;
  }
  // Reached for null slots, an out-of-range index or an unknown id. A negative slot converts to a
  // large unsigned value, so slot -1 gets reverb.
  return FindFx(DefaultFxId(static_cast<unsigned>(slot)));
}

int ResetFxSlot(FxSlotState& slot, int type) {
  if (type < 0 || type >= kFxTypeCount) {
    // A type outside the table is only logged, and the slot keeps its old contents.
    std::printf("[fentrola] effect type %d does not exist; slot left as it was\n", type);
    return -1;
  }
  const FxDescriptor& row = kRows[type];
  // snprintf truncates the id to fit and terminates it, but returns the length of the full id.
  const int length = std::snprintf(slot.id, sizeof(slot.id), "%s", row.id);
  for (int k = 0; k < kFxParamSlots; ++k) {
    // Knobs past this type's count are set to 0, so values left by an earlier type do not remain.
    SharedStore(slot.params[k], k < row.param_count ? row.params[k].default_value : 0.0f);
  }
  return length;
}

}  // namespace fent

// Knob descriptors: every knob in the rack (module, common voice knob, effect,
// modulation page, plug-in) is described by one ParamDesc and holds a float 0..1.
// The record crosses the plug-in boundary, so its layout is fixed and checked.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fent {

enum ParamKind : uint8_t {
  kParamPercent = 0,
  kParamBipolar = 1,
  kParamList = 2,
  kParamSemitones = 3,
  kParamCents = 4,
  kParamTime = 5,
  kParamSigned4 = 6,
  kParamTime5s = 7,
  kParamPercentFine = 8,
};

struct ParamDesc {
  const char* name;
  const char* short_name;
  uint8_t kind;
  float default_value;
  int32_t option_count;
  const char* const* option_labels;
};

static_assert(sizeof(ParamDesc) == 40, "ParamDesc is a plug-in record");
static_assert(offsetof(ParamDesc, name) == 0);
static_assert(offsetof(ParamDesc, short_name) == 8);
static_assert(offsetof(ParamDesc, kind) == 16);
static_assert(offsetof(ParamDesc, default_value) == 20);
static_assert(offsetof(ParamDesc, option_count) == 24);
static_assert(offsetof(ParamDesc, option_labels) == 32);

// Number of knobs every voice appends after its module's own knobs.
constexpr int kCommonVoiceParamCount = 7;
// Size of a voice's knob block; a module therefore owns at most 18 knobs.
constexpr int kVoiceParamSlots = 25;
constexpr int kMaxModuleParams = kVoiceParamSlots - kCommonVoiceParamCount;

// Indices of the common knobs relative to the module's own count.
enum CommonVoiceParam {
  kCommonAmpEnvelope = 0,
  kCommonAttack = 1,
  kCommonDecay = 2,
  kCommonSustain = 3,
  kCommonRelease = 4,
  kCommonGlide = 5,
  kCommonDrive = 6,
};

// Value text of x by the descriptor's kind.
std::string ParamValueText(const ParamDesc& desc, float x);
// The seven knobs every voice has after its module's own ones.
const ParamDesc* CommonVoiceParams();
// Envelope time curve: 1 ms at 0, 100 ms at 0.5, 10 s at 1.
float ParamTimeSeconds(float x);
// "C4", "A#-1", ... (at most 7 characters).
std::string NoteName(int note);
// Option index of a list knob with n options; 0 when n < 2. NaN gives 0.
// Inline: modules and the rack call it per control step.
inline int OptionIndex(float x, int n) {
  if (n < 2 || !std::isfinite(x)) return 0;
  const float v = std::floor(x * static_cast<float>(n - 1) + 0.5f);
  if (v < 0.0f) return 0;
  if (v > static_cast<float>(n - 1)) return n - 1;
  return static_cast<int>(v);
}
// Knob value that selects option index of n options.
float OptionValue(int index, int n);
// x held to 0..1; a non-finite value becomes fallback. Inline: called per
// sample and per knob across every library.
inline float ClampUnit(float x, float fallback = 0.0f) {
  if (!std::isfinite(x)) return fallback;
  return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

}  // namespace fent

/*
 * Turns a 0..1 knob value into display text according to its ParamDesc kind. It also maps list
 * options to and from knob values and holds the seven common voice knobs. FloorInt shields the int
 * conversions from NaN and from huge values. The envelope time curve is computed with exp2, and
 * its display text with pow.
 */
#include "core/module/ParamDesc.h"

#include <cmath>
#include <cstdio>

namespace fent {
namespace {

const char* const kEnvelopeOptions[] = {"OFF", "ADSR"};

// The row order must match the CommonVoiceParam enum, because callers index this table by those
// constants.
const ParamDesc kCommonParams[kCommonVoiceParamCount] = {
    {"AMP ENVELOPE", "ENV", kParamList, 0.0f, 2, kEnvelopeOptions},
    {"ATTACK", "ATK", kParamTime, 0.05f, 0, nullptr},
    {"DECAY", "DEC", kParamTime, 0.55f, 0, nullptr},
    {"SUSTAIN", "SUS", kParamPercent, 0.7f, 0, nullptr},
    {"RELEASE", "REL", kParamTime, 0.5f, 0, nullptr},
    {"GLIDE", "GLIDE", kParamPercent, 0.0f, 0, nullptr},
    {"DRIVE", "DRIVE", kParamPercent, 0.0f, 0, nullptr},
};

// Values that are not finite become 0, so NaN reads like the bottom of the knob.
float Clamped(float x) { return ClampUnit(x, 0.0f); }

// floor of a float expression as int, safe for NaN and huge values.
int FloorInt(float v) {
  if (!std::isfinite(v)) return 0;
  float f = std::floor(v);
  // These limits keep static_cast<int> in range; for example, 1e20 gives 2000000000.
  if (f > 2.0e9f) return 2000000000;
  if (f < -2.0e9f) return -2000000000;
  return static_cast<int>(f);
}

std::string Format(const char* fmt, int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string FormatDouble(const char* fmt, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

// Options are evenly spaced over 0..1. For example, index 1 of 3 gives 0.5, which OptionIndex
// rounds back to 1.
float OptionValue(int index, int n) {
  if (n <= 1) return 0.0f;
  return static_cast<float>(index) * (1.0f / static_cast<float>(n - 1));
}

const ParamDesc* CommonVoiceParams() { return kCommonParams; }

// 10000^x as 2^(x log2 10000): the voices read it every control step, and
// exp2 costs a fraction of pow.
float ParamTimeSeconds(float x) {
  constexpr float kLog2TenThousand = 13.287712379549449f;
  return std::exp2(Clamped(x) * kLog2TenThousand) * 0.001f;
}

std::string ParamValueText(const ParamDesc& desc, float x) {
  switch (desc.kind) {
    case kParamPercent:
      // Rounding to nearest: 0.5 gives 50.5, which floors to 50.
      return Format("%d", FloorInt(Clamped(x) * 100.0f + 0.5f));
    case kParamBipolar:
      // Not clamped. For example, 0 gives -99.5, floored to -100; 0.5 gives +0; and 1.5 gives
      // +200.
      return Format("%+d", FloorInt(x * 200.0f - 99.5f));
    case kParamList: {
      if (desc.option_labels == nullptr || desc.option_count < 1) return "";
      const char* label = desc.option_labels[OptionIndex(x, desc.option_count)];
      return label ? label : "";
    }
    case kParamSemitones:
      // 0 gives -23.5, floored to -24st; 1 gives 24.5, floored to +24st.
      return Format("%+dst", FloorInt(x * 48.0f - 23.5f));
    case kParamCents:
      return Format("%+dc", FloorInt(x * 100.0f - 49.5f));
    case kParamTime: {
      // t is in milliseconds, from 1 to 10000. For example, x = 0.5 gives t = 100, shown as
      // "100ms".
      const float t = std::pow(10000.0f, Clamped(x));
      // Values just under one second take this branch and can round up to "1000ms".
      if (t * 0.001f < 1.0f) return Format("%dms", static_cast<int>(t + 0.5f));
      return FormatDouble("%.2fs", static_cast<double>(t * 0.001f));
    }
    case kParamSigned4:
      // 0 gives -3.5, floored to -4; 1 gives 4.5, floored to +4.
      return Format("%+d", FloorInt(x * 8.0f - 3.5f));
    case kParamTime5s: {
      const float c = Clamped(x);
      const float s = c * 5.0f;
      // A straight 0..5 s line; for example, 0.1 gives 0.5 s, shown as "500ms".
      if (s < 1.0f) return Format("%dms", static_cast<int>(c * 5000.0f + 0.5f));
      return FormatDouble("%.2fs", static_cast<double>(s));
    }
    case kParamPercentFine:
      return FormatDouble("%.1f%%", static_cast<double>(Clamped(x) * 100.0f));
    // Unknown kinds, such as 9 or 200, show no text.
    default:
      return "";
  }
}

std::string NoteName(int note) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F",
                                         "F#", "G", "G#", "A", "A#", "B"};
  // The % operator keeps the sign of note, so a negative note is moved back into 0..11; for
  // example, -1 gives 11, which is "B".
  int r = note % 12;
  if (r < 0) r += 12;
  // Integer division truncates toward zero, so -1 gives octave -1, while 60 gives octave 4 ("C4").
  const int octave = note / 12 - 1;
  // The text is bounded to 7 characters, as an 8-byte field would hold it.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%d", kNames[r], octave);
  return std::string(buf).substr(0, 7);
}

}  // namespace fent

// A modulation plug-in for the MOD page tests: twelve sections, section 0
// with a two-option list and eight plain knobs, the others with 20 knobs;
// two outputs; it paints a small picture of the section and records what
// the page tells it. Used by the tests only.
#pragma once

#include <cstdio>
#include <vector>

#include "core/io/PluginExtension.h"

namespace fent::pagetest {

class TestModPlugin : public PluginExtension {
 public:
  const char* Name() override { return "TESTMOD"; }
  const char* Subtitle() override { return "RANDOM"; }
  const char* Help() override { return ""; }
  uint32_t AccentColour() override { return 0xFF40C0A0u; }
  fent::PageStyle PageStyle() override { return {{0, 0, 0, 0, 0}, 0, 2}; }
  int32_t OutputCount() override { return 2; }
  const char* OutputName(int32_t i) override { return i == 0 ? "LFO X1" : "SLEW"; }
  int32_t SectionCount() override { return 12; }
  const char* SectionName(int32_t) override { return "SEC"; }
  int32_t SectionParamCount(int32_t s) override { return s == 0 ? 9 : 20; }
  const ParamDesc* SectionParams(int32_t) override {
    static const char* const kTwo[] = {"OFF", "ON"};
    static ParamDesc params[20];
    for (auto& p : params) p = ParamDesc{"DEPTH", "DPTH", kParamPercent, 0.5f, 0, nullptr};
    params[0] = ParamDesc{"SYNC", "SYNC", kParamList, 0.0f, 2, kTwo};
    return params;
  }
  void Start() override {}
  void Process(const float*, const ModPluginInputs*, float* outputs, int32_t steps) override {
    for (int i = 0; i < 8 * steps; ++i) outputs[i] = 0.0f;
  }
  void ParamChanged(int32_t section, int32_t param, const float* values, float value) override {
    const bool inside = section >= 0 && section < 8 && param >= 0 && param < 18;
    changes.push_back({section, param, value, inside ? values[18 * section + param] : -1.0f});
  }
  void DrawSection(Painter& painter, const float* values, const float*, int32_t section, int32_t focused, float x,
                   float y, float w, float h) override {
    drawn_section = section;
    drawn_focus = focused;
    body_y = y;
    body_h = h;
    painter.Line(AccentColour(), x + 10, y + h / 2, x + w - 10, y + h / 2, 1.5f, 1.0f);
    painter.Disc(AccentColour(), x + 10 + (w - 20) * values[18 * section + 1], y + h / 2, 6, 1.0f);
    char text[32];
    std::snprintf(text, sizeof text, "SECTION %d", section + 1);
    painter.Text(1, text, 0xFFD8E0F0u, 0, 12, x + 10, y + 10, 1.0f);
  }
  bool DrawIcon(Painter&, uint32_t, float, float, float) override { return false; }
  struct Change {
    int section, param;
    float value;
    float in_block;  // the knob's value as the block handed over holds it
  };
  std::vector<Change> changes;
  int drawn_section = -1, drawn_focus = -2;
  float body_y = 0, body_h = 0;
};

}  // namespace fent::pagetest

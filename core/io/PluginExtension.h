// What the host and a plug-in's extension object (the first one kept is the
// modulation plug-in) exchange: the per-block input record and the abstract
// extension class. Both cross the boundary to code built elsewhere, so the
// record's offsets and the order of the virtual operations are fixed.
//
// Threads: Process runs on the audio thread once per block; the interface
// thread calls the other operations of the same object meanwhile, with no
// lock on either side (a plug-in must allow the overlap).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/module/Engine.h"
#include "core/module/Painter.h"
#include "core/module/ParamDesc.h"

namespace fent {

// Filled by the block renderer before each Process call.
struct ModPluginInputs {
  float bpm;                  // the block's tempo, 20..300
  float step_seconds;         // one 24-frame control step: 0.0005
  uint8_t playing;            // 1 while the transport runs
  uint8_t restart;            // 1 in the first block after construction or a transport start
  uint8_t beat[8];            // per control step: crossed a quarter-note line (while playing)
  uint8_t bar[8];             // per control step: crossed a bar line (while playing)
  uint16_t voice_triggers[8]; // per control step: bit v = voice v triggered a step
};
static_assert(offsetof(ModPluginInputs, step_seconds) == 4);
static_assert(offsetof(ModPluginInputs, playing) == 8);
static_assert(offsetof(ModPluginInputs, restart) == 9);
static_assert(offsetof(ModPluginInputs, beat) == 10);
static_assert(offsetof(ModPluginInputs, bar) == 18);
static_assert(offsetof(ModPluginInputs, voice_triggers) == 26);
// 42 bytes in use; the float alignment pads the record to 44.
static_assert(offsetof(ModPluginInputs, voice_triggers) + sizeof(uint16_t[8]) == 42);
static_assert(sizeof(ModPluginInputs) == 44);

// Counts the host uses at most.
constexpr int kModPluginOutputs = 8;

// Virtual operations in this fixed order (plug-ins call and override them by
// position): destructor, deleting destructor, Name ... DrawIcon. Never
// reorder, add or remove one.
class PluginExtension {
 public:
  virtual ~PluginExtension() {}
  virtual const char* Name() = 0;
  virtual const char* Subtitle() = 0;
  virtual const char* Help() = 0;
  virtual uint32_t AccentColour() = 0;  // 0xAARRGGBB, used as given
  virtual fent::PageStyle PageStyle() = 0;
  virtual int32_t OutputCount() = 0;
  virtual const char* OutputName(int32_t output) = 0;
  virtual int32_t SectionCount() = 0;
  virtual const char* SectionName(int32_t section) = 0;
  virtual int32_t SectionParamCount(int32_t section) = 0;
  virtual const ParamDesc* SectionParams(int32_t section) = 0;
  virtual void Start() = 0;
  // values: 8 sections x 18 knob values, section-major; outputs: steps x 8,
  // control-step-major.
  virtual void Process(const float* values, const ModPluginInputs* inputs, float* outputs,
                       int32_t steps) = 0;
  virtual void ParamChanged(int32_t section, int32_t param, const float* values, float value) = 0;
  virtual void DrawSection(Painter& painter, const float* values, const float* outputs,
                           int32_t section, int32_t focused, float x, float y, float w,
                           float h) = 0;
  virtual bool DrawIcon(Painter& painter, uint32_t colour, float cx, float cy, float size) = 0;
};

}  // namespace fent

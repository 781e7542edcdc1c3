// The voice module contract. The audio engine owns one Engine per voice and
// drives it 24 frames at a time; the interface asks it for names, knob tables
// and drawing. Plug-ins compiled elsewhere return Engine objects whose virtual
// table the host calls by position: never reorder, add or remove an operation.
//
// Threads: Render, NoteOn, NoteOff, SetSubtrackValues, TriggerSubtrack,
// WantsVoiceInput, SetVoiceInput, SetTempo and RenderExtraOutput run on the
// audio side, one thread at a time per module. DisplayText, DrawPanel,
// DrawIcon, PageStyle and the metadata operations run on the interface thread
// while the module renders; they may only read state the audio side writes
// whole. Init and destruction never overlap rendering of the same object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/module/Painter.h"
#include "core/module/ParamDesc.h"

namespace fent {

struct EngineIdentity {
  uint32_t colour;  // 0xRRGGBB accent; the top byte is ignored
  const char* id;   // lower-case id for built-in icons
};
static_assert(sizeof(EngineIdentity) == 16);
static_assert(offsetof(EngineIdentity, colour) == 0);
static_assert(offsetof(EngineIdentity, id) == 8);

struct PageStyle {
  uint32_t colours[5];  // 0xAARRGGBB; 0 means the default colour of that slot
  int32_t knob_style;   // 0..4, 0 = standard knobs
  int32_t label_font;   // 0..2
};
static_assert(sizeof(PageStyle) == 28);
static_assert(offsetof(PageStyle, knob_style) == 20);
static_assert(offsetof(PageStyle, label_font) == 24);

// Default colours that stand in for a 0 in PageStyle::colours.
constexpr uint32_t kPageStyleDefaultColours[5] = {0xFF111729, 0xFF1A2238, 0xFFD8E0F0, 0xFF6F7B9C,
                                                  0xFF161E33};

// The host uses at most this many kit sub-tracks and knobs per sub-track.
constexpr int kMaxSubtracks = 12;
constexpr int kMaxSubtrackParams = 12;

class Engine {
 public:
  virtual ~Engine() {}                                     // slots 0, 1
  virtual const char* Name() = 0;                          // 2
  virtual const char* Subtitle() = 0;                      // 3
  virtual const char* Description() = 0;                   // 4
  virtual EngineIdentity Identity() = 0;                   // 5
  virtual const char* Help() = 0;                          // 6
  virtual int ParamCount() = 0;                            // 7
  virtual const ParamDesc* Params() = 0;                   // 8
  virtual int ReservedInt() { return 4; }                  // 9 (never consulted)
  virtual void Init() = 0;                                 // 10
  virtual void NoteOn(int note, float velocity) = 0;       // 11
  virtual void NoteOff() = 0;                              // 12
  // pitch: semitones on the MIDI note scale (note 60 renders at 60.0).
  virtual void Render(const float* params, float* left, float* right, int frames,
                      float pitch) = 0;                    // 13
  virtual bool UsesAmpEnvelope() { return false; }         // 14
  virtual bool IsSampler() { return false; }               // 15
  virtual int SubtrackCount() { return 0; }                // 16
  virtual const char* SubtrackName(int) { return ""; }     // 17
  virtual const char* SubtrackShortName(int) { return ""; }  // 18
  virtual int SubtrackParamCount(int) { return 0; }        // 19
  virtual const ParamDesc* SubtrackParams(int) { return nullptr; }  // 20
  virtual int SubtrackForNote(int) { return -1; }          // 21
  // values: the voice's effective 12 x 12 sub-track knob block (row = sub-track).
  virtual void SetSubtrackValues(const float*) {}          // 22
  virtual void TriggerSubtrack(int, float) {}              // 23
  // The type is named like the operation; subclasses write fent::PageStyle.
  virtual fent::PageStyle PageStyle() { return fent::PageStyle{{0, 0, 0, 0, 0}, 0, 2}; }  // 24
  virtual void DrawPanel(Painter&, const float*, float, float, float, float) {}  // 25
  virtual int VoiceSpan() { return 1; }                    // 26
  virtual bool DrawIcon(Painter&, unsigned, float, float, float) { return false; }  // 27
  virtual std::string DisplayText(const float* params) = 0;  // 28
  virtual bool WantsVoiceInput(const float*, int*) { return false; }  // 29
  virtual void SetVoiceInput(const float*, const float*, int = 192) {}  // 30
  virtual int ExtraOutputCount() { return 0; }             // 31
  virtual const char* ExtraOutputName(int) { return ""; }  // 32
  // Silence unless overridden. Defined here, like every operation with a
  // body, so a plug-in built from these headers alone needs nothing the
  // host would have to export.
  virtual void RenderExtraOutput(int, float* left, float* right, int frames = 24) {  // 33
    if (frames <= 0) return;
    std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
    std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
  }
  virtual void SetTempo(float) {}                          // 34
};

}  // namespace fent

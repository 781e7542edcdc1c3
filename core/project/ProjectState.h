// The project: the whole song and rack setting as one fixed-size record, made
// once at start-up and never reallocated, so the audio thread reaches any step
// or value by index without allocation, locking or pointer chasing.
//
// Threads:
// - The interface thread writes any field (and is the only writer of text
//   fields, ids and parameter locks). The audio thread reads the record
//   every block and writes a few values itself: knob `values`, mixer `level`
//   and `pan`, the `depth` of route 0 (MIDI control changes) and, while live
//   recording, `on`/`note`/`velocity` of steps. Every numeric field both
//   threads touch is read and written whole with SharedLoad / SharedStore
//   (core/SharedValue.h, relaxed atomics of the field's width); no
//   consistency across fields is promised outside the engine mutex.
// - Whole-project changes (ResetProject, loading, the demo) and changes of
//   module or effect ids run on the interface thread with the engine mutex
//   held, so the audio thread never renders meanwhile.
// - Text fields (name, ids, file names) are written only by the interface
//   thread, with bounded copies (CopyText) that always terminate.
// - The project writer reads the record on the interface thread without the
//   engine mutex while the audio thread runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/module/ParamDesc.h"

namespace fent {

class AudioEngine;

constexpr int kVoiceCount = 10;
constexpr int kPatternCount = 16;
constexpr int kStepCount = 64;
constexpr int kLaneCount = 12;
constexpr int kSubtrackSlots = 12;       // sub-tracks a voice keeps values for
constexpr int kSubtrackParamSlots = 12;  // knobs per sub-track
constexpr int kRouteCount = 4;
constexpr int kFxSlotCount = 3;
constexpr int kFxParamSlots = 12;
constexpr int kSongRowCount = 64;
constexpr int kMarblesParamCount = 18;
constexpr int kImageParamCount = 5;
constexpr int kImageBandCount = 10;
constexpr int kModSectionSlots = 8;
constexpr int kModParamSlots = 18;
constexpr int kLockCount = 25;

// Parameter locks: 0xFFFF is none; any other value u is the knob value
// u / 65534 (65534 is full scale).
constexpr uint16_t kLockNone = 0xFFFF;
constexpr uint16_t kLockFullScale = 65534;

// The name of a project begun anew (also of a file without a "name" line).
inline constexpr const char* kDefaultProjectName = "UNTITLED";

// Route sources.
constexpr int kRouteSourceCount = 34;         // 0..33
constexpr int kRouteSourceOwnImageLane = 11;  // older files only
constexpr int kRouteSourceImageBand0 = 16;
// Route destinations.
constexpr int16_t kRouteDestNone = -1;
constexpr int16_t kRouteDestPitch = 100;
constexpr int16_t kRouteDestAmp = 101;
constexpr int16_t kRouteDestSubBase = 200;  // + 12 * sub-track + knob

struct LfoRoute {
  uint8_t source;     // 0..33
  uint8_t sync;       // 1: rate picks a tempo-synced beat length
  uint8_t retrigger;  // 1: a note-on restarts the phase
  int16_t dest;       // -1 none, 0..24 knob, 100 pitch, 101 amp, 200 + 12 s + k
  float rate;         // 0..1
  float depth;        // -1..1
  float phase;        // 0..1
};

struct VoiceParams {
  float values[kVoiceParamSlots];  // module knobs 0..n-1, then the 7 common knobs
  LfoRoute lfo[kRouteCount];
  float sub_values[kSubtrackSlots][kSubtrackParamSlots];  // kit values [sub-track][knob]
};

struct MixerStrip {
  float level;              // 0.75
  float pan;                // 0..1, 0.5 centre
  float send[kFxSlotCount]; // to effect slots 0, 1, 2
  uint8_t mute;
  uint8_t solo;
};

struct FxSlotState {
  char id[16];                  // effect id, at most 15 characters
  float params[kFxParamSlots];  // knob values in descriptor order, unused 0
};

struct VoiceScale {
  uint8_t root;        // 0..11
  uint8_t scale;       // 0..19
  uint8_t snap_notes;  // 0/1
  uint8_t snap_mod;    // 0/1
};

struct SongRow {
  uint8_t repeats;                 // 1..16 bars
  int8_t pattern[kVoiceCount];     // 0..15, or -1 for a rest
};

struct Step {
  uint8_t on;
  uint8_t note;         // 0..127 (unused in lane steps)
  uint8_t velocity;     // 1..127
  uint8_t length;       // gate length in quarters of a step
  uint8_t probability;  // 0..100
  uint8_t ratchet;      // 1..4
  int8_t micro;         // -11..11 twenty-fourths of a step
  uint16_t locks[kLockCount];  // kLockNone or 0..65534
};

struct Track {
  uint8_t length;  // 1..64
  uint8_t rate;    // 0..4
  Step steps[kStepCount];
  Step lanes[kLaneCount][kStepCount];
};

struct ProjectState {
  // Zero bytes, then the construction values (not the reset defaults: call
  // ResetProject before the record is used).
  ProjectState();

  char name[24];
  float bpm;
  float swing;
  float master;
  VoiceParams voice[kVoiceCount];
  MixerStrip mixer[kVoiceCount];
  FxSlotState fx[kFxSlotCount];
  float returns[kFxSlotCount];
  float marbles[kMarblesParamCount];
  VoiceScale scale[kVoiceCount];
  char image_file[64];
  char module_id[kVoiceCount][16];
  char track_sample[kVoiceCount][64];
  int8_t image_bands[kImageBandCount];  // voice fed by band j, or -1
  float image[kImageParamCount];
  float mod_values[kModSectionSlots][kModParamSlots];
  uint8_t song_mode;
  uint8_t song_loop;
  int32_t song_length;  // 1..64
  SongRow song[kSongRowCount];
  Track track[kPatternCount][kVoiceCount];  // [pattern][voice]
};

// The effect block as the rack reads it: three slots, then their returns.
static_assert(offsetof(ProjectState, returns) ==
              offsetof(ProjectState, fx) + sizeof(FxSlotState) * kFxSlotCount);

// Default records.
Step DefaultStep();
void ResetTrack(Track& track);

// Bounded copy into a fixed character field: truncates (between UTF-8
// characters, never inside one), always terminates. `text` is a C string.
void CopyText(char* dest, size_t capacity, const char* text);
template <size_t N>
inline void CopyText(char (&dest)[N], const char* text) { CopyText(dest, N, text); }
template <size_t N>
inline void CopyText(char (&dest)[N], const std::string& text) { CopyText(dest, N, text.c_str()); }

// The default project (steps 1..12 of a reset: kept project-file lines and
// missing ids cleared, every value at its default, default module ids with
// their knob defaults, default effects) without touching an engine.
void ResetProjectData(ProjectState& project);

// ResetProjectData, then the audio engine's voices and effect slots brought in
// line with the project's ids. The caller holds the engine mutex.
void ResetProject(ProjectState& project, AudioEngine& engine);

// Registry index of the voice's module: FindEngine of its module_id, else of
// the voice's default module id.
int VoiceModuleIndex(const ProjectState& project, int voice);

// True when the voice's module_id names a registry placeholder for a missing
// module and is the id read from the last loaded file (that id cut to a
// registry id's 15 characters).
bool VoiceIsMissingPlugin(const ProjectState& project, int voice);

// The name a knob is saved and found under: its own name, or "P" and its
// 1-based place in its table when a module (a plug-in) gives it no name, so
// every knob line written can be read back.
std::string SavedParamName(const ParamDesc& desc, int index);

// First knob index of the voice (below its knob count) whose descriptor name
// equals name exactly, or -1.
int FindParam(const ProjectState& project, int voice, const char* name);
int FindParam(const ProjectState& project, int voice, const std::string& name);

// First kit sub-track parameter of the voice's module named name: stores the
// sub-track and knob index and returns true.
bool FindSubParam(const ProjectState& project, int voice, const char* name, int* sub, int* param);
bool FindSubParam(const ProjectState& project, int voice, const std::string& name, int* sub,
                  int* param);

}  // namespace fent

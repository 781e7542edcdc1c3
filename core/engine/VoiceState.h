// A voice's running state inside the audio engine: its module, envelope,
// routes, held notes, locks in force, this block's and the previous block's
// output, and what the interface shows of it.
//
// Threads: the audio thread writes everything here, either at block start
// (events, sequencer) or from the voice's own job (audio or worker thread;
// each job touches only its own voice and the output blocks of its
// followers). Fields marked (shown) are also read by the interface thread
// without a lock: they are written and read whole with SharedStore /
// SharedLoad (core/SharedValue.h). `engine` and `registry_index` change only
// under the engine mutex (AudioEngine::SetVoiceEngine), on the interface
// thread, which is also the only thread that reads them outside a block.
#pragma once

#include <cstdint>

#include "core/dsp/AcCoupling.h"
#include "core/module/Engine.h"
#include "core/module/ParamDesc.h"
#include "core/project/ProjectState.h"

namespace fent {

constexpr int kBlockFrames = 192;
constexpr int kControlSteps = 8;
constexpr int kControlFrames = 24;
constexpr int kMaxHeldNotes = 8;
constexpr int kVoiceScopePoints = 128;
constexpr int kVoiceScopeRing = 512;

struct LfoState {
  float phase;        // running phase 0..1 (shown)
  float value;        // output of the last control step (shown)
  float pitch_value;  // what a pitch destination takes (volts for marbles sources)
  float rnd_prev;
  float rnd_cur;
  uint32_t seed;      // xorshift state, seeded per voice and route
  // The rate in Hz last worked out, and what it was worked out from: a held
  // rate knob costs no exponential per control step.
  float rate_hz = 0.0f;
  float rate_knob = 0.0f;
  float rate_bpm = 0.0f;
  uint8_t rate_sync = 0xFF;  // none yet
};

struct VoiceState {
  Engine* engine = nullptr;  // owned
  int32_t registry_index = -1;
  int32_t env_stage = 0;     // 0 idle, 1 attack, 2 decay/sustain, 3 release
  float env_level = 0.0f;
  LfoState lfo[kRouteCount] = {};
  float target_pitch = 60.0f;
  float pitch = 60.0f;
  float bend = 0.0f;         // semitones
  float velocity = 0.8f;
  bool gate = false;
  int32_t held[kMaxHeldNotes] = {};
  int32_t held_count = 0;
  uint16_t locks[kLockCount] = {};  // in force, kLockNone = none (shown)
  float shown_params[kVoiceParamSlots] = {};  // knob values as last rendered (shown)
  float out_left[kBlockFrames] = {};
  float out_right[kBlockFrames] = {};
  float prev_left[kBlockFrames] = {};
  float prev_right[kBlockFrames] = {};
  // The output's AC coupling, the voice's last stage: what the mixer, the
  // sends, the stems, the scope and a voice listening to this one (warps)
  // take has no offset. A follower's coupling runs in its owner's job.
  AcCoupling coupling;
  // Set by the voice's own job when this block's output has a sample that is
  // not zero, so the mixer need not look for silence in it.
  bool out_sounding = false;
  // The noise and random draws of this voice's module (SharedRandomState),
  // whichever thread renders it; each voice starts from its own value.
  uint32_t random_state = 33u;
  float meter = 0.0f;                       // (shown)
  float scope[kVoiceScopePoints] = {};      // (shown)
  float scope_ring[kVoiceScopeRing] = {};
  int32_t scope_index = 0;
  int32_t scope_zero_run = 0;  // entries written to scope_ring since its last non-zero one
  double gate_end = -1.0;    // tick at which the sounding step note ends
  int32_t step_note = -1;
  int32_t step_index = -1;
  float snapped_pitch = 60.0f;
  float lamp = 0.0f;         // (shown)
  float gain = 0.0f;         // previous control step's gain
  int64_t skip_step = -1;
  bool prob_pass = true;
  uint16_t lane_locks[kLaneCount][kSubtrackParamSlots] = {};  // (shown)
  // Effective kit values of the last control step; modules may keep the
  // pointer, so the block stays at this address for the engine's life (shown).
  float sub_params[kSubtrackSlots][kSubtrackParamSlots] = {};
  float lane_lamps[kLaneCount] = {};  // (shown)
  bool lane_prob_pass[kLaneCount] = {};
  int64_t lane_skip_step[kLaneCount] = {};
};

}  // namespace fent

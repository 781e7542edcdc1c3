// One voice's 192-frame block: step events, modulation routes, knob values
// with locks and modulation, glide and pitch snapping, the module's Render 24
// frames at a time, extra outputs into follower voices, the amplitude
// envelope, gain ramp, drive, the output guard and the AC coupling, then
// lamps, scope, meter.
//
// Threads: the voice's job, on the audio device thread or a worker thread,
// concurrently with the other voices' jobs. A job writes only its own
// VoiceState, its own per-voice entries and its followers' output blocks; it
// reads the project (whole values), the block's modulation source outputs,
// other voices' previous blocks (rewritten only after all jobs) and the
// sticks. Shown values are published with SharedStore.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/engine/AudioEngine.h"
#include "core/dsp/SharedRandomState.h"
#include "core/registry/EngineRegistry.h"
#include "core/engine/LfoRoutes.h"
#include "core/project/Scales.h"
#include "core/engine/ScopeTrigger.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"

namespace fent {
namespace {

constexpr float kLockScale = 1.0f / 65534.0f;
constexpr float kGlideThreshold = 0.001f;

// A route's depth held to -1..1; not finite gives 0. Without branches.
float HoldDepth(float d) {
  const float held = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
  return std::fabs(d) <= std::numeric_limits<float>::max() ? held : 0.0f;
}

// True when every sample of both channels is zero (either sign). A NaN is
// not silence. A sounding voice mostly fails at its first sample; a silent
// chunk is then a few vector compares, with no exit per sample.
bool IsSilent(const float* __restrict left, const float* __restrict right) {
  if (left[0] != 0.0f || right[0] != 0.0f) return false;
  unsigned sounding = 0;
  for (int k = 0; k < kControlFrames; ++k) {
    sounding |= static_cast<unsigned>(left[k] != 0.0f) | static_cast<unsigned>(right[k] != 0.0f);
  }
  return sounding == 0;
}

// A gain ramp between two finite gains of positive sign turns a zero sample
// into the same zero (drive and guard keep it too), so such a chunk needs no
// work.
bool GainKeepsZero(float g0, float g1) {
  return !std::signbit(g0) && !std::signbit(g1) && std::isfinite(g0) && std::isfinite(g1);
}

// The drive stage on one channel of a chunk: SoftClip(x * push) / back,
// guarded. The soft limit is worked out for every sample and the clip then
// selected (the same values as SoftClip), so both loops vectorise.
void DriveChunk(float* __restrict x, const float* __restrict ramp, float push, float back) {
  float pushed[kControlFrames];
  float limited[kControlFrames];
  for (int k = 0; k < kControlFrames; ++k) {
    const float y = x[k] * ramp[k] * push;
    const float y2 = y * y;
    pushed[k] = y;
    limited[k] = y * (27.0f + y2) / (27.0f + 9.0f * y2);
  }
  for (int k = 0; k < kControlFrames; ++k) {
    const float y = pushed[k];
    const float lim = limited[k];
    const float clipped = y > 3.0f ? 1.0f : (y < -3.0f ? -1.0f : lim);
    x[k] = GuardVoiceSample(clipped / back);
  }
}

// Gain ramp (from g0 to g across the chunk), drive when on, guard.
void GainStage(float* __restrict left, float* __restrict right, float g0, float g,
               float drive) {
  const float rise = g - g0;
  float ramp[kControlFrames];
  for (int k = 0; k < kControlFrames; ++k) {
    ramp[k] = g0 + rise * static_cast<float>(k + 1) * (1.0f / kControlFrames);
  }
  if (drive > kDriveThreshold) {
    const float push = 1.0f + 8.0f * drive;
    const float back = 1.0f + 1.5f * drive;
    DriveChunk(left, ramp, push, back);
    DriveChunk(right, ramp, push, back);
  } else {
    for (int k = 0; k < kControlFrames; ++k) {
      left[k] = GuardVoiceSample(left[k] * ramp[k]);
      right[k] = GuardVoiceSample(right[k] * ramp[k]);
    }
  }
}

// The bits of the chunk's largest |left| + |right|. Every sample is finite
// (guarded, then coupled), and the bit patterns of non-negative finite floats
// order like their values, so an integer maximum (which vectorises) gives the
// float one.
int32_t ChunkPeakBits(const float* __restrict left, const float* __restrict right) {
  int32_t peak = 0;
  for (int k = 0; k < kControlFrames; ++k) {
    const float x = std::fabs(left[k]) + std::fabs(right[k]);
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    peak = peak < bits ? bits : peak;
  }
  return peak;
}

// Knob values of a control step: the lock in force, else the stored value;
// slots from `held` on are 0. Every lock's value is worked out and then
// selected, so the loops vectorise.
void KnobValues(const uint16_t* __restrict locks, const float* __restrict stored, int held,
                float* __restrict p) {
  float lock_value[kVoiceParamSlots];
  float locked[kVoiceParamSlots];
  for (int i = 0; i < kVoiceParamSlots; ++i) {
    lock_value[i] = static_cast<float>(locks[i]);
    locked[i] = lock_value[i] * kLockScale;
  }
  constexpr float kNoLock = static_cast<float>(kLockNone);
  for (int i = 0; i < kVoiceParamSlots; ++i) {
    const float a = locked[i];
    const float b = stored[i];
    p[i] = lock_value[i] != kNoLock ? a : b;
  }
  for (int i = held; i < kVoiceParamSlots; ++i) p[i] = 0.0f;
}

// ClampUnit over every slot, without branches.
void ClampKnobs(float* __restrict p) {
  for (int i = 0; i < kVoiceParamSlots; ++i) {
    const float x = p[i];
    const float held = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    p[i] = std::fabs(x) <= std::numeric_limits<float>::max() ? held : 0.0f;
  }
}

struct LaneTrigger {
  int lane;
  float velocity;
};

}  // namespace

void AudioEngine::VoiceJob(void* engine, int index) {
  static_cast<AudioEngine*>(engine)->RenderVoice(kVoiceRenderOrder[index]);
}

void AudioEngine::RenderVoice(int v) {
  VoiceState& vs = voices[v];
  vs.out_sounding = false;
  if (owner[v] != -1) {
    if (!follower_seen_[v]) {
      follower_seen_[v] = true;
      if (vs.engine != nullptr) vs.engine->NoteOff();
      vs.gate_end = -1.0;
      vs.gate = false;
      vs.held_count = 0;
      vs.step_note = -1;
      vs.env_stage = kEnvIdle;
      vs.env_level = 0.0f;
    }
    const int o = owner[v];
    if (!(v - o - 1 < extra_outputs[o])) {
      std::memset(vs.out_left, 0, sizeof vs.out_left);
      std::memset(vs.out_right, 0, sizeof vs.out_right);
    }
    return;
  }
  follower_seen_[v] = false;
  Engine* const e = vs.engine;
  if (e == nullptr) {
    std::memset(vs.out_left, 0, sizeof vs.out_left);
    std::memset(vs.out_right, 0, sizeof vs.out_right);
    SharedStore(vs.meter, 0.9f * vs.meter);
    return;
  }
  // A plug-in taken out for being too slow is not called again.
  if (TakenOut(v)) {
    SilenceVoiceFrom(v, 0);
    vs.gain = 0.0f;
    SharedStore(vs.meter, 0.9f * vs.meter);
    SharedStore(voice_render_ns[v], 0);
    return;
  }
  const bool plugin = IsPluginModule(vs.registry_index);
  const int64_t render_start = render_now_ns_();
  const ScopedRandomState random_state(&vs.random_state);

  const VoiceParams& params = project_.voice[v];
  const VoiceScale& scale = project_.scale[v];
  const VoiceEvents& ve = events_by_voice_[v];
  const int n = ModuleParamCount(e);
  const int knobs = n + kCommonVoiceParamCount;
  const int kit = ModuleSubtrackCount(e);
  const float bpm = block_bpm.load(std::memory_order_relaxed);
  const int amp_options = CommonVoiceParams()[kCommonAmpEnvelope].option_count;

  // Voice input: another voice's previous block, stable during the jobs.
  float stored[kVoiceParamSlots];
  for (int i = 0; i < kVoiceParamSlots; ++i) stored[i] = SharedLoad(params.values[i]);
  int input = -1;
  if (e->WantsVoiceInput(stored, &input) && input >= 0 && input < kVoiceCount) {
    e->SetVoiceInput(voices[input].prev_left, voices[input].prev_right, kBlockFrames);
  }
  const bool new_abi = RegistryAbi(vs.registry_index) >= 6;
  if (new_abi) e->SetTempo(bpm);

  int32_t peak_bits = 0;  // of the block's largest |left| + |right|
  for (int s = 0; s < kControlSteps; ++s) {
    // 0. A plug-in that has used a whole block period renders no further
    // step this block; the gain starts again from zero, without a click.
    if (plugin && s > 0 && render_now_ns_() - render_start > kBlockPeriodNs) {
      SilenceVoiceFrom(v, s * kControlFrames);
      vs.gain = 0.0f;
      break;
    }
    // 1. This control step's events, in list order.
    LaneTrigger lane_triggers[kMaxLaneTriggersPerStep];
    int lane_trigger_count = 0;
    for (int i = 0; i < ve.count; ++i) {
      const StepEvent& ev = ve.events[i];
      if (ev.control_step != s) continue;
      if (ev.kind == kStepNote) {
        for (int k = 0; k < kLockCount; ++k) SharedStore(vs.locks[k], ve.pending_locks[k]);
        NoteOn(v, ev.note, true, ev.velocity);
      } else if (ev.kind == kStepLaneTrigger) {
        if (ev.note >= 0 && ev.note < kit && lane_trigger_count < kMaxLaneTriggersPerStep) {
          for (int k = 0; k < kSubtrackParamSlots; ++k) {
            SharedStore(vs.lane_locks[ev.note][k], ve.pending_lane_locks[ev.note][k]);
          }
          lane_triggers[lane_trigger_count++] = LaneTrigger{ev.note, ev.velocity};
        }
      } else {
        ReleaseVoice(v);
      }
    }

    // 2. Routes. A route with no depth or no destination is heard nowhere:
    // its LFO shape is evaluated only at the block's last step, for display.
    float depth[kRouteCount];
    int16_t dest[kRouteCount];
    unsigned heard = 0;
    for (int r = 0; r < kRouteCount; ++r) {
      depth[r] = HoldDepth(SharedLoad(params.lfo[r].depth));
      dest[r] = SharedLoad(params.lfo[r].dest);
      heard |= static_cast<unsigned>((depth[r] != 0.0f) & (dest[r] != kRouteDestNone)) << r;
    }
    UpdateModSources(v, s, kControlStepSeconds, bpm, s == kControlSteps - 1 ? 0xFu : heard);

    // 3. Knob values: lock, else the project's value.
    float p[kVoiceParamSlots];
    float values[kVoiceParamSlots];
#pragma GCC unroll 32
    for (int i = 0; i < kVoiceParamSlots; ++i) values[i] = SharedLoad(params.values[i]);
    KnobValues(vs.locks, values, knobs < kVoiceParamSlots ? knobs : kVoiceParamSlots, p);

    // 4. Modulation.
    float pitch_mod = 0.0f;
    float amp = 1.0f;
    bool pitch_modulated = false;
    for (int r = 0; r < kRouteCount; ++r) {
      const LfoRoute& route = params.lfo[r];
      const float d = depth[r];
      const float w = vs.lfo[r].value;
      if ((heard >> r & 1u) == 0) continue;  // no depth or no destination
      if (dest[r] >= 0 && dest[r] < knobs) {
        p[dest[r]] += d * w * 0.5f;
      } else if (dest[r] == kRouteDestPitch) {
        const int source = SharedLoad(route.source);
        const bool marbles = source >= kRouteSourceMarbles0 && source < kRouteSourceMarbles0 + 4;
        pitch_mod += 12.0f * d * (marbles ? vs.lfo[r].pitch_value : w);
        pitch_modulated = true;
      } else if (dest[r] == kRouteDestAmp) {
        amp *= 1.0f - 0.5f * std::fabs(d) * (1.0f - (d > 0.0f ? w : -w));
      }
    }

    // 5. Held to 0..1 (NaN-safe). The interface shows the block's last values.
    ClampKnobs(p);
    if (s == kControlSteps - 1) {
      for (int i = 0; i < knobs; ++i) SharedStore(vs.shown_params[i], p[i]);
    }

    // 6. Kit values, then this step's lane triggers.
    if (kit >= 1) {
      for (int t = 0; t < kit; ++t) {
        for (int k = 0; k < kSubtrackParamSlots; ++k) {
          const uint16_t lock = vs.lane_locks[t][k];
          SharedStore(vs.sub_params[t][k], lock != kLockNone ? static_cast<float>(lock) * kLockScale
                                                             : SharedLoad(params.sub_values[t][k]));
        }
      }
      for (int r = 0; r < kRouteCount; ++r) {
        if (depth[r] == 0.0f || dest[r] < kRouteDestSubBase || dest[r] >= kRouteDestSubBase + 144) {
          continue;
        }
        const int t = (dest[r] - kRouteDestSubBase) / kSubtrackParamSlots;
        const int k = (dest[r] - kRouteDestSubBase) % kSubtrackParamSlots;
        if (t >= kit) continue;
        SharedStore(vs.sub_params[t][k],
                    ClampUnit(vs.sub_params[t][k] + depth[r] * 0.5f * vs.lfo[r].value));
      }
      e->SetSubtrackValues(&vs.sub_params[0][0]);
      for (int i = 0; i < lane_trigger_count; ++i) {
        e->TriggerSubtrack(lane_triggers[i].lane, lane_triggers[i].velocity);
        vs.env_stage = kEnvAttack;
        SharedStore(vs.lane_lamps[lane_triggers[i].lane], 1.0f);
        vs.velocity = lane_triggers[i].velocity;
        SharedStore(vs.lamp, 1.0f);
        vs.gate = true;
      }
    }

    // 7. Pitch: glide, modulation, snapping with hysteresis, bend.
    const float glide = p[n + kCommonGlide];
    if (glide > kGlideThreshold) {
      vs.pitch += (vs.target_pitch - vs.pitch) *
                  (1.0f - std::exp(-kControlStepSeconds / (1.5f * glide * glide + 0.002f)));
    } else {
      vs.pitch = vs.target_pitch;
    }
    const float m = vs.pitch + pitch_mod;
    float final_pitch = m + vs.bend;
    if (pitch_modulated && SharedLoad(scale.snap_mod)) {
      float q = QuantizeToScale(SharedLoad(scale.root), SharedLoad(scale.scale), m);
      if (q != vs.snapped_pitch && std::fabs(m - vs.snapped_pitch) < std::fabs(m - q) + 0.2f) {
        q = vs.snapped_pitch;
      }
      vs.snapped_pitch = q;
      final_pitch = q + vs.bend;
    }

    // 8. The module.
    float* const left = vs.out_left + s * kControlFrames;
    float* const right = vs.out_right + s * kControlFrames;
    e->Render(p, left, right, kControlFrames, final_pitch);

    // 9. Extra outputs into the followers' blocks.
    for (int j = 0; j < extra_outputs[v] && v + 1 + j < kVoiceCount; ++j) {
      float* const xl = voices[v + 1 + j].out_left + s * kControlFrames;
      float* const xr = voices[v + 1 + j].out_right + s * kControlFrames;
      e->RenderExtraOutput(j, xl, xr, kControlFrames);
      for (int k = 0; k < kControlFrames; ++k) {
        xl[k] = GuardVoiceSample(xl[k]);
        xr[k] = GuardVoiceSample(xr[k]);
      }
      if (ac_coupling) voices[v + 1 + j].coupling.Process(xl, xr, kControlFrames);
    }

    // 10. Envelope (its stages run whether or not it is switched on).
    const bool env_on = OptionIndex(p[n + kCommonAmpEnvelope], amp_options) != 0;
    // Only the running stage reads its time: the others' curves are not computed.
    const int stage = vs.env_stage;
    AdvanceEnvelope(vs.env_stage, vs.env_level,
                    stage == kEnvAttack ? ParamTimeSeconds(p[n + kCommonAttack]) : 0.0f,
                    stage == kEnvDecay ? ParamTimeSeconds(p[n + kCommonDecay]) : 0.0f,
                    p[n + kCommonSustain],
                    stage == kEnvRelease ? ParamTimeSeconds(p[n + kCommonRelease]) : 0.0f);

    // 11. Gain: with the envelope off the module's own gate shapes the sound.
    float g = amp;
    if (env_on) g = vs.env_level * amp * (0.3f + 0.7f * vs.velocity);

    // 12. Gain ramp across the 24 frames, drive, guard, then the AC
    // coupling, last, so that no offset the module, the envelope or the
    // drive makes leaves the voice.
    const float g0 = vs.gain;
    vs.gain = g;
    const float drive = p[n + kCommonDrive];
    const bool quiet = skip_silent_work && GainKeepsZero(g0, g) && IsSilent(left, right);
    if (quiet && (!ac_coupling || vs.coupling.Settled())) continue;
    if (!quiet) GainStage(left, right, g0, g, drive);
    if (ac_coupling) vs.coupling.Process(left, right, kControlFrames);
    const int32_t chunk_peak = ChunkPeakBits(left, right);
    peak_bits = peak_bits < chunk_peak ? chunk_peak : peak_bits;
  }
  if (NoteVoiceRenderTime(v, render_now_ns_() - render_start, plugin)) FadeVoiceOut(v);
  float peak;
  std::memcpy(&peak, &peak_bits, sizeof peak);
  vs.out_sounding = peak > 0.0f;

  // Lamps, meter, scope.
  SharedStore(vs.lamp, vs.lamp * 0.9f);
  for (int t = 0; t < kit; ++t) SharedStore(vs.lane_lamps[t], vs.lane_lamps[t] * 0.88f);
  const float held = 0.9f * vs.meter;
  SharedStore(vs.meter, 0.5f * peak > held ? 0.5f * peak : held);
  // Every fourth frame into the ring; the zero run counts the entries since
  // the last non-zero one.
  constexpr int kScopeAppend = kBlockFrames / 4;
  float appended[kScopeAppend];
  int last_sound = -1;
  for (int k = 0; k < kScopeAppend; ++k) {
    const float x = (vs.out_left[4 * k] + vs.out_right[4 * k]) * 0.5f;
    appended[k] = x;
    last_sound = x != 0.0f ? k : last_sound;
  }
  const int first_part = std::min(kScopeAppend, kVoiceScopeRing - vs.scope_index);
  std::memcpy(vs.scope_ring + vs.scope_index, appended, sizeof(float) * first_part);
  std::memcpy(vs.scope_ring, appended + first_part, sizeof(float) * (kScopeAppend - first_part));
  vs.scope_index = (vs.scope_index + kScopeAppend) % kVoiceScopeRing;
  vs.scope_zero_run = last_sound < 0 ? vs.scope_zero_run + kScopeAppend : kScopeAppend - 1 - last_sound;
  // A ring that was already all zero a block ago has shown its flat line.
  if (skip_silent_work && vs.scope_zero_run >= kVoiceScopeRing + kBlockFrames / 4) {
    vs.scope_zero_run = kVoiceScopeRing + kBlockFrames / 4;
    return;
  }
  const int newest = (vs.scope_index + kVoiceScopeRing - 1) % kVoiceScopeRing;
  const int t = ScopeTriggerStart(vs.scope_ring, kVoiceScopeRing, newest, kVoiceScopeRing / 2);
  // Every second entry from t on, in two straight runs around the wrap.
  const int unwrapped = std::min(kVoiceScopePoints, (kVoiceScopeRing - t + 1) / 2);
  const float* const from = vs.scope_ring + t;
  for (int k = 0; k < unwrapped; ++k) SharedStore(vs.scope[k], from[2 * k]);
  for (int k = unwrapped; k < kVoiceScopePoints; ++k) {
    SharedStore(vs.scope[k], vs.scope_ring[t + 2 * k - kVoiceScopeRing]);
  }
}

void AudioEngine::SilenceVoiceFrom(int v, int frame) {
  const int count = kBlockFrames - frame;
  if (count <= 0) return;
  for (int j = -1; j < extra_outputs[v] && v + 1 + j < kVoiceCount; ++j) {
    VoiceState& out = voices[v + 1 + j];
    std::memset(out.out_left + frame, 0, sizeof(float) * static_cast<size_t>(count));
    std::memset(out.out_right + frame, 0, sizeof(float) * static_cast<size_t>(count));
  }
}

void AudioEngine::FadeVoiceOut(int v) {
  for (int j = -1; j < extra_outputs[v] && v + 1 + j < kVoiceCount; ++j) {
    VoiceState& out = voices[v + 1 + j];
    for (int f = 0; f < kBlockFrames; ++f) {
      const float g = 1.0f - static_cast<float>(f + 1) * (1.0f / kBlockFrames);
      out.out_left[f] *= g;
      out.out_right[f] *= g;
    }
  }
  voices[v].gain = 0.0f;
}

bool AudioEngine::NoteVoiceRenderTime(int v, int64_t ns, bool plugin) {
  constexpr int64_t kShareNs = static_cast<int64_t>(kBlockPeriodNs * kSlowVoiceShare);
  const int64_t held = ns < 0 ? 0 : (ns > INT32_MAX ? INT32_MAX : ns);
  SharedStore(voice_render_ns[v], static_cast<int32_t>(held));
  slow_blocks_[v] = held > kShareNs ? std::min(slow_blocks_[v] + 1, kSlowVoiceBlocks) : 0;
  if (!plugin || slow_blocks_[v] < kSlowVoiceBlocks) return false;
  slow_voices.fetch_or(1u << v, std::memory_order_relaxed);
  return true;
}

}  // namespace fent

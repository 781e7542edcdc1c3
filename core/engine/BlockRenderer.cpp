// One 192-frame block of the whole rack: queued events, the block's tempo,
// clock, song and sequencer over eight 24-frame control steps, MIDI clock
// out, the modulation sources, the ten voices (in parallel while one core
// would not render blocks comfortably), the mixer with its sends, the effects
// rack, the master gain and soft clip, then meters, scope, recorders, the
// load figure and the block's one-core cost.
//
// Threads: the audio device thread with the engine mutex held (Process). The
// voice jobs fan out to the worker pool and all return before the mixer
// runs, so every other step here is single-threaded. Shown values are
// published with SharedStore, the transport fields as relaxed atomics and
// cpu_load with release ordering. The song rows are looked at only with the
// interface's row moves kept out (SongPlayback.cpp).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/engine/AudioEngine.h"
#include "core/dsp/PeakAbs.h"
#include "core/project/MarblesParams.h"
#include "core/engine/ScopeTrigger.h"
#include "core/engine/VoiceCostOrder.h"
#include "core/project/SharedValue.h"

namespace fent {
namespace {

// Sequencer clock divisions of the marbles CLOCK knob, in ticks (0 = FREE).
constexpr double kMarblesClockTicks[6] = {0.0, 24.0, 48.0, 96.0, 192.0, 384.0};
constexpr int kMarblesClockParam = 5;
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kSqrt2 = 1.41421356237309504880f;
constexpr float kMaxStripGain = 1000.0f;
// Fewest sounding voices for which the worker pool is woken.
constexpr int kMinPooledVoices = 3;

float FiniteOr(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

// True when both channels of a voice block are zero (either sign). No early
// exit, so the compares vectorise; a voice known to sound is not looked at.
bool IsSilentBlock(const float* __restrict left, const float* __restrict right) {
  unsigned sounding = 0;
  for (int f = 0; f < kBlockFrames; ++f) {
    sounding |= static_cast<unsigned>(left[f] != 0.0f) | static_cast<unsigned>(right[f] != 0.0f);
  }
  return sounding == 0;
}

// One channel of the master stage: gain, anything not finite to 0 (nothing
// non-finite reaches the device), soft clip; returns the peak. The soft limit
// is worked out for every sample and the clip then selected (the values of
// SoftClip), so the loops vectorise; the values are finite, as the peak
// helper needs.
float MasterChannel(float* __restrict x, float m) {
  float limited[kBlockFrames];
  for (int f = 0; f < kBlockFrames; ++f) {
    const float gained = x[f] * m;
    x[f] = std::fabs(gained) <= std::numeric_limits<float>::max() ? gained : 0.0f;
  }
  for (int f = 0; f < kBlockFrames; ++f) {
    const float y = x[f];
    const float y2 = y * y;
    limited[f] = y * (27.0f + y2) / (27.0f + 9.0f * y2);
  }
  for (int f = 0; f < kBlockFrames; ++f) {
    const float y = x[f];
    const float lim = limited[f];
    x[f] = y > 3.0f ? 1.0f : (y < -3.0f ? -1.0f : lim);
  }
  return PeakAbs(x, x, kBlockFrames);
}

}  // namespace

float AudioEngine::TakeBlockTempo() {
  float bpm;
  if (external_clock.load(std::memory_order_relaxed)) {
    if (SharedLoad(settings_.midi_clock_in)) {
      bpm = external_bpm_;
    } else {
      external_clock.store(false, std::memory_order_relaxed);
      bpm = SharedLoad(project_.bpm);
    }
  } else {
    bpm = SharedLoad(project_.bpm);
  }
  // A tempo that is not a number plays at the default 120 BPM; infinities
  // land on the limits like any other out-of-range tempo.
  if (std::isnan(bpm)) bpm = 120.0f;
  if (bpm > kMaxBpm) bpm = kMaxBpm;
  if (bpm < kMinBpm) bpm = kMinBpm;
  return bpm;
}

void AudioEngine::RenderBlock(float* left, float* right) {
  const auto t0 = std::chrono::steady_clock::now();
  block_cost_.Begin();

  StampBlockTime();
  AudioEvent event;
  while (events_.Pop(&event)) HandleEvent(event);

  const float bpm = TakeBlockTempo();
  block_bpm.store(bpm, std::memory_order_relaxed);
  const double inc = static_cast<double>(bpm) * 0.0008;

  for (VoiceEvents& ve : events_by_voice_) ve.count = 0;
  std::memset(beat_, 0, sizeof beat_);
  std::memset(bar_, 0, sizeof bar_);
  std::memset(voice_triggers_, 0, sizeof voice_triggers_);

  const bool clock_in = SharedLoad(settings_.midi_clock_in) != 0;
  const bool clock_out = SharedLoad(settings_.midi_clock_out) != 0;
  int clock_choice = OptionIndex(SharedLoad(project_.marbles[kMarblesClockParam]),
                                 MarblesParams()[kMarblesClockParam].option_count);
  if (clock_choice > 5) clock_choice = 5;
  marbles_seq_clock_ = clock_choice != 0;

  for (int s = 0; s < kControlSteps; ++s) {
    // The position moves only while the transport plays: stopped, it holds
    // where it stopped, for a continue to take up.
    const double start = tick_;
    const bool was_playing = playing.load(std::memory_order_relaxed);
    double end = start;
    if (was_playing) {
      end = start + inc;
      if (external_clock.load(std::memory_order_relaxed) && clock_in) {
        end = FollowedTick(start, frames_rendered_ + kControlFrames);
      }
    }
    end = AdvanceSong(start, end, was_playing);
    if (was_playing) {
      beat_[s] = std::floor(end / kTicksPerQuarter) > std::floor(start / kTicksPerQuarter);
      bar_[s] = std::floor(end / kTicksPerBar) > std::floor(start / kTicksPerBar);
      if (bar_[s] && !SharedLoad(project_.song_mode)) {
        const int queued = queued_pattern.load(std::memory_order_relaxed);
        if (queued >= 0) {
          current_pattern.store(queued, std::memory_order_relaxed);
          queued_pattern.store(-1, std::memory_order_relaxed);
        }
      }
    }
    const bool running = playing.load(std::memory_order_relaxed);
    if (running) ScheduleSteps(s, start, end);
    if (running && clock_out && !external_clock.load(std::memory_order_relaxed)) {
      // 24 clocks per quarter note, never two for the same tick; each
      // leaves at its own frame within the control step.
      for (double t = std::ceil(start / 4.0) * 4.0; t < end; t += 4.0) {
        if (t > last_clock_out_tick_) {
          SendMidi(1, 0xF8, 0, 0, frames_rendered_ + (t - start) / (end - start) * kControlFrames);
          last_clock_out_tick_ = t;
        }
      }
    }
    tick_ = end;
    const double d = kMarblesClockTicks[clock_choice];
    marbles_clock_levels_[s] = (clock_choice >= 1 && running && std::fmod(start, d) < d * 0.5) ? 1 : 0;
    frames_rendered_ += kControlFrames;
  }

  RunModulationSources();

  if (midi_lamp.load(std::memory_order_relaxed) > 0) {
    midi_lamp.fetch_sub(1, std::memory_order_relaxed);
  }

  // The workers are woken only when one core would not render the block
  // comfortably, and then only if several voices sound. Pooled, the
  // costliest voices go first; workers claim voices only in the first half
  // of the period (see WorkerPool). Alone, the order stays fixed.
  bool pooled = false;
  if (pool_.ThreadCount() > 0) {
    switch (pool_use_) {
      case PoolUse::kAlways: pooled = true; break;
      case PoolUse::kNever: break;
      case PoolUse::kAsNeeded:
        pooled = pool_switch_.on() && SoundingVoiceCount() >= kMinPooledVoices;
        break;
    }
  }
  if (pooled) {
    OrderVoicesByCost(voice_cost_ns_, kVoiceRenderOrder, kVoiceCount, pooled_order_);
    pool_.Run(&AudioEngine::TimedVoiceJob, this, kVoiceCount, claim_now_ns_() + kBlockPeriodNs / 2);
    ++pooled_blocks_;
  } else {
    pool_.RunHere(&AudioEngine::VoiceJob, this, kVoiceCount);
  }
  pooled_last_block_ = pooled;

  MixVoices(left, right);

  // The rack adds the effect returns into the mix.
  const float* const sends_left[kSendBusCount] = {send_left_[0], send_left_[1], send_left_[2]};
  const float* const sends_right[kSendBusCount] = {send_right_[0], send_right_[1], send_right_[2]};
  fx_rack.Process(project_.fx, project_.returns, sends_left, sends_right, left, right, kBlockFrames,
                  bpm);

  MasterStage(left, right);
  UpdateScope(left, right);

  if (mix_recorder_ != nullptr) mix_recorder_->PushBlock(left, right, stem_left_, stem_right_);
  if (sample_recorder.source.load(std::memory_order_relaxed) == 0) {
    sample_recorder.CaptureMix(left, right, kBlockFrames);
  }

  // What the whole block cost, as if one core had done it all.
  block_cost_.End(pool_.TakeWorkerCostNs());
  pool_switch_.Next(block_cost_.typical_ns());

  const double elapsed_ns = static_cast<double>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
          .count());
  const float load = cpu_load.load(std::memory_order_relaxed) * 0.95f +
                     static_cast<float>(elapsed_ns * 1.25e-8);
  cpu_load.store(load, std::memory_order_release);
}

void AudioEngine::TimedVoiceJob(void* engine, int index) {
  auto* self = static_cast<AudioEngine*>(engine);
  const int v = self->pooled_order_[index];
  const int64_t t0 = SteadyClockNs();
  self->RenderVoice(v);
  const int64_t ns = std::clamp<int64_t>(SteadyClockNs() - t0, 0, 1000000000);  // held to a second
  self->voice_cost_ns_[v] = BlendVoiceCost(self->voice_cost_ns_[v], static_cast<uint32_t>(ns));
}

int AudioEngine::SoundingVoiceCount() const {
  int n = 0;
  for (int v = 0; v < kVoiceCount; ++v) {
    const VoiceState& vs = voices[v];
    // The meter falls to zero a few seconds after the voice goes quiet.
    if (owner[v] == -1 && vs.engine != nullptr &&
        (vs.meter > 0.0f || vs.gate || events_by_voice_[v].count > 0)) {
      ++n;
    }
  }
  return n;
}

void AudioEngine::RunModulationSources() {
  const float bpm = block_bpm.load(std::memory_order_relaxed);
  marbles_->Process(project_.marbles, marbles_seq_clock_, marbles_clock_levels_, marbles_out,
                    kControlSteps);
  image_scan.Process(project_.image, image_restart_, image_out, kControlSteps, bpm,
                     kControlStepSeconds);
  image_restart_ = false;

  if (mod_plugin_ != nullptr) {
    mod_inputs_.bpm = bpm;
    mod_inputs_.step_seconds = kControlStepSeconds;
    mod_inputs_.playing = playing.load(std::memory_order_relaxed) ? 1 : 0;
    mod_inputs_.restart = mod_restart_ ? 1 : 0;
    mod_restart_ = false;
    std::memcpy(mod_inputs_.beat, beat_, sizeof beat_);
    std::memcpy(mod_inputs_.bar, bar_, sizeof bar_);
    std::memcpy(mod_inputs_.voice_triggers, voice_triggers_, sizeof voice_triggers_);
    mod_plugin_->Process(&project_.mod_values[0][0], &mod_inputs_, &mod_outputs[0][0],
                         kControlSteps);
    // A plug-in is foreign code: whatever it wrote that is not a number
    // reaches no knob or pitch.
    for (auto& step : mod_outputs) {
      for (float& x : step) x = FiniteOr(x, 0.0f);
    }
    for (int k = 0; k < kModPluginOutputs; ++k) {
      SharedStore(mod_output_copy[k], mod_outputs[kControlSteps - 1][k]);
    }
  }

  // Marbles gate lamps and, every second block, the history of its outputs.
  bool gate_seen[3] = {false, false, false};
  for (const MarblesStepOutputs& out : marbles_out) {
    gate_seen[0] |= out.t1 == 1;
    gate_seen[1] |= out.t2 == 1;
    gate_seen[2] |= out.t3 == 1;
  }
  for (int g = 0; g < 3; ++g) {
    SharedStore(marbles_lamps[g], gate_seen[g] ? 1.0f : marbles_lamps[g] * 0.8f);
  }
  marbles_history_phase_ ^= 1;
  if (marbles_history_phase_ == 0) {
    const int index = marbles_history_index;
    for (int k = 0; k < 4; ++k) {
      SharedStore(marbles_history[k][index], marbles_out[kControlSteps - 1].scaled[k]);
    }
    SharedStore(marbles_history_index, (index + 1) % kMarblesHistory);
  }
}

void AudioEngine::MixVoices(float* left, float* right) {
  bool any_solo = false;
  for (int v = 0; v < kVoiceCount; ++v) any_solo |= SharedLoad(project_.mixer[v].solo) != 0;
  std::memset(left, 0, sizeof(float) * kBlockFrames);
  std::memset(right, 0, sizeof(float) * kBlockFrames);
  std::memset(send_left_, 0, sizeof send_left_);
  std::memset(send_right_, 0, sizeof send_right_);
  for (int v = 0; v < kVoiceCount; ++v) {
    const MixerStrip& strip = project_.mixer[v];
    VoiceState& vs = voices[v];
    const bool mute = SharedLoad(strip.mute) != 0;
    const bool solo = SharedLoad(strip.solo) != 0;
    const float level = SharedLoad(strip.level);
    float g = (mute || (any_solo && !solo)) ? 0.0f : level * level * 1.6f;
    // A broken level (not a number, or squaring past the float range) must
    // not put infinities into the stems and sends: such a strip is silent,
    // and no sane level comes near the cap.
    if (!(g <= kMaxStripGain)) g = 0.0f;
    const float a = ClampUnit(SharedLoad(strip.pan), 0.5f) * kHalfPi;
    const float gl = g * kSqrt2 * std::cos(a);
    const float gr = g * kSqrt2 * std::sin(a);
    float voice_peak = 0.0f;
    float send[kSendBusCount];
    for (int k = 0; k < kSendBusCount; ++k) {
      const float x = SharedLoad(strip.send[k]);
      send[k] = (x >= -kMaxStripGain && x <= kMaxStripGain) ? x : 0.0f;
    }
    float* const stem_l = stem_left_ + v * kBlockFrames;
    float* const stem_r = stem_right_ + v * kBlockFrames;
    // Voice outputs are finite, so a zero gain or a silent block adds zeros
    // everywhere and leaves the meter where it is.
    if (skip_silent_work &&
        (g == 0.0f || (!vs.out_sounding && IsSilentBlock(vs.out_left, vs.out_right)))) {
      std::memset(stem_l, 0, sizeof(float) * kBlockFrames);
      std::memset(stem_r, 0, sizeof(float) * kBlockFrames);
    } else {
      for (int f = 0; f < kBlockFrames; ++f) {
        const float l = vs.out_left[f] * gl;
        const float r = vs.out_right[f] * gr;
        stem_l[f] = l;
        stem_r[f] = r;
        left[f] += l;
        right[f] += r;
      }
      const float peak = PeakAbs(stem_l, stem_r, kBlockFrames);
      for (int k = 0; k < kSendBusCount; ++k) {
        if (skip_silent_work && send[k] == 0.0f) continue;
        float* const bus_l = send_left_[k];
        float* const bus_r = send_right_[k];
        for (int f = 0; f < kBlockFrames; ++f) {
          bus_l[f] += send[k] * stem_l[f];
          bus_r[f] += send[k] * stem_r[f];
        }
      }
      voice_peak = peak;
    }
    const float held = vs.meter * 0.9f;
    SharedStore(vs.meter, voice_peak > held ? voice_peak : held);
    std::memcpy(vs.prev_left, vs.out_left, sizeof vs.prev_left);
    std::memcpy(vs.prev_right, vs.out_right, sizeof vs.prev_right);
  }
}

void AudioEngine::MasterStage(float* left, float* right) {
  const float master = SharedLoad(project_.master);
  const float m = master * master * 1.2f;
  float* const channels[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    const float peak = MasterChannel(channels[c], m);
    const float held = master_meter[c] * 0.92f;
    SharedStore(master_meter[c], peak > held ? peak : held);
  }
}

void AudioEngine::UpdateScope(const float* left, const float* right) {
  static_assert((kMasterScopeRing & (kMasterScopeRing - 1)) == 0 && kBlockFrames <= kMasterScopeRing);
  // The block goes into the ring in at most two straight runs.
  const int first_part = std::min(kBlockFrames, kMasterScopeRing - scope_write_);
  float* const ring = scope_ring_;
  for (int f = 0; f < first_part; ++f) ring[scope_write_ + f] = (left[f] + right[f]) * 0.5f;
  for (int f = first_part; f < kBlockFrames; ++f) {
    ring[f - first_part] = (left[f] + right[f]) * 0.5f;
  }
  scope_write_ = (scope_write_ + kBlockFrames) & (kMasterScopeRing - 1);
  const int newest = (scope_write_ + kMasterScopeRing - 1) & (kMasterScopeRing - 1);
  const int t = ScopeTriggerStart(scope_ring_, kMasterScopeRing, newest, kMasterScopeRing / 2);
  for (int k = 0; k < kMasterScopePoints; ++k) {
    SharedStore(scope_snapshot[k], scope_ring_[(t + 2 * k) & (kMasterScopeRing - 1)]);
  }
}

}  // namespace fent

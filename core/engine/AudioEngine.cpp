// Construction, start and teardown of the audio engine, the voice-module
// plumbing (installing modules, spans of multi-voice modules, following the
// project's module ids) and the device pull. Threads: see AudioEngine.h.
#include "core/engine/AudioEngine.h"

#include <cstdio>
#include <cstring>

#include "core/dsp/FlushDenormals.h"
#include "core/engine/RealtimeThread.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"

namespace fent {
namespace {

// The modulation plug-in the loader kept, null without one.
PluginExtension* LoadedModulationPlugin() {
  return ModulationPlugin();
}

}  // namespace

AudioEngine::AudioEngine(ProjectState& project, Settings& settings)
    : AudioEngine(project, settings, LoadedModulationPlugin()) {}

AudioEngine::AudioEngine(ProjectState& project, Settings& settings, PluginExtension* mod_plugin)
    : project_(project), settings_(settings), mod_plugin_(mod_plugin) {
  // The stick array and the per-voice atomics have no initialiser in the class, so each one is
  // stored here before any thread reads it.
  for (int i = 0; i < 4; ++i) stick[i].store(0.0f, std::memory_order_relaxed);
  mod_inputs_.bpm = 120.0f;
  mod_inputs_.step_seconds = kControlStepSeconds;
  mod_restart_ = true;
  image_restart_ = false;
  NewMarblesModulator(&marbles_);
  // This zeroes each voice's event count and pending lock arrays, and ClearVoiceLocks below then
  // sets the lock entries to kLockNone.
  std::memset(events_by_voice_, 0, sizeof events_by_voice_);
  for (int v = 0; v < kVoiceCount; ++v) {
    owner[v] = -1;
    extra_outputs[v] = 0;
    VoiceState& vs = voices[v];
    // Seeds differ per voice and route (32-bit wrap-around arithmetic).
    const uint32_t a = static_cast<uint32_t>(v + 1) * 0x78DDE6E4u;
    vs.lfo[0].seed = a + 626627285u;
    vs.lfo[1].seed = a - 1013904242u;
    vs.lfo[2].seed = a + 1640531527u;
    vs.lfo[3].seed = a;
    // Noise that differs from voice to voice, the first voice's as a fresh
    // thread's.
    vs.random_state = 33u + static_cast<uint32_t>(v) * 0x9E3779B9u;
    // A negative index, meaning an id the registry does not know, makes no module here, and a
    // factory that returns null is not Init'ed.
    vs.registry_index = FindEngine(DefaultModuleId(static_cast<unsigned>(v)));
    if (vs.registry_index >= 0) {
      vs.engine = List()[static_cast<size_t>(vs.registry_index)].factory();
      if (vs.engine != nullptr) vs.engine->Init();
    }
    ClearVoiceLocks(v);
    voice_step[v].store(0, std::memory_order_relaxed);
    voice_pattern[v].store(0, std::memory_order_relaxed);
  }
  // This runs only after every voice has its module, because a voice's span claims the voices
  // after it.
  UpdateVoiceSpans();
}

AudioEngine::~AudioEngine() {
  // The workers are stopped first, so no voice job can still be inside a module when it is deleted
  // below.
  pool_.Stop();
  for (VoiceState& vs : voices) {
    delete vs.engine;
    vs.engine = nullptr;
  }
  DeleteMarblesModulator(marbles_);
  marbles_ = nullptr;
  fx_rack.Destroy();
}

void AudioEngine::Start(int workers, bool realtime) {
  fx_rack.Init();
  marbles_->Init(2000.0f);
  // Real time is used only when both asked for and allowed; a refusal logs once, and the pool then
  // starts at normal priority.
  realtime_ = realtime && RealtimeSchedulingAllowed();
  if (realtime && !realtime_) {
    std::printf("[fentrola] real-time scheduling not allowed: audio threads run at normal priority\n");
  }
  pool_.Start(workers, realtime_);
}

void AudioEngine::ClearVoiceLocks(int v) {
  VoiceState& vs = voices[v];
  VoiceEvents& ve = events_by_voice_[v];
  for (int i = 0; i < kLockCount; ++i) {
    SharedStore(vs.locks[i], kLockNone);
    ve.pending_locks[i] = kLockNone;
  }
  for (int t = 0; t < kLaneCount; ++t) {
    for (int k = 0; k < kSubtrackParamSlots; ++k) {
      SharedStore(vs.lane_locks[t][k], kLockNone);
      ve.pending_lane_locks[t][k] = kLockNone;
    }
    vs.lane_skip_step[t] = -1;
  }
}

Engine* AudioEngine::SetVoiceEngine(int voice, int registry_index, Engine* engine) {
  // The voice is left unchanged, and handing `engine` back lets a caller that deletes the result
  // free the module it never installed.
  if (voice < 0 || voice >= kVoiceCount) return engine;
  VoiceState& vs = voices[voice];
  Engine* previous = vs.engine;
  vs.engine = engine;
  vs.registry_index = registry_index;
  // Gate, held notes and envelope are reset, so the new module does not inherit a note the old one
  // was playing.
  vs.gate_end = -1.0;
  vs.gate = false;
  vs.held_count = 0;
  vs.step_note = -1;
  vs.env_stage = kEnvIdle;
  vs.env_level = 0.0f;
  // A new module gets a fresh chance: only the one that was too slow stays out.
  slow_voices.fetch_and(~(1u << voice), std::memory_order_relaxed);
  slow_blocks_[voice] = 0;
  ClearVoiceLocks(voice);
  // Step events already queued for the old module are dropped.
  events_by_voice_[voice].count = 0;
  std::memset(vs.prev_left, 0, sizeof vs.prev_left);
  std::memset(vs.prev_right, 0, sizeof vs.prev_right);
  vs.coupling.Reset();
  // The new module's span may differ, which can change which voices are followers.
  UpdateVoiceSpans();
  return previous;
}

void AudioEngine::UpdateVoiceSpans() {
  int32_t before[kVoiceCount];
  // The old owners are kept so that only voices whose owner changed get their coupling reset.
  std::memcpy(before, owner, sizeof before);
  for (int v = 0; v < kVoiceCount; ++v) owner[v] = -1;
  for (int v = 0; v < kVoiceCount; ++v) {
    // A voice already claimed by an earlier owner is skipped, so its own module neither renders
    // nor claims others. For example, voice 2 with span 3 sets owner[3] = owner[4] = 2.
    if (owner[v] != -1 || voices[v].engine == nullptr) continue;
    int span = voices[v].engine->VoiceSpan();
    if (span < 1) span = 1;
    // The span is cut at the last voice: voice 8 with span 5 becomes span 2 and claims only voice
    // 9.
    if (span > kVoiceCount - v) span = kVoiceCount - v;
    for (int f = v + 1; f < v + span; ++f) owner[f] = v;
  }
  // A voice that now carries another source's sound starts its coupling afresh.
  for (int v = 0; v < kVoiceCount; ++v) {
    if (owner[v] != before[v]) voices[v].coupling.Reset();
  }
  for (int v = 0; v < kVoiceCount; ++v) {
    extra_outputs[v] = 0;
    Engine* e = voices[v].engine;
    // Extra outputs go only to voices that render their own module and whose registry entry has
    // ABI 6 or later.
    if (owner[v] != -1 || e == nullptr || RegistryAbi(voices[v].registry_index) < 6) continue;
    const int span = e->VoiceSpan();
    // room is the number of followers after the cut: span 4 on voice 8 gives min(4, 2) - 1 = 1,
    // and a span of 0 or less gives 0.
    const int room = span <= 0 ? 0 : (span < kVoiceCount - v ? span : kVoiceCount - v) - 1;
    int count = e->ExtraOutputCount();
    if (count < 0) count = 0;
    if (count > room) count = room;
    extra_outputs[v] = count;
  }
}

void AudioEngine::SyncEnginesToProject() {
  // A project comes in: every voice's coupling starts from rest.
  for (VoiceState& vs : voices) vs.coupling.Reset();
  for (int v = 0; v < kVoiceCount; ++v) {
    // The buffer is one byte longer than the id field, so an id that fills the whole field still
    // ends in '\0'.
    char id[sizeof project_.module_id[v] + 1];
    std::memcpy(id, project_.module_id[v], sizeof project_.module_id[v]);
    id[sizeof project_.module_id[v]] = '\0';
    const int index = FindEngine(id);
    // A voice that already has this module type keeps it along with its running state.
    if (index < 0 || index == voices[v].registry_index) continue;
    Engine* engine = List()[static_cast<size_t>(index)].factory();
    if (engine == nullptr) continue;
    engine->Init();
    // SetVoiceEngine returns the replaced module, which is deleted here.
    delete SetVoiceEngine(v, index, engine);
  }
}

int AudioEngine::RegistryAbi(int index) {
  const std::vector<RegistryEntry>& list = List();
  // An index outside the list reads as -1, which is below any ABI check.
  if (index < 0 || index >= static_cast<int>(list.size())) return -1;
  return list[static_cast<size_t>(index)].abi;
}

bool AudioEngine::IsPluginModule(int index) {
  const std::vector<RegistryEntry>& list = List();
  if (index < 0 || index >= static_cast<int>(list.size())) return false;
  return list[static_cast<size_t>(index)].plugin;
}

const ParamDesc& AudioEngine::VoiceParamDesc(int voice, int i) const {
  // An out-of-range voice falls back to voice 0's descriptors.
  if (voice < 0 || voice >= kVoiceCount) voice = 0;
  return fent::VoiceParamDesc(voices[voice].engine, i);
}

void AudioEngine::Process(float* out, int frames) {
  if (out == nullptr || frames <= 0) return;
  // The device thread never waits: if the interface holds the mutex, this callback hands out
  // silence instead.
  if (!engine_mutex.try_lock()) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  const ScopedFlushDenormals flush_denormals;  // for this callback's rendering
  if (realtime_) {
    const pthread_t self = pthread_self();
    // The system call is made on the first callback, and again only when the device calls from a
    // different thread.
    if (!audio_thread_asked_ || pthread_equal(self, audio_thread_) == 0) {
      RequestRealtimeScheduling(self);  // one system call per device thread
      audio_thread_ = self;
      audio_thread_asked_ = true;
    }
  }
  StampCallbackTime(frames);
  int written = 0;
  // Blocks are rendered only when the previous one is used up. read_position_ starts at
  // kBlockFrames, so with 192-frame blocks a 512-frame callback renders three blocks, copies 192,
  // 192 and 128 frames, and leaves 64 for the next callback.
  while (written < frames) {
    if (read_position_ >= kBlockFrames) {
      RenderBlock(out_left_, out_right_);
      read_position_ = 0;
    }
    int n = kBlockFrames - read_position_;
    if (n > frames - written) n = frames - written;
    // Output is interleaved as left then right, so frame i lands at 2i and 2i + 1.
    float* dst = out + 2 * written;
    for (int i = 0; i < n; ++i) {
      dst[2 * i] = out_left_[read_position_ + i];
      dst[2 * i + 1] = out_right_[read_position_ + i];
    }
    read_position_ += n;
    written += n;
  }
  // This running total is what the next StampCallbackTime measures the sample clock from.
  frames_delivered_ += frames;
  engine_mutex.unlock();
}

void AudioEngine::SendMidi(int length, uint8_t status, uint8_t data1, uint8_t data2,
                           double frame) {
  // A negative frame stamps the message with the current frames_rendered_ position.
  midi_out.Push(MidiOutQueue::Pack(length, status, data1, data2),
                MidiOutTime(frame < 0.0 ? frames_rendered_ : frame));
}

bool AudioEngine::AddStepEvent(int voice, int control_step, StepEventKind kind, int note,
                               float velocity, int max_count) {
  VoiceEvents& ve = events_by_voice_[voice];
  // When the voice's list is full, the event is dropped and false is returned; the caller picks
  // the cap, and the array holds kMaxStepEvents.
  if (ve.count >= max_count) return false;
  StepEvent& e = ve.events[ve.count++];
  e.control_step = static_cast<uint8_t>(control_step);
  e.kind = kind;
  e.note = static_cast<int16_t>(note);
  e.velocity = velocity;
  return true;
}

void AudioEngine::ReleaseVoice(int voice) {
  VoiceState& vs = voices[voice];
  vs.held_count = 0;
  // A module taken out for being slow is not called again, but the voice's gate and envelope still
  // release.
  if (vs.engine != nullptr && !TakenOut(voice)) vs.engine->NoteOff();
  // An idle envelope stays idle, and only a running one moves to release.
  if (vs.env_stage != kEnvIdle) vs.env_stage = kEnvRelease;
  vs.gate = false;
}

int AudioEngine::MidiOutChannel(int voice) const {
  const int c = SharedLoad(settings_.midi_out_ch[voice]);
  // Any setting outside MIDI channels 1 to 16 reads as 0.
  return (c >= 1 && c <= 16) ? c : 0;
}

}  // namespace fent

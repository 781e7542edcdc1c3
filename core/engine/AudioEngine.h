// The real-time engine: turns the ProjectState into sound, 192 frames at a
// time, with the sequencer, the modulation routes, the mixer, the effects rack
// and the master stage. It owns the ten voice modules.
//
// Threads and what they touch:
// - Audio device thread: Process (tries the engine mutex, never waits; a busy
//   mutex gives one silent callback), and inside it RenderBlock, the event
//   drain and everything the block renderer calls. Voice jobs (RenderVoice,
//   NoteOn from step events, UpdateModSources) run on this thread and, while
//   recent blocks cost one core half the period or more (PoolSwitch), on up
//   to three worker threads; each job touches only its own VoiceState, its
//   own entries of the per-voice arrays and its followers' output blocks.
// - Interface thread: PushEvent; writes selected_voice, live_record,
//   song_start_row and stick; reads the transport atomics and the shown
//   values; moves song rows only between BeginSongRowMove and
//   EndSongRowMove, telling the engine where the rows went (song_row and
//   song_row_gone follow; see SongPlayback.cpp); takes engine_mutex
//   (blocking) around SetVoiceEngine,
//   SyncEnginesToProject, effect swaps, project loads and resets, sample and
//   image loads. owner and extra_outputs change only under the mutex on this
//   thread, so it may read them without the mutex.
// - MIDI thread: PushEvent; drains midi_out (single consumer), each message
//   at the steady time it was stamped with.
// - Slow plug-ins: each voice job times its own module and may set its bit
//   of slow_voices (atomic); the interface reads it, and SetVoiceEngine
//   (engine mutex held) clears the bit of the voice it changes.
// Shared values: the transport fields and the load figure are std::atomic
// (relaxed); the event queue and the MIDI-out queue counters use
// acquire/release; meters, lamps, scopes, locks in force, shown knob values,
// route outputs and the modulation displays are plain fields written and
// read whole with SharedStore / SharedLoad. The ProjectState and Settings are
// read (and a few project values written) one whole value at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <pthread.h>

#include "core/engine/AudioEvent.h"
#include "core/engine/AudioEventQueue.h"
#include "core/engine/BlockCostMeter.h"
#include "core/engine/PoolSwitch.h"
#include "core/module/Engine.h"
#include "core/modulation/ImageScan.h"
#include "core/modulation/MarblesModulator.h"
#include "core/fx/FxRack.h"
#include "core/io/MixRecorder.h"
#include "core/io/PluginLoader.h"
#include "core/io/SampleRecorder.h"
#include "core/engine/MidiOutQueue.h"
#include "core/engine/SteadyClock.h"
#include "core/module/ParamDesc.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "core/engine/VoiceEnvelope.h"
#include "core/engine/VoiceState.h"
#include "core/engine/WorkerPool.h"
#include "core/io/PluginExtension.h"

namespace fent {

constexpr int kSampleRate = 48000;
constexpr double kTicksPerQuarter = 96.0;
constexpr double kTicksPerBar = 384.0;
constexpr float kMinBpm = 20.0f;
constexpr float kMaxBpm = 300.0f;
constexpr int kMaxStepEvents = 128;
constexpr int kMaxLaneTriggersPerStep = 48;
constexpr int kMasterScopeRing = 1024;
constexpr int kMasterScopePoints = 256;
constexpr int kMarblesHistory = 128;
constexpr int kSendBusCount = 3;
// One block's length, in nanoseconds (4 ms).
constexpr int64_t kBlockPeriodNs = int64_t{kBlockFrames} * 1000000000 / kSampleRate;
// A plug-in voice whose module work takes more than this share of the block
// period in kSlowVoiceBlocks blocks running is taken out of the render:
// silent from then on, its module left in place (and saved with the
// project) until another module is put on the voice. Within one block a
// plug-in that has used a whole block period renders no further control
// step, so even a module that blocks costs the rack one step per block until
// it is taken out. Built-in modules are timed the same way, never taken out.
constexpr double kSlowVoiceShare = 0.5;
constexpr int kSlowVoiceBlocks = 4;

// The voice rendered by job index i: heaviest voices first.
constexpr int kVoiceRenderOrder[kVoiceCount] = {3, 2, 5, 0, 1, 4, 7, 6, 8, 9};

// A note or trigger the sequencer queued for a voice in this block.
enum StepEventKind : uint8_t { kStepNoteOff = 0, kStepNote = 1, kStepLaneTrigger = 3 };
struct StepEvent {
  uint8_t control_step;  // 0..7
  uint8_t kind;          // StepEventKind
  int16_t note;          // note, or lane for a lane trigger
  float velocity;        // 0..1
};

// One control step of the marbles page.
using MarblesStepOutputs = MarblesOutputs;

class AudioEngine {
 public:
  // Makes each voice's default module (Init'ed) and takes the modulation
  // plug-in from the plug-in loader.
  AudioEngine(ProjectState& project, Settings& settings);
  // The same with a given modulation plug-in (null for none).
  AudioEngine(ProjectState& project, Settings& settings, PluginExtension* mod_plugin);
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;
  // Stops the workers, then deletes the voice modules and what the engine owns.
  ~AudioEngine();

  // Effects rack and marbles page initialised, recording buffer sized,
  // `workers` worker threads (0..3) started. Call once, before audio runs.
  // With `realtime` the workers, and the audio device thread at its first
  // Process, ask for real-time scheduling; where the system refuses, one log
  // line says so and every thread runs on at normal priority.
  void Start(int workers, bool realtime = false);

  // The program entry hands over the mix recorder once, after the first reset.
  void AttachMixRecorder(MixRecorder* recorder) { mix_recorder_ = recorder; }

  // --- Voice modules (interface thread, engine mutex held) ---
  // Installs an initialised module and resets the voice's running state;
  // returns the previous module for the caller to delete after unlocking.
  // An invalid voice installs nothing and hands `engine` back.
  Engine* SetVoiceEngine(int voice, int registry_index, Engine* engine);
  void UpdateVoiceSpans();
  // Puts on every voice the module its project id names (ids the registry
  // does not know leave the voice alone).
  void SyncEnginesToProject();
  // Descriptor of knob i of the voice (module knobs, then the common ones).
  const ParamDesc& VoiceParamDesc(int voice, int i) const;

  // --- Audio device thread ---
  // Fills `frames` interleaved stereo frames, rendering blocks as needed.
  void Process(float* out, int frames);
  // One 192-frame block into left and right. Engine mutex held (Process).
  void RenderBlock(float* left, float* right);

  // --- Interface and MIDI threads ---
  // Queued for the next block; dropped when the queue is full.
  bool PushEvent(const AudioEvent& event) { return events_.Push(event); }

  // --- Audio thread: notes, MIDI, sequencer, voices, routes ---
  void HandleEvent(const AudioEvent& event);
  void NoteOn(int voice, int note, bool from_sequencer, float velocity);
  void NoteOff(int voice, int note, bool forced);
  // time_ns: when the MIDI thread read the message (0 = unknown, "now").
  void HandleMidi(uint8_t status, uint8_t data1, uint8_t data2, int64_t time_ns = 0);
  void HandleChannelMessage(int voice, uint8_t type, uint8_t data1, uint8_t data2);
  void SetPlaying(bool on);
  // CONTINUE (the continue event, MIDI continue): plays on from the held
  // position; at the song's end, or on a row no longer in the song, nothing
  // of it is heard again.
  void Continue();
  // Enters a song row (the song rows taken, or nothing else running).
  void GoToSongStep(int row);
  void ScheduleSteps(int control_step, double start, double end);
  void TriggerStep(int voice, const Step& step, int lane, int step_index, int control_step,
                   int midi_channel, double nominal_tick, double ticks_per_step, double start,
                   double end);
  void RecordNote(int voice, int note, float velocity);
  void RenderVoice(int voice);
  // shaped_routes: bit r set when route r's LFO shape must be evaluated at
  // this step (its value is heard, or shown); an unset LFO route still runs
  // its phase and random draws but keeps its last value.
  void UpdateModSources(int voice, int control_step, float dt, float bpm,
                        unsigned shaped_routes = 0xFu);

  // --- Song rows moved by the interface (interface thread) ---
  // ADD ROW, DUPLICATE and DELETE ROW move rows only between these two
  // calls, and say in between where the rows went, so that the row that
  // plays (or stands, while stopped) stays the row it is. Begin waits,
  // yielding, while the audio thread looks at the rows (a moment at a bar
  // line); the audio thread never waits for it.
  void BeginSongRowMove();
  void EndSongRowMove();
  // A row was put in at `row`: the rows from there on moved down by one.
  void SongRowInserted(int row);
  // Row `row` was taken out: the rows after it moved up by one.
  void SongRowDeleted(int row);
  // Row `row` was replaced in place (the only row, deleted).
  void SongRowReplaced(int row);
  // A whole project was put in place (a load, a reset, the demo): the held
  // position goes back to the top, so that a CONTINUE never takes up a place
  // in a song that is no longer there. Engine mutex held by the caller, with
  // the transport stopped or a stop pushed before the next block.
  void RewindTransport();

  // --- Read-only views for the interface, tests and tools ---
  double tick() const { return tick_; }
  double song_row_tick() const { return song_row_tick_; }
  float external_bpm() const { return external_bpm_; }
  double external_ticks() const { return external_ticks_; }
  // Frames rendered since the engine was made (audio thread).
  double frames_rendered() const { return frames_rendered_; }

  // The steady clock the engine compares MIDI read times with and stamps
  // MIDI out with; tests hand in a clock of their own to play timed MIDI
  // against rendered frames. Set before audio runs.
  using ClockFn = int64_t (*)();
  void UseClock(ClockFn now_ns) { now_ns_ = now_ns; }
  // The clock voice renders are timed with (called from every thread that
  // renders voices); tests hand in one that slow test modules advance. Set
  // before audio runs.
  void UseRenderClock(ClockFn now_ns) { render_now_ns_ = now_ns; }

  // --- Who renders the voices ---
  // kAsNeeded (the program's choice) wakes the worker pool only while the
  // recent blocks cost one core half the period or more (PoolSwitch); the
  // other two are for measurements and tests. Set before audio runs.
  void SetPoolUse(PoolUse use) { pool_use_ = use; }
  PoolUse pool_use() const { return pool_use_; }
  // The clock block costs are measured with, on the audio thread and in the
  // workers: the thread's processor time unless a test hands in its own.
  // Call before Start.
  void UseCostClock(ClockFn cpu_ns) {
    block_cost_.UseClock(cpu_ns);
    pool_.UseClocks(nullptr, cpu_ns);
  }
  // The steady clock the workers' claim deadline is set and read on: a
  // pooled block's voices are claimed by workers only in the first half of
  // the period by it. Tests hand in one of their own, so that a worker comes
  // early or late by that clock rather than by how soon it is scheduled.
  // Call before Start (later calls change nothing: the workers read it).
  void UseClaimClock(ClockFn steady_ns) {
    if (pool_.ThreadCount() > 0 || steady_ns == nullptr) return;
    claim_now_ns_ = steady_ns;
    pool_.UseClocks(steady_ns, nullptr);
  }
  // Audio thread (or a test between blocks): the one-core cost of recent
  // blocks, whether the last block's voices went to the pool and how many
  // blocks' voices have.
  const BlockCostMeter& block_cost() const { return block_cost_; }
  bool pooled_last_block() const { return pooled_last_block_; }
  int64_t pooled_blocks() const { return pooled_blocks_; }
  const StepEvent* step_events(int voice) const { return events_by_voice_[voice].events; }
  int step_event_count(int voice) const { return events_by_voice_[voice].count; }
  PluginExtension* mod_plugin() const { return mod_plugin_; }
  ProjectState& project() { return project_; }
  const float* stem_left(int voice) const { return stem_left_ + voice * kBlockFrames; }
  const float* stem_right(int voice) const { return stem_right_ + voice * kBlockFrames; }
  const float* send_left(int bus) const { return send_left_[bus]; }
  const float* send_right(int bus) const { return send_right_[bus]; }

  // --- Transport (shared, atomics) ---
  std::atomic<bool> playing{false};
  std::atomic<int32_t> current_pattern{0};
  std::atomic<int32_t> queued_pattern{-1};
  std::atomic<int32_t> song_row{0};
  std::atomic<int32_t> song_bar{0};  // bars of song_row played (may pass a row made shorter)
  // The row that played was deleted: it ends at the next bar line, and
  // song_row names the row that took its place, which comes next.
  std::atomic<bool> song_row_gone{false};
  std::atomic<int32_t> song_start_row{0};  // written by the interface
  std::atomic<int32_t> voice_pattern[kVoiceCount];
  std::atomic<int32_t> voice_step[kVoiceCount];
  std::atomic<int32_t> selected_voice{0};  // written by the interface
  std::atomic<bool> live_record{false};    // written by the interface
  std::atomic<bool> external_clock{false};
  std::atomic<int32_t> midi_lamp{0};
  std::atomic<float> cpu_load{0.0f};
  std::atomic<float> stick[4];             // written by the interface, -1..1
  std::atomic<float> block_bpm{120.0f};    // tempo of the last block
  // Bit v set once voice v's plug-in module was taken out for being too slow
  // (set from the voice's render job, cleared by SetVoiceEngine).
  std::atomic<uint32_t> slow_voices{0};
  // Each voice's module time in its last rendered block, in nanoseconds
  // (shown; written by the voice's own job).
  int32_t voice_render_ns[kVoiceCount] = {};

  // Work whose result is known to be silence (a silent chunk through the gain
  // stage, a flat scope, mixing a silent voice or a zero send) is skipped; the
  // output is the same bit for bit. Tests switch it off to prove that.
  bool skip_silent_work = true;
  // Each voice's output is AC-coupled (VoiceState::coupling). Tests that read
  // the gain stage straight off a module's constant level switch it off.
  bool ac_coupling = true;

  // --- Voices ---
  VoiceState voices[kVoiceCount];
  int32_t owner[kVoiceCount];          // -1: renders its own module; else its owner voice
  int32_t extra_outputs[kVoiceCount];  // followers of an owner carrying its extra outputs

  // --- Shown values (SharedLoad to read) ---
  float master_meter[2] = {0.0f, 0.0f};
  float scope_snapshot[kMasterScopePoints] = {};
  MarblesStepOutputs marbles_out[kControlSteps] = {};
  float marbles_lamps[3] = {0.0f, 0.0f, 0.0f};
  float marbles_history[4][kMarblesHistory] = {};
  int32_t marbles_history_index = 0;
  float image_out[kControlSteps][kImageBandCount] = {};
  float mod_outputs[kControlSteps][kModPluginOutputs] = {};
  float mod_output_copy[kModPluginOutputs] = {};

  // --- Queues and locks ---
  MidiOutQueue midi_out;
  std::mutex engine_mutex;

  FxRack fx_rack;
  ImageScan image_scan;
  SampleRecorder sample_recorder;
  MarblesModulator* marbles() const { return marbles_; }

 private:
  struct VoiceEvents {
    StepEvent events[kMaxStepEvents];
    int count;
    uint16_t pending_locks[kLockCount];
    uint16_t pending_lane_locks[kLaneCount][kSubtrackParamSlots];
  };

  static void VoiceJob(void* engine, int index);
  // The pooled job: renders pooled_order_[index] and times it.
  static void TimedVoiceJob(void* engine, int index);
  // Interface version of a registry entry, -1 for an invalid index.
  static int RegistryAbi(int index);
  // Queues a message for MIDI out, to leave at the time of `frame` (a
  // rendered-frame position; below 0: the current control step's start).
  void SendMidi(int length, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0,
                double frame = -1.0);
  bool AddStepEvent(int voice, int control_step, StepEventKind kind, int note, float velocity,
                    int max_count);
  void ReleaseVoice(int voice);  // held stack emptied, module NoteOff, release, gate off
  bool TakenOut(int voice) const {
    return (slow_voices.load(std::memory_order_relaxed) >> voice & 1u) != 0;
  }
  // True when the registry entry is a plug-in's module type.
  static bool IsPluginModule(int index);
  // Voice v's own block and the extra outputs it feeds, zero from frame on.
  void SilenceVoiceFrom(int v, int frame);
  // A block's module time of voice v: counts its blocks running over the
  // share and takes a plug-in out after enough of them (voice's own job).
  // True when the voice was taken out just now.
  bool NoteVoiceRenderTime(int v, int64_t ns, bool plugin);
  // Voice v's own block and its extra outputs faded to silence across the
  // block, so taking a voice out does not click.
  void FadeVoiceOut(int v);
  void ClearVoiceLocks(int voice);
  int MidiOutChannel(int voice) const;
  float TakeBlockTempo();
  void RunModulationSources();
  void MixVoices(float* left, float* right);
  // Voices rendering their own module that sounded lately or play now.
  int SoundingVoiceCount() const;
  void MasterStage(float* left, float* right);
  void UpdateScope(const float* left, const float* right);

  ProjectState& project_;
  Settings& settings_;
  PluginExtension* mod_plugin_ = nullptr;
  MixRecorder* mix_recorder_ = nullptr;
  MarblesModulator* marbles_ = nullptr;

  AudioEventQueue events_;
  WorkerPool pool_;
  PoolUse pool_use_ = PoolUse::kAsNeeded;
  BlockCostMeter block_cost_;
  PoolSwitch pool_switch_{kBlockPeriodNs};
  bool pooled_last_block_ = false;
  int64_t pooled_blocks_ = 0;
  // Real-time scheduling granted at Start; the audio device thread asks for
  // it once (Process), and again only if the device runs on a new thread.
  bool realtime_ = false;
  bool audio_thread_asked_ = false;
  pthread_t audio_thread_{};

  // Clock (audio thread only).
  double tick_ = 0.0;
  double song_row_tick_ = 0.0;
  // Song playback (audio thread; see SongPlayback.cpp).
  enum SongEntry : uint8_t { kNoSongEntry, kSongEntryStart, kSongEntryContinue };
  uint8_t song_entry_ = kNoSongEntry;  // a start or continue that found the rows moving
  bool song_ended_ = false;   // stopped at the song's end, on its bar line
  bool song_placed_ = false;  // song_row and song_row_tick_ name a place in the song
  std::atomic<bool> song_rows_busy_{false};  // the rows are being moved or looked at
  bool TakeSongRows();  // audio thread: never waits
  void GiveSongRows();
  int SongLength() const;
  int SongRowBars(int row) const;
  void EnterStartRow();
  // Sets each voice's pattern from the row's cells: all of them when the
  // row is entered, else only those that changed since.
  void PlayRowPatterns(int row, bool entering);
  void ContinueSong();
  // A bar line at bar_tick in song mode: the row goes on, the next begins
  // or the song ends (false: stopped here).
  bool SongBarLine(double bar_tick);
  // A control step from start to end: takes the rows where it must,
  // applies a start or continue left waiting, and moves the song on at a
  // bar line. Returns the tick the step ends at (start while the interface
  // moves rows, the bar line where the song ended).
  double AdvanceSong(double start, double end, bool was_playing);
  double last_clock_out_tick_ = -1.0;
  double external_ticks_ = 0.0;
  double frames_rendered_ = 0.0;
  float external_bpm_ = 120.0f;
  // Following an incoming clock (audio thread only). Read times become frame
  // positions through offset_frames_ (rendered frames minus the block start
  // time in frames, smoothed over blocks) plus a fixed delay long enough that
  // a clock is known before the block that holds its frame is rendered.
  ClockFn now_ns_ = &SteadyClockNs;
  ClockFn render_now_ns_ = &SteadyClockNs;
  ClockFn claim_now_ns_ = &SteadyClockNs;  // audio thread (the pool keeps its own copy)
  double block_time_frames_ = 0.0;   // this block's start time, in frames
  double offset_frames_ = 0.0;
  bool offset_known_ = false;
  double clock_anchor_frame_ = 0.0;  // frame at which external_ticks_ was reached
  double last_clock_seen_frame_ = 0.0;  // block in which the last clock byte came
  static constexpr int kClockWindow = 24;  // tempo from up to a quarter note of clocks
  double clock_stamps_[kClockWindow + 1] = {};  // read times in frames, a ring
  int clock_stamp_count_ = 0;  // stamps in the ring since the clock (re)started
  int clock_stamp_next_ = 0;
  // Block start: the block's time, the smoothed offset, the clock timeout.
  void StampBlockTime();
  // Frame position of a MIDI read time (the block start when unknown).
  double ClockFrame(int64_t time_ns) const;
  // The steady time a rendered frame is heard at, as near as MIDI out can
  // tell: the frame's place on the smoothed sample clock, one device buffer
  // and a margin later (a frame is never due before it is rendered).
  int64_t MidiOutTime(double frame) const;
  // A device callback starts: the sample clock's place against steady time,
  // from the frames handed to the device so far (smoothed over callbacks).
  void StampCallbackTime(int frames);
  int callback_frames_ = kBlockFrames;  // frames the device asked for last
  double frames_delivered_ = 0.0;       // frames handed to the device so far
  double out_offset_frames_ = 0.0;      // delivered frames minus steady time in frames
  bool out_offset_known_ = false;
  // The transport starts: the followed clock counts from here.
  void RestartClockFollow();
  // Where a followed transport stands at end_frame, not before start.
  double FollowedTick(double start, double end_frame) const;
  void TakeClockStamp(double stamp);
  void FollowIncomingClock(uint8_t status, int64_t time_ns);
  uint32_t step_random_ = 0x01234567u;

  // Per block (audio thread only).
  uint8_t beat_[kControlSteps] = {};
  uint8_t bar_[kControlSteps] = {};
  uint16_t voice_triggers_[kControlSteps] = {};
  uint8_t marbles_clock_levels_[kControlSteps] = {};
  bool marbles_seq_clock_ = false;
  bool image_restart_ = false;
  bool mod_restart_ = true;
  ModPluginInputs mod_inputs_ = {};
  int32_t marbles_history_phase_ = 0;

  VoiceEvents events_by_voice_[kVoiceCount];
  bool follower_seen_[kVoiceCount] = {};
  // Pooled blocks: each voice's averaged render time in nanoseconds (written
  // by its own job) and the job order taken from them before each run.
  uint32_t voice_cost_ns_[kVoiceCount] = {};
  // Blocks running in which each voice's module went over its share (its own
  // job writes its own entry).
  int32_t slow_blocks_[kVoiceCount] = {};
  int pooled_order_[kVoiceCount] = {};

  // Output block, sends, stems, master scope.
  float out_left_[kBlockFrames] = {};
  float out_right_[kBlockFrames] = {};
  int read_position_ = kBlockFrames;
  float send_left_[kSendBusCount][kBlockFrames] = {};
  float send_right_[kSendBusCount][kBlockFrames] = {};
  float stem_left_[kVoiceCount * kBlockFrames] = {};
  float stem_right_[kVoiceCount * kBlockFrames] = {};
  float scope_ring_[kMasterScopeRing] = {};
  int scope_write_ = 0;
};

}  // namespace fent

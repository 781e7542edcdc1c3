// The sequencer and transport: start and stop (continue and the song's rows
// are in SongPlayback.cpp), step scheduling with swing, micro-timing,
// ratchets and probability, MIDI notes out, and live recording of played
// notes into the pattern.
//
// Threads: audio thread only, inside the block renderer before the voice jobs
// start (or at block start while events are applied). Steps are read, and
// recorded notes written, one whole value at a time (SharedLoad /
// SharedStore) because the interface edits the same steps meanwhile.
#include <cmath>

#include "core/engine/AudioEngine.h"
#include "core/engine/LfoRoutes.h"
#include "core/project/Scales.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"

namespace fent {
namespace {

// Ticks per step by the track's rate choice 0..4 (quarters .. 1/64 notes).
double TicksPerStep(uint8_t rate) {
  // Ticks per step: rate 2 gives 24 ticks, so sixteen such steps make 384. Rates above 4 use the
  // last entry, so a bad value cannot index past the table.
  static constexpr double kTicks[5] = {96.0, 48.0, 24.0, 12.0, 6.0};
  return kTicks[rate > 4 ? 4 : rate];
}

int TrackLength(uint8_t length) {
  // A length of 0 plays as one step, and anything past kStepCount plays as kStepCount, so callers
  // can use the result as a modulus.
  if (length == 0) return 1;
  return length > kStepCount ? kStepCount : length;
}

int64_t FloorToInt64(double x) { return static_cast<int64_t>(std::floor(x)); }

// C++ % keeps the dividend's sign, so -1 % 16 is -1. Adding m maps it to 15.
int PositiveMod(int64_t j, int m) {
  const int64_t r = j % m;
  return static_cast<int>(r < 0 ? r + m : r);
}

}  // namespace

void AudioEngine::SetPlaying(bool on) {
  // This runs before the early return, so a pending continue entry is dropped even when the
  // transport is already stopped.
  if (!on && song_entry_ == kSongEntryContinue) song_entry_ = kNoSongEntry;
  if (playing.load(std::memory_order_relaxed) == on) return;
  const bool clock_out = SharedLoad(settings_.midi_clock_out) != 0;
  const bool following = external_clock.load(std::memory_order_relaxed);
  if (!on) {
    playing.store(false, std::memory_order_relaxed);
    for (int v = 0; v < kVoiceCount; ++v) {
      VoiceState& vs = voices[v];
      // Only voices with a sequenced note or an open gate are released. The loop below clears
      // every voice anyway.
      if (vs.step_note < 0 && vs.gate_end < 0.0) continue;
      ReleaseVoice(v);
      const int c = MidiOutChannel(v);
      if (c >= 1 && vs.step_note >= 0) {
        // The note-off status for channel c is 0x80 + c - 1, so channel 3 sends 0x82. It is sent
        // only when the voice has an output channel and a note.
        SendMidi(3, static_cast<uint8_t>(0x80 + c - 1), static_cast<uint8_t>(vs.step_note & 0x7F), 0);
      }
    }
    for (int v = 0; v < kVoiceCount; ++v) {
      voices[v].step_note = -1;
      voices[v].gate_end = -1.0;
      ClearVoiceLocks(v);
    }
    // MIDI stop and start are sent only when we drive the clock, not while following an external
    // one.
    if (clock_out && !following) SendMidi(1, 0xFC);
    song_entry_ = kNoSongEntry;
    // A pattern queued during playback takes effect at stop, since no bar line will come to apply
    // it.
    const int queued = queued_pattern.load(std::memory_order_relaxed);
    if (queued >= 0) {
      current_pattern.store(queued, std::memory_order_relaxed);
      queued_pattern.store(-1, std::memory_order_relaxed);
    }
    return;
  }
  tick_ = 0.0;
  last_clock_out_tick_ = -1.0;
  RestartClockFollow();
  for (int v = 0; v < kVoiceCount; ++v) {
    voices[v].skip_step = -1;
    for (int r = 0; r < kRouteCount; ++r) {
      // Only LFO routes marked as synced restart at phase 0. Free-running ones keep their phase.
      if (SharedLoad(project_.voice[v].lfo[r].sync)) SharedStore(voices[v].lfo[r].phase, 0.0f);
    }
  }
  if (clock_out && !following) SendMidi(1, 0xFA);
  song_row_tick_ = 0.0;
  song_ended_ = false;
  song_entry_ = kNoSongEntry;
  if (SharedLoad(project_.song_mode)) {
    // The start row is entered now, or at the first control step the
    // interface is not moving rows (SongPlayback.cpp).
    if (TakeSongRows()) {
      EnterStartRow();
      GiveSongRows();
    } else {
      song_entry_ = kSongEntryStart;
    }
  } else {
    song_placed_ = false;
  }
  mod_restart_ = true;
  image_restart_ = true;
  // Playing is set last, after the tick, the song position and the voices are reset.
  playing.store(true, std::memory_order_relaxed);
}

void AudioEngine::ScheduleSteps(int s, double start, double end) {
  const bool song_mode = SharedLoad(project_.song_mode) != 0;
  float swing = SharedLoad(project_.swing);
  if (!(swing >= 0.5f)) swing = 0.5f;  // NaN counts as no swing
  if (swing > 0.75f) swing = 0.75f;
  // Swing 0.5 gives w = 0 and 0.75 gives w = 0.5. At 24 ticks a step, step 1 moves from 24 to 36.
  const double w = 2.0 * swing - 1.0;
  for (int v = 0; v < kVoiceCount; ++v) {
    // Voices whose owner is not -1 are skipped whole, including the gate check below.
    if (owner[v] != -1) continue;
    VoiceState& vs = voices[v];
    int pattern = song_mode ? voice_pattern[v].load(std::memory_order_relaxed)
                            : current_pattern.load(std::memory_order_relaxed);
    // Only the top is clamped. A negative pattern means the voice rests and shows no step.
    if (pattern > kPatternCount - 1) pattern = kPatternCount - 1;
    voice_pattern[v].store(pattern, std::memory_order_relaxed);
    const int channel = MidiOutChannel(v);

    // A gate that ends before this control step's end gets its note-off here, before any new step
    // of the voice can set a new gate.
    if (vs.gate_end >= 0.0 && vs.gate_end < end) {
      AddStepEvent(v, s, kStepNoteOff, 0, 0.0f, kMaxStepEvents);
      if (channel >= 1 && vs.step_note >= 0) {
        SendMidi(3, static_cast<uint8_t>(0x80 + channel - 1), static_cast<uint8_t>(vs.step_note & 0x7F), 0);
      }
      vs.gate_end = -1.0;
      vs.step_note = -1;
    }
    if (pattern < 0) {
      voice_step[v].store(-1, std::memory_order_relaxed);
      continue;
    }
    const Track& track = project_.track[pattern][v];
    const double o = TicksPerStep(SharedLoad(track.rate));
    const int length = TrackLength(SharedLoad(track.length));
    // Step positions are counted from the current song row's start tick, so a row change restarts
    // the pattern at step 0.
    const double t_end = (end - song_row_tick_) / o;
    const double t_start = (start - song_row_tick_) / o;
    const int kit = ModuleSubtrackCount(vs.engine);
    // The walk takes one extra step on each side, so swung or micro-shifted hits of neighbouring
    // steps are still found. It never goes below step 0, so an early step 0 (micro -11) is not
    // played before the start; it plays on the next pass at 384 - 11.
    int64_t first = FloorToInt64(t_start) - 1;
    if (first < 0) first = 0;
    const int64_t last = FloorToInt64(t_end) + 1;
    for (int64_t j = first; j <= last; ++j) {
      double b = song_row_tick_ + o * static_cast<double>(j);
      const int index = PositiveMod(j, length);
      // The step shown as current is the one whose unswung time falls in this control step.
      if (start <= b && b < end) voice_step[v].store(index, std::memory_order_relaxed);
      if (j & 1) b += w * o;
      if (kit < 1) {
        const Step& step = track.steps[index];
        // skip_step is set by RecordNote, so a step just recorded ahead of time does not fire on
        // top of the live note.
        if (SharedLoad(step.on) && j != vs.skip_step) {
          TriggerStep(v, step, -1, index, s, channel, b, o, start, end);
        }
      } else {
        // Voices with sub-tracks play only their lanes and never the main steps.
        for (int k = 0; k < kit; ++k) {
          const Step& step = track.lanes[k][index];
          if (SharedLoad(step.on) && j != vs.lane_skip_step[k]) {
            TriggerStep(v, step, k, index, s, channel, b, o, start, end);
          }
        }
      }
    }
  }
}

void AudioEngine::TriggerStep(int v, const Step& step, int lane, int index, int s, int channel,
                              double nominal, double o, double start, double end) {
  VoiceState& vs = voices[v];
  VoiceEvents& ve = events_by_voice_[v];
  const int ratchet = SharedLoad(step.ratchet);
  const int n = ratchet == 0 ? 1 : (ratchet > 4 ? 4 : ratchet);
  // Micro shifts by 1/24 of a step per unit, so micro -11 at 24 ticks a step plays 11 ticks early.
  // Ratchet 0 plays once, and values above 4 play four times.
  const double base = nominal + o / 24.0 * SharedLoad(step.micro);
  // Most calls look at a step whose hits (base, then later ratchets) all
  // fall outside this control step: the first hit is the earliest and the
  // last the latest, so checking those two is exact.
  if (!(base < end) || !(base + (n - 1) * o / n >= start)) return;
  const int probability = SharedLoad(step.probability);
  const int note = SharedLoad(step.note);
  const int velocity = SharedLoad(step.velocity);
  // The probability draw happens only at the first hit and is kept per voice or lane, so later
  // ratchets, even in later control steps, pass or fail together.
  bool& pass = lane < 0 ? vs.prob_pass : vs.lane_prob_pass[lane];
  for (int i = 0; i < n; ++i) {
    const double m = base + i * o / n;
    if (!(start <= m && m < end)) continue;
    if (i == 0) {
      if (probability >= 100) {
        pass = true;
      } else {
        step_random_ = XorShift32(step_random_);
        // Takes the top 24 bits of the random word and scales them to 0..99, so probability 0
        // never passes; 100 is handled above without a draw.
        const int r = static_cast<int>(static_cast<uint64_t>(step_random_ >> 8) * 100u >> 24);
        pass = r < probability;
      }
    }
    if (!pass) continue;
    if (s >= 0 && s < kControlSteps) voice_triggers_[s] = static_cast<uint16_t>(voice_triggers_[s] | (1u << v));
    const float vel = static_cast<float>(velocity) * (1.0f / 127.0f);
    if (lane < 0) {
      if (AddStepEvent(v, s, kStepNote, note, vel, kMaxStepEvents - 1)) {
        for (int k = 0; k < kLockCount; ++k) ve.pending_locks[k] = SharedLoad(step.locks[k]);
      }
      const int length = SharedLoad(step.length);
      // Length counts quarter-steps, from 1 to 64, with 0 counting as 1. Length 8 at 24 ticks is
      // 48 ticks. With ratchets the gate is at most 0.6 of a sub-step: four hits at 24 ticks give
      // min(3.6, 6) = 3.6.
      const double l4 = o * 0.25 * (length == 0 ? 1 : (length > 64 ? 64 : length));
      const double gate = n == 1 ? l4 : std::fmin(0.6 * o / n, l4);
      int sounding = note;
      const VoiceScale& scale = project_.scale[v];
      if (SharedLoad(scale.snap_notes) && ModuleSubtrackCount(vs.engine) < 1) {
        sounding = SnapNoteToScale(SharedLoad(scale.root), SharedLoad(scale.scale), note);
      }
      if (channel >= 1) {
        // A note still sounding gets its MIDI note-off here, and gate_end is simply overwritten
        // below. A long gate therefore retriggers without a sequencer note-off in between.
        if (vs.step_note >= 0) {
          SendMidi(3, static_cast<uint8_t>(0x80 + channel - 1), static_cast<uint8_t>(vs.step_note & 0x7F), 0);
        }
        // MIDI reads a note-on with velocity 0 as a note-off, so the velocity sent is at least 1.
        const int midi_velocity = velocity < 1 ? 1 : (velocity > 127 ? 127 : velocity);
        SendMidi(3, static_cast<uint8_t>(0x90 + channel - 1), static_cast<uint8_t>(sounding & 0x7F),
                 static_cast<uint8_t>(midi_velocity));
      }
      vs.step_note = sounding;
      vs.gate_end = m + gate;
    } else if (AddStepEvent(v, s, kStepLaneTrigger, lane, vel, kMaxStepEvents - 1)) {
      for (int k = 0; k < kSubtrackParamSlots; ++k) {
        ve.pending_lane_locks[lane][k] = SharedLoad(step.locks[k]);
      }
    }
    vs.step_index = index;
  }
}

void AudioEngine::RecordNote(int v, int note, float velocity) {
  if (v < 0 || v >= kVoiceCount) return;
  const int pattern = voice_pattern[v].load(std::memory_order_relaxed);
  if (pattern < 0 || pattern >= kPatternCount) return;
  Track& track = project_.track[pattern][v];
  const double o = TicksPerStep(SharedLoad(track.rate));
  // Adding 0.5 before the floor rounds to the nearest step. At 24 ticks a step, 10 ticks past step
  // 4 gives step 4, and 14 ticks past gives step 5.
  const int64_t j = FloorToInt64((tick_ - song_row_tick_) / o + 0.5);
  const int index = PositiveMod(j, TrackLength(SharedLoad(track.length)));
  // A non-finite velocity and any result below 2 are stored as 1; 1.0 stores 127.
  int vel = std::isfinite(velocity) ? static_cast<int>(velocity * 127.0f) : 0;
  if (vel > 127) vel = 127;
  if (vel < 2) vel = 1;
  // When the nearest step is still ahead of the clock, it is marked to be skipped once, so the
  // recorded note does not play again right after the live one.
  const bool ahead = tick_ < song_row_tick_ + o * static_cast<double>(j);
  Engine* e = voices[v].engine;
  const int kit = ModuleSubtrackCount(e);
  if (kit < 1) {
    Step& step = track.steps[index];
    SharedStore(step.note, static_cast<uint8_t>(note < 0 ? 0 : (note > 127 ? 127 : note)));
    SharedStore(step.on, 1);
    SharedStore(step.velocity, static_cast<uint8_t>(vel));
    if (ahead) voices[v].skip_step = j;
    return;
  }
  // Notes above 127 name a lane directly as note - 128. Otherwise the module maps the note, and a
  // null engine gives no lane.
  const int k = note > 127 ? note - 128 : (e != nullptr ? e->SubtrackForNote(note) : -1);
  if (k < 0 || k >= kit) return;
  Step& step = track.lanes[k][index];
  SharedStore(step.on, 1);
  SharedStore(step.velocity, static_cast<uint8_t>(vel));
  if (ahead) voices[v].lane_skip_step[k] = j;
}

}  // namespace fent

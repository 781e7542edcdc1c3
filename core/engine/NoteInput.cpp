// The engine's reaction to what is played or sent to it: event dispatch, note
// on and off with the held-note stack, legato glide and note snapping, kit
// pads, MIDI channel routing, control changes into knobs and the mixer, pitch
// bend, and following an external MIDI clock.
//
// Threads: audio thread. Events are applied at block start (before the voice
// jobs); NoteOn also runs inside a voice's own job for the sequencer's step
// notes, where it touches only that voice. Control changes write single
// project values with SharedStore.
#include <cmath>

#include "core/engine/AudioEngine.h"
#include "core/engine/LfoRoutes.h"
#include "core/project/Scales.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"

namespace fent {
namespace {

// Glide counts as on only above this value. Legato and sliding pitch both depend on it.
constexpr float kGlideThreshold = 0.001f;

bool ValidVoice(int v) { return v >= 0 && v < kVoiceCount; }

}  // namespace

void AudioEngine::HandleEvent(const AudioEvent& event) {
  switch (event.kind) {
    case kNoteOn: {
      if (!ValidVoice(event.voice)) return;
      // Scales 0..127 to 0..1, so 127 gives 1.0 and 64 gives about 0.504.
      const float velocity = static_cast<float>(event.b) * (1.0f / 127.0f);
      NoteOn(event.voice, event.a, false, velocity);
      // Live recording takes the note only while the transport is also playing.
      if (live_record.load(std::memory_order_relaxed) && playing.load(std::memory_order_relaxed)) {
        RecordNote(event.voice, event.a, velocity);
      }
      return;
    }
    case kNoteOff:
      if (ValidVoice(event.voice)) NoteOff(event.voice, event.a, false);
      return;
    case kAllNotesOff:
      for (int v = 0; v < kVoiceCount; ++v) ReleaseVoice(v);
      return;
    case kPlay:
      SetPlaying(true);
      return;
    case kStop:
      SetPlaying(false);
      return;
    case kTogglePlay:
      SetPlaying(!playing.load(std::memory_order_relaxed));
      return;
    case kContinue:
      Continue();
      return;
    case kMidiMessage:
      HandleMidi(event.a, event.b, event.c, event.time_ns);
      return;
    case kSetPattern:
      if (event.a >= kPatternCount) return;
      // While playing, the choice goes to queued_pattern and the current pattern is left as it is.
      // While stopped, it switches at once.
      if (playing.load(std::memory_order_relaxed)) {
        queued_pattern.store(event.a, std::memory_order_relaxed);
      } else {
        current_pattern.store(event.a, std::memory_order_relaxed);
      }
      return;
    default:
      return;
  }
}

void AudioEngine::NoteOn(int v, int note, bool from_sequencer, float velocity) {
  // A voice whose owner entry holds anything but -1 takes no notes.
  if (!ValidVoice(v) || owner[v] != -1) return;
  VoiceState& vs = voices[v];
  Engine* e = vs.engine;
  if (e == nullptr || TakenOut(v)) return;
  const VoiceParams& params = project_.voice[v];
  const int n = ModuleParamCount(e);
  const float glide = SharedLoad(params.values[n + kCommonGlide]);

  // Each retriggering route restarts at phase 0, advances its seed and draws a new random target.
  // The old target is kept in rnd_prev, so the smooth random shape eases from it.
  for (int r = 0; r < kRouteCount; ++r) {
    if (!SharedLoad(params.lfo[r].retrigger)) continue;
    LfoState& lfo = vs.lfo[r];
    SharedStore(lfo.phase, 0.0f);
    lfo.seed = XorShift32(lfo.seed);
    lfo.rnd_prev = lfo.rnd_cur;
    lfo.rnd_cur = XorShiftBipolar(lfo.seed);
  }
  vs.velocity = velocity;
  SharedStore(vs.lamp, 1.0f);

  const int kit = ModuleSubtrackCount(e);
  if (kit < 1) {
    bool legato = false;
    // A sequencer note, or a first held note, replaces the stack with that note alone. A played
    // note that joins others is legato only with glide on.
    if (from_sequencer || vs.held_count == 0) {
      vs.held[0] = note;
      vs.held_count = 1;
    } else {
      legato = glide > kGlideThreshold;
      // Removes an earlier copy of the note, then puts it on top. When kMaxHeldNotes are already
      // held the note is not stacked, but it still sounds below.
      int kept = 0;
      for (int i = 0; i < vs.held_count; ++i) {
        if (vs.held[i] != note) vs.held[kept++] = vs.held[i];
      }
      vs.held_count = kept;
      if (vs.held_count < kMaxHeldNotes) vs.held[vs.held_count++] = note;
    }
    const VoiceScale& scale = project_.scale[v];
    // Snapping comes after stacking, so the stack keeps notes as played and NoteOff snaps them
    // again.
    if (SharedLoad(scale.snap_notes)) {
      note = SnapNoteToScale(SharedLoad(scale.root), SharedLoad(scale.scale), note);
    }
    vs.target_pitch = static_cast<float>(note);
    // With glide off the pitch jumps straight to the target. Otherwise only the target moves and
    // pitch is left to slide toward it.
    if (!(glide > kGlideThreshold)) vs.pitch = vs.target_pitch;
    // Legato skips the module's attack and the envelope restart, so only the pitch changes.
    if (!legato) {
      e->NoteOn(note, velocity);
      vs.env_stage = kEnvAttack;
    }
  } else {
    // Notes above 127 address kit lanes directly as note - 128, so 130 strikes lane 2. Lower notes
    // use the module's own mapping, where a negative lane means no lane.
    const int lane = note > 127 ? note - 128 : e->SubtrackForNote(note);
    if (lane < 0 || lane >= kit) return;
    // Every parameter lock of the struck lane is cleared before it is triggered.
    for (int k = 0; k < kSubtrackParamSlots; ++k) SharedStore(vs.lane_locks[lane][k], kLockNone);
    e->SetSubtrackValues(&vs.sub_params[0][0]);
    e->TriggerSubtrack(lane, velocity);
    SharedStore(vs.lane_lamps[lane], 1.0f);
    vs.env_stage = kEnvAttack;
  }
  vs.gate = true;
}

void AudioEngine::NoteOff(int v, int note, bool forced) {
  if (!ValidVoice(v)) return;
  VoiceState& vs = voices[v];
  // A forced release, a negative note or an empty stack goes straight to ReleaseVoice.
  if (!forced && note >= 0 && vs.held_count > 0) {
    int kept = 0;
    for (int i = 0; i < vs.held_count; ++i) {
      if (vs.held[i] != note) vs.held[kept++] = vs.held[i];
    }
    vs.held_count = kept;
    // While other notes are still held, only the target pitch returns to the top of the stack.
    if (kept > 0) {
      // Back to the previous held note: no new attack, no release.
      int top = vs.held[kept - 1];
      const VoiceScale& scale = project_.scale[v];
      if (SharedLoad(scale.snap_notes) && ModuleSubtrackCount(vs.engine) < 1) {
        top = SnapNoteToScale(SharedLoad(scale.root), SharedLoad(scale.scale), top);
      }
      vs.target_pitch = static_cast<float>(top);
      return;
    }
  }
  ReleaseVoice(v);
}

void AudioEngine::HandleMidi(uint8_t status, uint8_t data1, uint8_t data2, int64_t time_ns) {
  midi_lamp.store(6, std::memory_order_relaxed);
  // Data bytes are 7-bit; a stray high bit must not turn a key into a kit
  // lane address (notes above 127 strike lanes directly).
  data1 &= 0x7F;
  data2 &= 0x7F;
  // Statuses below 0xF8 are dispatched by their low nibble as channel 1..16. A listen setting of
  // 17 matches every channel.
  if (status < 0xF8) {
    const int channel = (status & 0x0F) + 1;
    const uint8_t type = status & 0xF0;
    bool any = false;
    for (int v = 0; v < kVoiceCount; ++v) {
      const int listen = SharedLoad(settings_.midi_in_ch[v]);
      if (listen == 17 || listen == channel) {
        any = true;
        HandleChannelMessage(v, type, data1, data2);
      }
    }
    // Only when no voice listens on the channel can the keys fall through to the selected voice.
    if (!any && SharedLoad(settings_.midi_keys_to_selected)) {
      const int selected = selected_voice.load(std::memory_order_relaxed);
      if (ValidVoice(selected)) HandleChannelMessage(selected, type, data1, data2);
    }
    return;
  }
  // System real-time bytes are followed only with clock input enabled.
  if (!SharedLoad(settings_.midi_clock_in)) return;
  FollowIncomingClock(status, time_ns);
}

void AudioEngine::HandleChannelMessage(int v, uint8_t type, uint8_t d1, uint8_t d2) {
  if (!ValidVoice(v)) return;
  const float x = static_cast<float>(d2) * (1.0f / 127.0f);
  switch (type) {
    // A note-on with velocity 0 is handled as a note-off.
    case 0x90:
      if (d2 > 0) {
        NoteOn(v, d1, false, x);
        if (live_record.load(std::memory_order_relaxed) && playing.load(std::memory_order_relaxed)) {
          RecordNote(v, d1, x);
        }
        return;
      }
      NoteOff(v, d1, false);
      return;
    case 0x80:
      NoteOff(v, d1, false);
      return;
    case 0xB0: {
      VoiceParams& params = project_.voice[v];
      const int knobs = ModuleParamCount(voices[v].engine) + kCommonVoiceParamCount;
      // CC 16..31 set knobs 0..15 and CC 102..109 set knobs 16..23, each only if the voice has
      // that many knobs (module plus common). With 11 knobs, CC 26 sets knob 10 and CC 27 is
      // ignored.
      if (d1 >= 16 && d1 <= 31 && d1 - 16 < knobs) {
        SharedStore(params.values[d1 - 16], x);
      } else if (d1 >= 102 && d1 <= 109 && d1 - 86 < knobs) {
        SharedStore(params.values[d1 - 86], x);
      } else if (d1 == 1) {
        // CC 1 sets the depth of route 0, CC 7 the mixer level and CC 10 the pan. CC 120 and 123
        // release the voice.
        SharedStore(params.lfo[0].depth, x);
      } else if (d1 == 7) {
        SharedStore(project_.mixer[v].level, x);
      } else if (d1 == 10) {
        SharedStore(project_.mixer[v].pan, x);
      } else if (d1 == 120 || d1 == 123) {
        ReleaseVoice(v);
      }
      return;
    }
    case 0xE0:
      // The 14-bit value is centred on 8192 and divided by 4096, giving -2 at 0 and 8191/4096
      // (about 1.9998) at 16383.
      voices[v].bend = static_cast<float>((d1 | d2 << 7) - 8192) * (1.0f / 4096.0f);
      return;
    default:
      return;
  }
}

}  // namespace fent

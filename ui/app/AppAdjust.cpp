// What A + D-pad, X and Y do to the focused control.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/engine/AudioEngine.h"
#include "core/project/MarblesParams.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "ui/app/App.h"
#include "ui/widgets/LfoShapes.h"
#include "ui/widgets/StepParamValue.h"

namespace fent {

namespace {

// Velocity of the preview notes that ActionY queues.
constexpr int kPreviewVelocity = 110;

// One shared load, widened to int, then the delta added, clamped to [lo, hi] and stored once. For
// example, note 120 + 12 gives 127.
template <typename T>
void AddClamped(T& field, int delta, int lo, int hi) {
  const int v = std::clamp(static_cast<int>(SharedLoad(field)) + delta, lo, hi);
  SharedStore(field, static_cast<T>(v));
}

// A non-finite value counts as lo before the delta is added, so a NaN depth plus 0.01 becomes lo +
// 0.01.
void AddClampedFloat(float& field, float delta, float lo, float hi) {
  float v = SharedLoad(field);
  if (!std::isfinite(v)) v = lo;
  SharedStore(field, std::clamp(v + delta, lo, hi));
}

// value in place through StepParamValue, as one whole load and store.
void StepShared(const ParamDesc& desc, float& field, int delta, bool coarse) {
  float v = SharedLoad(field);
  StepParamValue(desc, v, delta, coarse);
  SharedStore(field, v);
}

// A modulo that stays non-negative: Wrap(-1, 4) is 3. With n <= 0 it returns 0 instead of dividing
// by zero.
int Wrap(int i, int n) { return n > 0 ? ((i % n) + n) % n : 0; }

// Maps 0..1 onto 0..65534, with a non-finite value counted as 0; 65535 is never produced.
uint16_t LockOf(float v) {
  return static_cast<uint16_t>(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 65534.0f);
}

}  // namespace

// The extra and mod handlers get the control first, and each returns true when it used it.
// Everything else acts on the selected voice, and each case range-checks its index and param
// before touching the arrays.
void App::AdjustControl(const Control& c, int delta, bool coarse) {
  if (AdjustExtraControl(c, delta, coarse)) return;
  if (AdjustModControl(c, delta, coarse)) return;
  const int sv = selected_voice;
  VoiceParams& voice = project->voice[sv];
  switch (c.type) {
    case kCtlVoiceKnob: {
      if (c.index < 0 || c.index >= VoiceParamCount(sv)) return;
      StepShared(VoiceKnobDesc(sv, c.index), voice.values[c.index], delta, coarse);
      // The value recorded as a live lock is the one just stored after stepping.
      RecordLiveLock(sv, c.index, SharedLoad(voice.values[c.index]));
      return;
    }
    case kCtlLfoCell: {
      if (c.index < 0 || c.index >= kRouteCount) return;
      LfoRoute& r = voice.lfo[c.index];
      switch (c.param) {
        case 0: {
          // If the current source is not in the list, the move starts from position 0.
          const std::vector<int> list = LfoShapeList(SharedLoad(r.source), ModOutputs());
          auto it = std::find(list.begin(), list.end(), static_cast<int>(SharedLoad(r.source)));
          const int pos = it == list.end() ? 0 : static_cast<int>(it - list.begin());
          SharedStore(r.source, static_cast<uint8_t>(list[Wrap(pos + delta, static_cast<int>(list.size()))]));
          return;
        }
        case 1: {
          // A synced rate moves in twelfths whether coarse or not; a free rate moves by 0.05 or
          // 0.01.
          const float step = SharedLoad(r.sync) ? 1.0f / 12.0f : coarse ? 0.05f : 0.01f;
          AddClampedFloat(r.rate, step * static_cast<float>(delta), 0.0f, 1.0f);
          return;
        }
        // Cases 2 and 5 flip on every press, whatever the direction.
        case 2: SharedStore(r.sync, static_cast<uint8_t>(SharedLoad(r.sync) ? 0 : 1)); return;
        case 3:
          AddClampedFloat(r.depth, (coarse ? 0.1f : 0.01f) * static_cast<float>(delta), -1.0f, 1.0f);
          return;
        case 4: {
          const std::vector<int> codes = ModDestinations(sv);
          auto it = std::find(codes.begin(), codes.end(), static_cast<int>(SharedLoad(r.dest)));
          const int pos = it == codes.end() ? 0 : static_cast<int>(it - codes.begin());
          // Coarse jumps four destinations at a time, wrapping at both ends.
          const int next = Wrap(pos + delta * (coarse ? 4 : 1), static_cast<int>(codes.size()));
          SharedStore(r.dest, static_cast<int16_t>(codes[next]));
          return;
        }
        case 5: SharedStore(r.retrigger, static_cast<uint8_t>(SharedLoad(r.retrigger) ? 0 : 1)); return;
        case 6: {
          float p = SharedLoad(r.phase);
          if (!std::isfinite(p)) p = 0.0f;
          p += (coarse ? 0.125f : 0.01f) * static_cast<float>(delta);
          // Keeps the phase in [0, 1): 0.95 + 0.125 gives 0.075, and 0 - 0.01 gives 0.99.
          p -= std::floor(p);
          SharedStore(r.phase, p);
          return;
        }
        default: return;
      }
    }
    case kCtlStep: {
      if (c.index < 0 || c.index >= kVoiceCount) return;
      // Kit voices' steps are not edited here; the message points to the drum lanes.
      if (IsKitVoice(c.index)) {
        ShowMessage("KIT TRACK: A ON ITS NAME OPENS THE DRUM LANES");
        return;
      }
      // param is the column on the shown page, so page 1, column 2 is step 18.
      const int step = c.param + 16 * step_page;
      if (step < 0 || step >= kStepCount) return;
      Step& s = EditTrack(c.index).steps[step];
      // Adjusting a step also turns it on; coarse moves the note by 12.
      SharedStore(s.on, static_cast<uint8_t>(1));
      AddClamped(s.note, delta * (coarse ? 12 : 1), 0, 127);
      return;
    }
    case kCtlStepField: {
      Step* s = FocusedStep();
      if (!s) return;
      switch (c.index) {
        case 0:
          // When the lock page is open, the kit check uses the lock page's voice, not the selected
          // one.
          if (IsKitVoice(lock_page_open ? lock_voice : sv)) return;
          AddClamped(s->note, delta * (coarse ? 12 : 1), 0, 127);
          return;
        case 1: AddClamped(s->velocity, delta * (coarse ? 10 : 1), 1, 127); return;
        case 2: AddClamped(s->length, delta * (coarse ? 4 : 1), 1, 64); return;
        case 3: AddClamped(s->probability, delta * (coarse ? 10 : 1), 0, 100); return;
        case 4: AddClamped(s->ratchet, delta, 1, 4); return;
        case 5: AddClamped(s->micro, delta, -11, 11); return;
        default: return;
      }
    }
    case kCtlTrackItem: {
      Track& t = EditTrack(sv);
      switch (c.index) {
        case 0: {
          // Length stays within 1..kStepCount. step_page is then pulled back to the last page that
          // still has steps: a length of 20 allows page (20 - 1) / 16 = 1.
          AddClamped(t.length, delta * (coarse ? 16 : 1), 1, kStepCount);
          step_page = std::min(step_page, (SharedLoad(t.length) - 1) / 16);
          return;
        }
        case 1: AddClamped(t.rate, delta, 0, 4); return;
        case 2: AddClampedFloat(project->bpm, static_cast<float>(delta * (coarse ? 10 : 1)), 30.0f, 300.0f); return;
        case 3: AddClampedFloat(project->swing, 0.01f * static_cast<float>(delta), 0.5f, 0.75f); return;
        // Only a delta of +1 turns live record on; any other delta turns it off. Mute and solo
        // below follow the same rule.
        case 4: engine->live_record.store(delta == 1, std::memory_order_relaxed); return;
        default: return;
      }
    }
    case kCtlMixerCell: {
      const float step = (coarse ? 0.05f : 0.01f) * static_cast<float>(delta);
      if (c.index >= 0 && c.index < kVoiceCount) {
        MixerStrip& m = project->mixer[c.index];
        switch (c.param) {
          case 0: AddClampedFloat(m.pan, step, 0.0f, 1.0f); return;
          case 1:
          case 2:
          case 3: AddClampedFloat(m.send[c.param - 1], step, 0.0f, 1.0f); return;
          case 4: AddClampedFloat(m.level, step, 0.0f, 1.0f); return;
          case 5: SharedStore(m.mute, static_cast<uint8_t>(delta == 1)); return;
          case 6: SharedStore(m.solo, static_cast<uint8_t>(delta == 1)); return;
          default: return;
        }
      }
      // Index kVoiceCount is the master strip: a param below kFxSlotCount sets that return level,
      // and any other param sets master.
      if (c.index == kVoiceCount) {
        if (c.param >= 0 && c.param < kFxSlotCount) AddClampedFloat(project->returns[c.param], step, 0.0f, 1.0f);
        else AddClampedFloat(project->master, step, 0.0f, 1.0f);
      }
      return;
    }
    case kCtlFxKnob: {
      const ParamDesc* d = FxControlParam(c);
      // FxControlParam gives null for a control it cannot map, and then nothing changes.
      if (!d) return;
      StepShared(*d, project->fx[c.index].params[c.param], delta, coarse);
      return;
    }
    case kCtlSysRow: {
      // A delta of +1 sets the flag to 1, anything else sets 0. Rows not listed are ignored here.
      auto set_flag = [&](int32_t& field) { SharedStore(field, delta == 1 ? 1 : 0); };
      switch (c.index) {
        // Row 0 only moves the chosen slot; it does not load it.
        case 0: current_slot = std::clamp(current_slot + delta, 0, kSlotCount - 1); return;
        case 5: AddClampedFloat(project->bpm, static_cast<float>(delta * (coarse ? 10 : 1)), 30.0f, 300.0f); return;
        case 6: AddClampedFloat(project->swing, 0.01f * static_cast<float>(delta), 0.5f, 0.75f); return;
        case 7: AddClampedFloat(project->master, (coarse ? 0.05f : 0.01f) * static_cast<float>(delta), 0.0f, 1.0f); return;
        case 11: set_flag(settings->midi_keys_to_selected); return;
        case 12: set_flag(settings->midi_clock_in); return;
        case 13: set_flag(settings->midi_clock_out); return;
        case 22: set_flag(settings->record_stems); return;
        case 30: set_flag(settings->swap_ab); return;
        case 21: SharedStore(settings->record_bits, delta == 1 ? 24 : 16); return;
        case 32:
          set_flag(settings->joystick_mod);
          // Turning the joystick off also zeroes every stick axis, so no stored axis value
          // remains.
          if (delta != 1) {
            for (int k = 0; k < kStickAxisCount; ++k) engine->stick[k].store(0.0f, std::memory_order_relaxed);
          }
          return;
        default: return;
      }
    }
    case kCtlLockRow: {
      // Lock rows 0–5 are the step fields and are forwarded as kCtlStepField with the same index;
      // rows from 6 up are locks.
      if (c.index < 6) {
        Control field = c;
        field.type = kCtlStepField;
        AdjustControl(field, delta, coarse);
        return;
      }
      const int k = c.index - 6;
      const ParamDesc* desc = LockPageParam(k);
      if (!desc || k >= kLockCount) return;
      Step* s = LockPageStep();
      const uint16_t lock = SharedLoad(s->locks[k]);
      // An unset lock starts from the page's base value, and a set one is scaled back from
      // 0..65534 to 0..1. The first press therefore moves relative to the knob.
      float v = lock == kLockNone ? LockPageBaseValue(k) : static_cast<float>(lock) / 65534.0f;
      StepParamValue(*desc, v, delta, coarse);
      SharedStore(s->locks[k], LockOf(v));
      return;
    }
    case kCtlModuleName: {
      // Only the first list-type knob is stepped; a module with no list knob leaves everything
      // unchanged.
      const int n = VoiceParamCount(sv);
      for (int i = 0; i < n; ++i) {
        const ParamDesc& d = VoiceKnobDesc(sv, i);
        if (d.kind != kParamList) continue;
        StepShared(d, voice.values[i], delta, coarse);
        RecordLiveLock(sv, i, SharedLoad(voice.values[i]));
        return;
      }
      return;
    }
    case kCtlMarblesKnob:
      if (c.index < 0 || c.index >= kMarblesParamCount) return;
      StepShared(MarblesParams()[c.index], project->marbles[c.index], delta, coarse);
      return;
    case kCtlLaneSelector: {
      const int n = VoiceSubtrackCount(sv);
      // The lane is kept within -1..n-1; with no subtracks it stays at -1.
      lane[sv] = std::max(-1, std::min(SelectedLane(sv) + delta, n - 1));
      return;
    }
    case kCtlLaneKnob: {
      const int l = SelectedLane(sv);
      Engine* module = VoiceModule(sv);
      if (l < 0 || !module || c.index < 0 || c.index >= ModuleSubtrackParamCount(module, l)) return;
      const ParamDesc* table = module->SubtrackParams(l);
      if (!table) return;
      StepShared(table[c.index], voice.sub_values[l][c.index], delta, coarse);
      return;
    }
    case kCtlLaneStep: {
      // Lane steps use the same page offset as plain steps. Adjusting one turns it on and moves
      // its velocity by 4, or by 10 when coarse.
      const int step = c.param + 16 * step_page;
      if (c.index < 0 || c.index >= kLaneCount || step < 0 || step >= kStepCount) return;
      Step& s = EditTrack(sv).lanes[c.index][step];
      SharedStore(s.on, static_cast<uint8_t>(1));
      AddClamped(s.velocity, delta * (coarse ? 10 : 4), 1, 127);
      return;
    }
    default: return;
  }
}

void App::ActionX(const Control& c) {
  if (ExtraActionX(c)) return;
  // On the mod page with a plugin loaded, X cycles the shown sections; the max with 1 keeps the
  // modulo away from zero.
  if (page == kMod && ModPluginLoaded()) {
    mod_tab = (mod_tab + 1) % std::max(ModSectionsShown(), 1);
    return;
  }
  const int sv = selected_voice;
  switch (c.type) {
    case kCtlRackTile:
    case kCtlMixerCell:
      // X toggles the voice's mute from a rack tile or from any mixer cell of that voice.
      if (c.index >= 0 && c.index < kVoiceCount) {
        uint8_t& mute = project->mixer[c.index].mute;
        SharedStore(mute, static_cast<uint8_t>(SharedLoad(mute) ? 0 : 1));
      }
      return;
    case kCtlVoiceKnob:
    case kCtlModuleName:
    case kCtlLaneKnob: {
      int code;
      if (c.type == kCtlLaneKnob) {
        const int l = SelectedLane(sv);
        if (l < 0) return;
        // Lane-knob destinations count up from kRouteDestSubBase in blocks of 12 per lane: lane 1,
        // knob 2 is base + 14.
        code = kRouteDestSubBase + 12 * l + c.index;
      } else {
        code = c.index;
      }
      LfoRoute* routes = project->voice[sv].lfo;
      int chosen = -1;
      // First reuse a route already aimed at this code; failing that, take the first route with no
      // destination or zero depth.
      for (int r = 0; r < kRouteCount && chosen < 0; ++r) {
        if (SharedLoad(routes[r].dest) == code) chosen = r;
      }
      for (int r = 0; r < kRouteCount && chosen < 0; ++r) {
        if (SharedLoad(routes[r].dest) == kRouteDestNone || SharedLoad(routes[r].depth) == 0.0f) chosen = r;
      }
      if (chosen < 0) {
        ShowMessage("ALL 4 LFOS IN USE");
        return;
      }
      LfoRoute& r = routes[chosen];
      if (SharedLoad(r.dest) != code) {
        SharedStore(r.dest, static_cast<int16_t>(code));
        // A newly aimed route gets depth 0.3 only if its depth was zero, so that it is heard; a
        // non-zero depth is kept.
        if (SharedLoad(r.depth) == 0.0f) SharedStore(r.depth, 0.3f);
        ShowMessage("LFO " + std::to_string(chosen + 1) + " -> " + ModDestinationLabel(sv, code));
      }
      // Focus moves to the chosen LFO's depth cell (param 3).
      FocusControl(kCtlLfoCell, chosen, 3);
      return;
    }
    case kCtlLfoCell: {
      if (c.index < 0 || c.index >= kRouteCount) return;
      LfoRoute& r = project->voice[sv].lfo[c.index];
      // X on an LFO cell puts every field of that route back to its reset value.
      SharedStore(r.source, static_cast<uint8_t>(0));
      SharedStore(r.sync, static_cast<uint8_t>(0));
      SharedStore(r.retrigger, static_cast<uint8_t>(0));
      SharedStore(r.dest, kRouteDestNone);
      SharedStore(r.rate, 0.35f);
      SharedStore(r.depth, 0.0f);
      SharedStore(r.phase, 0.0f);
      ShowMessage("LFO " + std::to_string(c.index + 1) + " RESET");
      return;
    }
    case kCtlStep:
      if (c.index < 0 || c.index >= kVoiceCount) return;
      if (IsKitVoice(c.index)) {
        ShowMessage("OPEN THE KIT (A) TO LOCK A DRUM");
        return;
      }
      lock_page_open = true;
      lock_voice = c.index;
      // lock_lane -1 marks a plain track step; lane steps below store their lane here instead.
      lock_lane = -1;
      lock_step = std::clamp(c.param + 16 * step_page, 0, kStepCount - 1);
      lock_focus = 0;
      lock_scroll = 0;
      // Rebuilt at once, so the focusable controls match the lock page that is now open.
      RebuildControls();
      return;
    case kCtlLaneStep:
      if (c.index < 0 || c.index >= kLaneCount) return;
      lock_page_open = true;
      lock_voice = sv;
      lock_lane = c.index;
      lock_step = std::clamp(c.param + 16 * step_page, 0, kStepCount - 1);
      lock_focus = 0;
      lock_scroll = 0;
      RebuildControls();
      return;
    default: return;
  }
}

void App::ActionY(const Control& c) {
  // Lock rows are handled before ExtraActionY: rows 6 and up clear their lock, and lower rows do
  // nothing.
  if (c.type == kCtlLockRow) {
    const int k = c.index - 6;
    if (k >= 0 && k < kLockCount) {
      SharedStore(LockPageStep()->locks[k], kLockNone);
      ShowMessage("LOCK CLEARED");
    }
    return;
  }
  if (ExtraActionY(c)) return;

  // A kit voice previews 128 + lane, with the lane clamped into the voice's lanes (lane 2 gives
  // 130). A voice with no subtracks falls back to 60.
  auto kit_note = [&](int v, int lane_index) {
    const int n = VoiceSubtrackCount(v);
    return n < 1 ? 60 : 128 + std::clamp(lane_index, 0, n - 1);
  };
  auto voice_note = [&](int v) { return IsKitVoice(v) ? kit_note(v, SelectedLane(v)) : 60; };

  int voice = selected_voice;
  int note = voice_note(voice);
  switch (c.type) {
    case kCtlLaneStep:
      note = kit_note(voice, c.index);
      break;
    case kCtlTrackName:
      // With the kit lanes open, the track-name rows are lanes of the selected voice.
      if (KitLanesOpen()) {
        note = kit_note(voice, c.index);
      } else if (c.index >= 0 && c.index < kVoiceCount) {
        voice = c.index;
        note = voice_note(voice);
      }
      break;
    case kCtlRackTile:
      if (c.index >= 0 && c.index < kVoiceCount) {
        voice = c.index;
        note = voice_note(voice);
      }
      break;
    case kCtlStep:
      if (c.index >= 0 && c.index < kVoiceCount) {
        voice = c.index;
        if (IsKitVoice(voice)) {
          note = voice_note(voice);
        } else {
          const int step = std::clamp(c.param + 16 * step_page, 0, kStepCount - 1);
          // A melodic step previews its own note, read from the step at that column and page.
          note = SharedLoad(EditTrack(voice).steps[step].note);
        }
      }
      break;
    case kCtlLaneSelector:
      // A lane selector with a non-negative index previews that lane on the selected voice.
      if (c.index >= 0) note = kit_note(voice, c.index);
      break;
    default: break;
  }
  // A new preview ends the one still sounding, so no note is left stuck.
  if (preview_held) PushEvent(kNoteOff, preview_voice, preview_note);
  preview_voice = voice;
  preview_note = note;
  preview_held = true;
  PushEvent(kNoteOn, voice, note, kPreviewVelocity);
}

}  // namespace fent

// Buttons, their combinations and repeats, focus movement, sticks and live
// recording of knob changes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "core/registry/EngineRegistry.h"
#include "ui/app/App.h"
#include "ui/widgets/FocusMove.h"

namespace fent {

namespace {

// The press stores the negative of this delay in the repeat timer, so the first repeat comes after
// this delay plus one period: 0.32 + 0.085 = 0.405 s, or 0.32 + 0.045 = 0.365 s with A held.
constexpr float kFirstRepeatDelay = 0.32f;
constexpr float kRepeatPeriod = 0.085f;
constexpr float kRepeatPeriodAdjusting = 0.045f;  // A held: faster value changes
// Stick values whose magnitude is below this read as zero; above it, the range is rescaled so full
// deflection still gives 1.
constexpr float kStickDeadZone = 0.08f;

// This relies on kUp through kRight being consecutive ids.
bool IsDirection(int button) { return button >= kUp && button <= kRight; }

}  // namespace

void App::Button(int button, bool down) {
  if (button < 0 || button >= kButtonCount) return;
  // The A/B swap exchanges the two on the way in. A release goes to the
  // logical button its press went to, so changing the swap while A is held
  // cannot leave a button stuck.
  int logical = button;
  // With no press recorded (pressed_as below zero), a release is mapped through the current swap,
  // just as a press is.
  if (down || pressed_as[button] < 0) {
    if (SharedLoad(settings->swap_ab) != 0) {
      if (button == kA) logical = kB;
      else if (button == kB) logical = kA;
    }
  } else {
    logical = pressed_as[button];
  }
  pressed_as[button] = down ? logical : -1;

  // The recording screen takes every button. Clearing held and setting a_consumed keeps an A
  // release after the screen closes from clicking the control underneath.
  if (recording_open) {
    if (down) RecordingButton(logical);
    held[logical] = false;
    a_consumed = true;
    // A preview note started before the recording screen opened still ends.
    if (!down && logical == kY && preview_held) {
      PushEvent(kNoteOff, preview_voice, preview_note);
      preview_held = false;
    }
    return;
  }
  if (down) ButtonPress(logical);
  else ButtonRelease(logical);
}

void App::ButtonPress(int button) {
  held[button] = true;
  // A negative timer counts up through the first-repeat delay before Update starts counting
  // periods.
  repeat_timer[button] = -kFirstRepeatDelay;
  // The control list is rebuilt before the button is handled, so SelectedControl and focus see the
  // current layout.
  RebuildControls();

  if (!confirm_prompt.empty()) {
    // Only A alone and B alone answer a question. A SELECT combination
    // reached for while it stands (live record, save, help, tempo) answers
    // nothing, and its SELECT opens no help when let go: the answer may
    // replace the project in hand.
    if (button == kSelect) {
      select_combo_used = true;
    } else if (held[kSelect]) {
      if (button == kA) a_consumed = true;
    } else if (button == kB) {
      confirm_prompt.clear();
    } else if (button == kA) {
      a_consumed = true;
      // The callback is copied and the prompt cleared before it runs, so an action that asks a new
      // question through Confirm keeps its new prompt and callback.
      std::function<void()> action = confirm_action;
      confirm_prompt.clear();
      if (action) action();
    }
    return;
  }
  if (help_open) {
    if (button == kA || button == kB || button == kStart || button == kMenu) {
      help_open = false;
      a_consumed = true;
    } else if (button == kSelect) {
      select_combo_used = false;
    }
    return;
  }
  if (list.open) {
    // A is marked used so that its release, handled in ButtonRelease, does not also click the
    // control under the list.
    if (button == kA) a_consumed = true;
    ListButton(button);
    return;
  }
  if (button == kSelect) {
    // A fresh SELECT press starts with no combination. If nothing is pressed with it, its release
    // toggles help.
    select_combo_used = false;
    return;
  }
  if (held[kSelect]) {
    select_combo_used = true;
    SelectCombo(button);
    return;
  }
  PlainButton(button);
}

void App::SelectCombo(int button) {
  switch (button) {
    case kUp:
    case kDown: {
      // The tempo steps by 1 BPM and is clamped, so 299.5 + 1 gives 300 and 30 - 1 stays at 30.
      const float bpm = SharedLoad(project->bpm) + (button == kUp ? 1.0f : -1.0f);
      SharedStore(project->bpm, std::clamp(bpm, 30.0f, 300.0f));
      break;
    }
    case kA: {
      a_consumed = true;
      const bool now = !engine->live_record.load(std::memory_order_relaxed);
      engine->live_record.store(now, std::memory_order_relaxed);
      ShowMessage(now ? "LIVE REC ARMED" : "LIVE REC OFF");
      break;
    }
    case kB: SaveSlotAsking(current_slot); break;
    case kX: ToggleMixRecording(); break;
    case kY: {
      Control* c = SelectedControl();
      if (page == kSeq && c && (c->type == kCtlStep || c->type == kCtlLaneStep)) {
        // The step index is the column (param 0..15) plus 16 for each step page. Column 3 on page
        // 1 is step 19.
        const int step = std::clamp(c->param + 16 * step_page, 0, kStepCount - 1);
        Step* s;
        if (c->type == kCtlStep) {
          s = &EditTrack(c->index).steps[step];
        } else {
          s = &EditTrack(selected_voice).lanes[std::clamp(c->index, 0, kLaneCount - 1)][step];
        }
        for (uint16_t& lock : s->locks) SharedStore(lock, kLockNone);
        ShowMessage("STEP LOCKS CLEARED");
      } else {
        PushEvent(kAllNotesOff);
        ShowMessage("ALL NOTES OFF");
      }
      break;
    }
    case kL1: SelectVoice(selected_voice - 1); break;
    case kR1: SelectVoice(selected_voice + 1); break;
    default: break;
  }
}

void App::PlainButton(int button) {
  if (IsDirection(button)) {
    const int dx = button == kLeft ? -1 : button == kRight ? 1 : 0;
    const int dy = button == kUp ? -1 : button == kDown ? 1 : 0;
    if (!held[kA]) {
      MoveFocus(dx, dy);
    } else if (Control* c = SelectedControl()) {
      // A held: UP/DOWN fine, LEFT/RIGHT coarse.
      const Control copy = *c;
      // The control is copied because adjusting may rebuild the list. The amount is dx for
      // LEFT/RIGHT and -dy for UP/DOWN, so UP gives +1. The last argument selects the coarse step
      // for horizontal moves.
      AdjustControl(copy, dx != 0 ? dx : -dy, dx != 0);
      a_consumed = true;
    }
    return;
  }
  switch (button) {
    // A plain A press clears the flag. Its release clicks the focused control unless something in
    // between uses A.
    case kA: a_consumed = false; break;
    case kB:
      if (lock_page_open) {
        lock_page_open = false;
        RebuildControls();
      } else if (page == kSeq && KitLanesOpen()) {
        kit_lanes_open = false;
        RebuildControls();
        FocusControl(kCtlTrackName, selected_voice, 0);
      } else if (page != kRack) {
        SetPage(kRack);
      }
      break;
    case kX:
      if (Control* c = SelectedControl()) {
        const Control copy = *c;  // the action may rebuild the list
        ActionX(copy);
      }
      break;
    case kY:
      if (Control* c = SelectedControl()) {
        const Control copy = *c;
        ActionY(copy);
      }
      break;
    case kL1:
    case kR1: {
      if (lock_page_open) break;
      // Pages wrap in both directions. When the MOD page has no plug-in, L1 lands on IMAGE and R1
      // on SCALE instead.
      int next = button == kL1 ? (page + kPageCount - 1) % kPageCount : (page + 1) % kPageCount;
      if (next == kMod && !ModPluginLoaded()) next = button == kL1 ? kImage : kScale;
      SetPage(next);
      break;
    }
    case kL2: StepVoice(-1); break;
    case kR2: StepVoice(1); break;
    case kStart:
      // The transport starts from the current song row only on the SONG page, otherwise from row
      // 0.
      engine->song_start_row.store(page == kSong ? CurrentSongRow() : 0, std::memory_order_relaxed);
      PushEvent(kTogglePlay);
      break;
    case kMenu: SetPage(page == kSys ? kRack : kSys); break;
    default: break;
  }
}

void App::StepVoice(int direction) {
  int v = selected_voice;
  // Pass over voices that another voice's module spans; the tenth candidate
  // is taken untested.
  for (int tries = 0; tries < kVoiceCount; ++tries) {
    v = (v + direction + kVoiceCount) % kVoiceCount;
    // A negative owner means no other voice's module spans this voice. With owner[8] and owner[9]
    // set, L2 from voice 0 passes 9 and 8 and lands on 7.
    if (tries == kVoiceCount - 1 || engine->owner[v] < 0) break;
  }
  SelectVoice(v);
}

void App::ButtonRelease(int button) {
  held[button] = false;
  if (button == kY && preview_held) {
    PushEvent(kNoteOff, preview_voice, preview_note);
    preview_held = false;
  }
  if (button == kSelect) {
    // Help toggles only when SELECT was used alone and no question or list is showing.
    if (!select_combo_used && confirm_prompt.empty() && !list.open) help_open = !help_open;
  }
  if (button == kA) {
    // The click happens on release, never on press, so A held for adjusting can be marked consumed
    // first.
    if (!help_open && !list.open && !a_consumed && confirm_prompt.empty()) {
      RebuildControls();
      if (Control* c = SelectedControl()) {
        const Control copy = *c;  // Click may rebuild the list
        Click(copy);
      }
    }
  }
}

void App::Update(float dt) {
  running_time += dt;
  UpdateRecording();
  UpdateMixRecording();
  if (message_timer > 0.0f) message_timer -= dt;
  if (engine) {
    // slow_voices is a bitmask with one bit per voice. A voice is reported only when its bit is
    // set and was not set at the previous update, so a bit that clears and comes back is reported
    // again.
    const uint32_t slow = engine->slow_voices.load(std::memory_order_relaxed);
    for (int v = 0; v < kVoiceCount; ++v) {
      if ((slow >> v & 1u) == 0 || (slow_voices_shown >> v & 1u) != 0) continue;
      const int index = engine->voices[v].registry_index;
      const std::vector<RegistryEntry>& list = List();
      // An out-of-range registry index reports an empty id rather than reading past the list.
      const char* id = index >= 0 && index < static_cast<int>(list.size())
                           ? list[static_cast<size_t>(index)].id : "";
      std::printf("[fentrola] plug-in too slow, taken out of voice %d: %s\n", v + 1, id);
      std::fflush(stdout);
      ShowMessage(std::string("PLUG-IN TOO SLOW: ") + id);
    }
    slow_voices_shown = slow;
  }
  for (int b = kUp; b <= kRight; ++b) {
    if (!held[b]) continue;
    const float period = held[kA] ? kRepeatPeriodAdjusting : kRepeatPeriod;
    // Worked example: the timer starts at -0.32. A 0.40 s frame leaves it at 0.08, below 0.085, so
    // there is no repeat. The next 0.01 s reaches 0.09, which fires one repeat and carries 0.005.
    float t = repeat_timer[b] + dt;
    while (t >= period) {
      t -= period;
      // The flag is cleared before the synthetic press. If the press never reaches ButtonPress,
      // for example under the recording screen, the flag stays false and the loop stops.
      held[b] = false;
      repeat_timer[b] = t;
      Button(b, true);
      // The press writes the first-repeat delay; the running time replaces it.
      repeat_timer[b] = t;
      // A press taken by an overlay that releases the button ends the repeat.
      if (!held[b]) break;
    }
    if (held[b]) repeat_timer[b] = t;
  }
}

namespace {

// LEFT and RIGHT on the SYS page go from panel to panel as they are drawn,
// entering the next panel at its first row: by height alone, RIGHT from SLOT
// reached RESCAN PORTS and then FORMAT, where A changes the recording format.
int SysPanelTarget(const std::vector<Control>& controls, int from, int dx) {
  // Candidate panels are SYS columns more than one unit to the chosen side. The nearest such x
  // wins.
  const float x = controls[from].x;
  float panel = -1.0f;
  for (const Control& c : controls) {
    if (c.type != kCtlSysRow) continue;
    const bool ahead = dx > 0 ? c.x > x + 1.0f : c.x < x - 1.0f;
    if (ahead && (panel < 0.0f || std::abs(c.x - x) < std::abs(panel - x))) panel = c.x;
  }
  if (panel < 0.0f) return -1;
  int best = -1;
  // Within the chosen column, the row with the smallest y is the entry point. The result is -1
  // when no panel lies that way.
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    const Control& c = controls[i];
    if (c.type == kCtlSysRow && std::abs(c.x - panel) < 1.0f && (best < 0 || c.y < controls[best].y)) best = i;
  }
  return best;
}

}  // namespace

void App::MoveFocus(int dx, int dy) {
  if (controls.empty()) return;
  int& f = lock_page_open ? lock_focus : focus[page];
  // Focus is clamped because the control list may have shrunk since it was stored.
  f = std::clamp(f, 0, static_cast<int>(controls.size()) - 1);
  // The control is copied because paging rebuilds the list.
  const Control s = controls[f];

  if (page == kSeq && !lock_page_open && dx != 0 &&
      (s.type == kCtlStep || s.type == kCtlLaneStep)) {
    const int voice = s.type == kCtlStep ? s.index : selected_voice;
    const int length = std::clamp<int>(EditTrack(voice).length, 1, kStepCount);
    // The page count rounds up: a length of 32 gives 2 pages and a length of 17 also gives 2.
    // Moving past column 15 on the last page falls through to normal focus search.
    const int pages = (length + 15) / 16;
    if (dx > 0 && s.param == 15 && step_page + 1 < pages) {
      ++step_page;
      RebuildControls();
      FocusControl(s.type, s.index, 0);
      return;
    }
    if (dx < 0 && s.param == 0 && step_page > 0) {
      --step_page;
      RebuildControls();
      FocusControl(s.type, s.index, 15);
      return;
    }
  }

  int j = FindFocusTarget(controls, f, dx, dy);
  // On SYS, horizontal moves from a row use panel order instead of the geometric search. A result
  // of -1 leaves focus where it is.
  if (page == kSys && !lock_page_open && dx != 0 && s.type == kCtlSysRow) j = SysPanelTarget(controls, f, dx);
  if (j < 0) return;
  // The lock page keeps its own focus and changes no voice or lane selection.
  if (lock_page_open) {
    lock_focus = j;
    return;
  }
  focus[page] = j;
  const Control& w = controls[j];
  if (page == kSeq) {
    // With kit lanes closed, landing on a step or track name selects that voice in both the app
    // and the engine.
    if (!KitLanesOpen() && (w.type == kCtlStep || w.type == kCtlTrackName)) {
      selected_voice = std::clamp(w.index, 0, kVoiceCount - 1);
      engine->selected_voice.store(selected_voice, std::memory_order_relaxed);
    }
    if (w.type == kCtlLaneStep) {
      focus_lane = w.index;
      // focus_lane_step is absolute: column plus 16 per step page.
      focus_lane_step = w.param + 16 * step_page;
    }
  } else if (page == kRack && w.type == kCtlRackTile) {
    rack_tile = w.index;
  }
}

void App::StickAxis(int axis, float x) {
  if (axis < 0 || axis >= kStickAxisCount) return;
  // NaN or infinity is treated as a centred stick.
  if (!std::isfinite(x)) x = 0.0f;
  float v = 0.0f;
  if (std::fabs(x) >= kStickDeadZone) {
    // The factor is 1/(1 - 0.08), so 1.0 maps to 1.0 and -0.54 maps to (-0.54 + 0.08) × 1.087 =
    // -0.5.
    v = (x - std::copysign(kStickDeadZone, x)) * 1.0869565f;
    if (v != 0.0f) stick_moved = true;
  }
  // With joystick modulation off, the engine gets 0, but stick_moved is still set.
  const float out = SharedLoad(settings->joystick_mod) != 0 ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
  engine->stick[axis].store(out, std::memory_order_relaxed);
}

void App::RecordLiveLock(int voice, int parameter, float x) {
  if (voice < 0 || voice >= kVoiceCount || parameter < 0 || parameter >= kLockCount) return;
  if (!engine->live_record.load(std::memory_order_relaxed) ||
      !engine->playing.load(std::memory_order_relaxed)) {
    return;
  }
  const int pattern = engine->voice_pattern[voice].load(std::memory_order_relaxed);
  const int step = engine->voice_step[voice].load(std::memory_order_relaxed);
  // The engine's pattern and step for the voice are checked, so a voice not yet placed writes
  // nothing.
  if (pattern < 0 || pattern >= kPatternCount || step < 0) return;
  Track& track = project->track[pattern][voice];
  // Steps beyond the track's current length are not written.
  if (step >= SharedLoad(track.length) || step >= kStepCount) return;
  const float v = std::clamp(std::isfinite(x) ? x : 0.0f, 0.0f, 1.0f);
  // Input is clamped to 0..1 and scaled to 0..65534, truncated: 0.5 gives 32767.
  SharedStore(track.steps[step].locks[parameter], static_cast<uint16_t>(v * 65534.0f));
}

}  // namespace fent

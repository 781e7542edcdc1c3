/*
 * Sets up each screenshot scene through the App's ordinary operations. ApplyShotScene first resets
 * the overlay state shared by all scenes, then picks a case by kind and hands the plug-in
 * demonstration kinds on to the four ShotScene* functions. Those write patterns, routes, mixer
 * values and plug-in values straight into the project with SharedStore, and swap modules through
 * AssignVoiceEngine. Nothing resets modules, routes or plug-in values between scenes, so each
 * scene starts from what the rows before it left, and the table's order matters.
 */
#include "ui/shots/ShotScenes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/SharedValue.h"
#include "core/fx/FxRegistry.h"
#include "core/io/PluginExtension.h"
#include "ui/app/App.h"

namespace fent {

namespace {

// The array is sized by kShotSceneCount, so a surplus row fails to compile and a missing row would
// be zero-filled with a null name. A swap made by one row stays for the rows after it: row
// "34_v2_now_rings" (kind 10) puts rings on voice 1, and "35_rack_swapped" then shows the rack
// with it.
const ShotScene kScenes[kShotSceneCount] = {
    {kRack, 0, 0, "01_rack"},
    {kVoice, 0, 0, "02_plaits"},
    {kVoice, 1, 0, "03_braids"},
    {kVoice, 2, 0, "04_rings"},
    {kVoice, 3, 0, "05_elements"},
    {kVoice, 4, 0, "06_tides"},
    {kVoice, 5, 0, "07_warps"},
    {kVoice, 6, 0, "08_peaks"},
    {kVoice, 7, 0, "09_stages"},
    {kSeq, 0, 0, "10_seq"},
    {kSeq, 0, 1, "11_seq_locks"},
    {kMix, 0, 0, "12_mix"},
    {kFx, 0, 0, "13_fx"},
    {kMarbles, 0, 0, "14_marbles"},
    {kSys, 0, 0, "15_sys"},
    {kVoice, 1, 2, "16_model_list"},
    {kVoice, 4, 3, "17_help_voice"},
    {kMarbles, 0, 3, "18_help_marbles"},
    {kSong, 0, 0, "19_song"},
    {kImage, 0, 0, "20_image"},
    {kScale, 0, 0, "21_scales"},
    {kSong, 0, 3, "22_help_song"},
    {kImage, 0, 3, "23_help_image"},
    {kVoice, 5, 0, "24_warps_image_lfo"},
    {kVoice, 8, 0, "25_sampler_a"},
    {kVoice, 9, 0, "26_sampler_b"},
    {kVoice, 8, 2, "27_sample_list"},
    {kVoice, 9, 4, "28_recording"},
    {kVoice, 9, 6, "29_recorded_sample"},
    {kSeq, 0, 0, "30_seq_10_tracks"},
    {kVoice, 0, 7, "31_joystick_lfo"},
    {kSys, 0, 0, "32_sys"},
    {kVoice, 1, 8, "33_module_browser"},
    {kVoice, 1, 10, "34_v2_now_rings"},
    {kRack, 1, 0, "35_rack_swapped"},
    {kFx, 0, 0, "36_fx_slots"},
    {kFx, 2, 9, "37_effect_browser"},
    {kFx, 0, 11, "38_fx_b_pitch_shift"},
    {kMix, 0, 0, "39_mix_after_swaps"},
    {kVoice, 4, 8, "40_browser_brelvane"},
    {kVoice, 4, 12, "41_brelvane"},
    {kVoice, 4, 3, "42_brelvane_help"},
    {kVoice, 6, 3, "43_peaks_help"},
    {kVoice, 0, 3, "44_plaits_help"},
    {kVoice, 8, 3, "45_sampler_help"},
    {kFx, 0, 3, "46_fx_help"},
    {kRack, 0, 0, "47_rack_brelvane"},
    {kVoice, 6, 0, "48_peaks_kit"},
    {kVoice, 6, 14, "49_peaks_snare"},
    {kSeq, 6, 13, "50_seq_kit_lanes"},
    {kSeq, 6, 15, "51_lane_locks"},
    {kSeq, 6, 0, "52_seq_all_tracks"},
    {kVoice, 6, 16, "53_peaks_lfo_dest"},
    {kVoice, 2, 17, "54_pokkamirrel_kit"},
    {kVoice, 2, 18, "55_pokkamirrel_cymbal"},
    {kSeq, 2, 19, "56_pokkamirrel_lanes"},
    {kVoice, 2, 20, "57_pokkamirrel_help"},
    {kRack, 2, 21, "58_rack_pokkamirrel"},
    {kMix, 2, 21, "59_mix_linked"},
    {kSeq, 2, 21, "60_seq_linked"},
    {kImage, 0, 23, "61_image_10_bands"},
    {kVoice, 5, 22, "62_lfo_shapes_image"},
    {kVoice, 8, 24, "63_fernoblast_echo"},
    {kVoice, 8, 25, "64_fernoblast_siren"},
    {kSeq, 8, 26, "65_fernoblast_lanes"},
    {kVoice, 8, 27, "66_fernoblast_help"},
    {kRack, 8, 28, "67_rack_fernoblast"},
    {kMod, 0, 29, "68_morvell_lfo"},
    {kMod, 0, 30, "69_morvell_matrix"},
    {kMod, 0, 31, "70_morvell_gates"},
    {kVoice, 0, 32, "71_voice_on_morvell"},
    {kMod, 0, 33, "72_morvell_help"},
    {kVoice, 5, 34, "73_ulmotic"},
    {kMix, 5, 35, "74_ulmotic_mixer"},
    {kRack, 5, 36, "75_ulmotic_rack"},
    {kSeq, 5, 37, "76_ulmotic_seq"},
    {kVoice, 5, 38, "77_ulmotic_help"},
};

// Kit-lane demonstration patterns, one character per step: 'x' on.
const char* const kLanePatterns[16] = {
    "x.......x.x.....", "....x.......x...", "....x.......x..x", "................",
    "............x...", "..x...x...x...x.", "x.x.x.x.x.x.x...", "..............x.",
    ".......x......x.", "................", "x...............", "................",
    "x...............", "........x.......", "....x.......x.x.", "..x.......x.....",
};

// Returns false when the voice has no module, so an empty voice never matches any id.
bool ModuleIs(App& app, int voice, const char* id) {
  Engine* module = app.VoiceModule(voice);
  return module && std::strcmp(SafeText(module->Identity().id), id) == 0;
}

// Puts the plug-in module id on the voice (once) and fills its kit lanes.
bool PutKitDemo(App& app, int voice, const char* id, int first_lane, int lanes, int first_pattern,
                bool accents) {
  // FindEngine gives a negative index when the id is not registered, and the whole demonstration
  // is then skipped. This is how plug-in scenes change nothing without their plug-in.
  const int index = FindEngine(id);
  if (index < 0) return false;
  // The module is assigned only when the voice does not already hold it, so later scenes of the
  // same plug-in do not swap it in again.
  if (!ModuleIs(app, voice, id)) app.AssignVoiceEngine(voice, index);
  Track& track = app.EditTrack(voice);
  // Lane first_lane + l takes pattern first_pattern + l. For example, Fernoblast's call fills
  // lanes 0..3 with patterns 12..15. Callers must keep first_pattern + lanes within the 16
  // patterns.
  for (int l = 0; l < lanes; ++l) {
    const char* pattern = kLanePatterns[first_pattern + l];
    for (int s = 0; s < 16; ++s) {
      Step& step = track.lanes[first_lane + l][s];
      SharedStore(step.on, static_cast<uint8_t>(pattern[s] == 'x'));
      // With accents, steps 0, 4, 8 and 12 get velocity 120 and the rest 85. Without accents,
      // every step gets 110.
      const int velocity = accents ? (s % 4 == 0 ? 120 : 85) : 110;
      SharedStore(step.velocity, static_cast<uint8_t>(velocity));
    }
  }
  return true;
}

// Each field of the route is stored on its own through SharedStore.
void SetRoute(LfoRoute& r, int source, int16_t dest, float depth) {
  SharedStore(r.source, static_cast<uint8_t>(source));
  SharedStore(r.dest, dest);
  SharedStore(r.depth, depth);
}

// Focus on the first control of the type, index and param, and click it.
void ClickFirst(App& app, int type, int index, int param) {
  // The first matching control in list order is focused and clicked. When none matches, neither
  // the focus nor anything else changes.
  for (int i = 0; i < static_cast<int>(app.controls.size()); ++i) {
    const Control c = app.controls[i];
    if (c.type == type && c.index == index && c.param == param) {
      app.focus[app.page] = i;
      app.Click(c);
      return;
    }
  }
}

// The list is rebuilt before the search because the focus is an index into the current list. When
// several controls match, the last one wins. No match leaves focus[kMod] as it was.
void FocusModParam(App& app, int param) {
  app.RebuildControls();
  int found = -1;
  for (int i = 0; i < static_cast<int>(app.controls.size()); ++i) {
    if (app.controls[i].type == kCtlModParam && app.controls[i].param == param) found = i;
  }
  if (found >= 0) app.focus[kMod] = found;
}

}  // namespace

const ShotScene* ShotSceneTable() { return kScenes; }

int ShotModuleRings() { return FindEngine("rings"); }

int ShotEffectShift() { return FindFx("shift"); }

int ShotModuleBrelvane() { return FindEngine("brelvane"); }

// The play event is pushed before the plug-in check, so the transport starts even without a
// plug-in. Section and parameter counts are clamped to the mod_values slots, so a plug-in
// reporting more cannot index past them. Unlike SetModPluginParamByName, this does not call
// ParamChanged.
void ArmShots(App& app) {
  app.PushEvent(kPlay);
  PluginExtension* plugin = app.ModPlugin();
  if (!plugin) return;
  const int sections = std::clamp<int>(plugin->SectionCount(), 0, kModSectionSlots);
  for (int s = 0; s < sections; ++s) {
    const ParamDesc* params = plugin->SectionParams(s);
    const int count = std::clamp<int>(plugin->SectionParamCount(s), 0, kModParamSlots);
    for (int j = 0; params && j < count; ++j)
      SharedStore(app.project->mod_values[s][j], params[j].default_value);
  }
}

// Worked examples: option 2.9 of 5 truncates to 2, and 2 / 4 = 0.5. Option 11 of 4 gives 11 / 3,
// which is held to 1. Option -3 is held to 0. NaN returns 0 before any division.
float ShotListValue(float option, int option_count) {
  if (option_count < 2 || !std::isfinite(option)) return 0.0f;
  const float v = std::trunc(option) / static_cast<float>(option_count - 1);
  // A scene asking for an option the plug-in does not have gets the nearest
  // end, never a knob value outside 0..1.
  return std::clamp(v, 0.0f, 1.0f);
}

// The section's count is returned even when it has no parameter table. The loop does not stop at
// the first match, so every parameter of that name is set. ParamChanged receives the section's
// whole value row after the store.
int SetModPluginParamByName(App& app, int section, const char* name, bool list, float value) {
  PluginExtension* plugin = app.ModPlugin();
  if (!plugin || !name || section < 0 || section >= kModSectionSlots) return 0;
  const int count = plugin->SectionParamCount(section);
  const ParamDesc* params = plugin->SectionParams(section);
  if (!params) return count;
  for (int j = 0; j < std::min(count, kModParamSlots); ++j) {
    if (std::strcmp(SafeText(params[j].name), name) != 0) continue;
    const float v = list ? ShotListValue(value, params[j].option_count) : value;
    SharedStore(app.project->mod_values[section][j], v);
    plugin->ParamChanged(section, j, app.project->mod_values[section], v);
  }
  return count;
}

// ApplyShotScene has already closed help and the kit lanes for these kinds. Kind 18 selects lane
// 9, and the others select -1, the voice's own knobs. Kind 19 opens the lanes focused on lane 6,
// step 4.
void ShotScenePokkamirrel(App& app, int voice, int kind) {
  if (!PutKitDemo(app, voice, "pokkamirrel", 0, 12, 0, true)) return;
  app.lane[voice] = kind == 18 ? 9 : -1;
  if (kind == 20) app.help_open = true;
  if (kind == 19) {
    app.kit_lanes_open = true;
    app.focus_lane = 6;
    app.focus_lane_step = 4;
  }
}

// This fills four unaccented lanes, 0..3, with patterns 12..15. Kind 25 selects lane 0.
void ShotSceneFernoblast(App& app, int voice, int kind) {
  if (!PutKitDemo(app, voice, "fernoblast", 0, 4, 12, false)) return;
  app.lane[voice] = kind == 25 ? 0 : -1;
  if (kind == 27) app.help_open = true;
  if (kind == 26) {
    app.kit_lanes_open = true;
    app.focus_lane = 2;
    app.focus_lane_step = 4;
  }
}

// The base set-up is written again on every Morvell kind and always into section 0 of the plug-in,
// whatever the voice. It also gives route 2 of voice 0, route 1 of voice 6 and route 0 of voice 9
// destination 0 at depth 0.45.
void ShotSceneMorvell(App& app, int voice, int kind) {
  (void)voice;
  if (!app.ModPluginLoaded()) return;
  const float p[8] = {0.55f, 0.975f, 0.675f, 0.875f, 0.4f, 0.05f, 0.7f, 0.225f};
  for (int i = 0; i < 8; ++i) {
    const std::string name = "L1 P" + std::to_string(i + 1);
    SetModPluginParamByName(app, 0, name.c_str(), false, p[i]);
  }
  SetModPluginParamByName(app, 0, "L1 CURVE", true, 2);
  SetModPluginParamByName(app, 0, "L1 RATE", false, 0.68f);
  SetModPluginParamByName(app, 3, "L4 SHAPE", true, 7);
  SetRoute(app.project->voice[0].lfo[2], 26, 0, 0.45f);
  SetRoute(app.project->voice[6].lfo[1], 27, 0, 0.45f);
  SetRoute(app.project->voice[9].lfo[0], 30, 0, 0.45f);
  int focus_param = -1;
  switch (kind) {
    case 29:
    case 33:
      app.mod_tab = 0;
      focus_param = 11;
      break;
    case 30:
      app.mod_tab = 4;
      SetModPluginParamByName(app, 4, "ROUTE 1 FROM", true, 1);
      SetModPluginParamByName(app, 4, "ROUTE 1 TO", true, 1);
      SetModPluginParamByName(app, 4, "ROUTE 1 AMOUNT", false, 0.8f);
      SetModPluginParamByName(app, 4, "ROUTE 2 FROM", true, 2);
      SetModPluginParamByName(app, 4, "ROUTE 2 TO", true, 11);
      SetModPluginParamByName(app, 4, "ROUTE 2 AMOUNT", false, 0.3f);
      SetModPluginParamByName(app, 4, "ROUTE 3 FROM", true, 0);
      SetModPluginParamByName(app, 4, "ROUTE 3 TO", true, 6);
      SetModPluginParamByName(app, 4, "ROUTE 3 AMOUNT", false, 0.9f);
      SetModPluginParamByName(app, 4, "CRYSTAL", false, 0.7f);
      SetModPluginParamByName(app, 4, "SHAKE", true, 6);
      focus_param = 12;
      break;
    // Kind 31 follows kind 30 in the table, so it first sets all four route destinations to option
    // 0 and CRYSTAL to 0, undoing the matrix kind 30 built, before setting up the gates.
    case 31:
      for (int r = 1; r <= 4; ++r) {
        const std::string name = "ROUTE " + std::to_string(r) + " TO";
        SetModPluginParamByName(app, 4, name.c_str(), true, 0);
      }
      SetModPluginParamByName(app, 4, "CRYSTAL", false, 0.0f);
      app.mod_tab = 5;
      SetModPluginParamByName(app, 5, "GATE B SOURCE", true, 3);
      SetModPluginParamByName(app, 5, "GATE B MODE", true, 2);
      focus_param = 6;
      break;
    default: break;
  }
  // Kind 32 is the table's voice-page scene, so it leaves the modulation page's focus alone.
  if (kind != 32) FocusModParam(app, focus_param);
  if (kind == 33) app.help_open = true;
}

void ShotSceneUlmotic(App& app, int voice, int kind) {
  const int index = FindEngine("ulmotic");
  // Voices above 6 are refused because the three mixer strips voice+1..voice+3 written below must
  // stay within strips 0..9.
  if (index < 0 || voice < 0 || voice > 6) return;
  if (!ModuleIs(app, voice, "ulmotic")) {
    // Multi-voice modules in the way go back to the voices' own defaults.
    for (int w = voice + 1; w <= std::min(voice, 6) + 3; ++w) {
      Engine* module = app.VoiceModule(w);
      if (module && module->VoiceSpan() > 1) {
        const int fallback = FindEngine(DefaultModuleId(static_cast<unsigned>(w)));
        if (fallback >= 0) app.AssignVoiceEngine(w, fallback);
      }
    }
    app.AssignVoiceEngine(voice, index);
  }
  // Steps 0, 6 and 10 are on, and every step gets note 57 and velocity 110.
  const char* pattern = "x.....x...x.....";
  Track& track = app.EditTrack(voice);
  for (int s = 0; s < 16; ++s) {
    Step& step = track.steps[s];
    SharedStore(step.on, static_cast<uint8_t>(pattern[s] == 'x'));
    SharedStore(step.note, static_cast<uint8_t>(57));
    SharedStore(step.velocity, static_cast<uint8_t>(110));
  }
  SharedStore(app.project->voice[voice].values[9], 0.18f);
  const float pans[3] = {0.2f, 0.8f, 0.5f};
  const float sends[3] = {0.15f, 0.3f, 0.45f};
  // Strips voice+1..voice+3 get pans 0.2, 0.8 and 0.5 and sends 0.15, 0.3 and 0.45 on send 0, and
  // all are unmuted.
  for (int i = 0; i < 3; ++i) {
    MixerStrip& m = app.project->mixer[voice + 1 + i];
    SharedStore(m.pan, pans[i]);
    SharedStore(m.send[0], sends[i]);
    SharedStore(m.mute, static_cast<uint8_t>(0));
  }
  // The controls are rebuilt after selecting the voice, so the page's list matches the new module
  // and pattern.
  app.SelectVoice(voice);
  app.RebuildControls();
  if (kind == 38) app.help_open = true;
}

// Every scene first clears the overlays a previous scene may have left. Only kinds 1 and 15 open
// the lock page, and only kinds 13 and 15 open the kit lanes. Kind 14 selects lane 1, with the
// voice clamped to a valid index.
void ApplyShotScene(App& app, int page, int voice, int kind) {
  app.SelectVoice(voice);
  app.SetPage(page);
  app.lock_lane = -1;
  app.lock_page_open = kind == 1 || kind == 15;
  app.kit_lanes_open = kind == 13 || kind == 15;
  if (kind == 14) app.lane[std::clamp(voice, 0, kVoiceCount - 1)] = 1;
  if (kind == 13) {
    app.focus_lane = 1;
    app.focus_lane_step = 4;
  }
  if (kind == 15) {
    app.lock_voice = voice;
    app.lock_focus = 0;
    app.lock_scroll = 0;
    app.lock_step = 15;
    app.lock_lane = 2;
  }
  // An open list is closed with its choice (CloseList(true)). The controls are then rebuilt before
  // the switch, so ClickFirst searches the current list.
  app.message_timer = 0.0f;
  app.help_open = false;
  if (app.list.open) app.CloseList(true);
  app.RebuildControls();

  switch (kind) {
    // Sampler voices get the sample picker. Other voices get the model picker for the selected
    // voice.
    case 2:
      if (app.VoiceIsSampler(voice)) app.OpenSamplePicker(voice);
      else app.OpenModelPicker(app.selected_voice, -1);
      break;
    case 3: app.help_open = true; break;
    case 4: app.StartRecording(voice, 0); break;
    case 5:
    case 6:
      // Kinds 5 and 6 stop a recording only if one is open, such as the one kind 4 starts. Kind 6
      // passes true and kind 5 false.
      if (app.recording_open) app.StopRecording(kind == 6);
      break;
    case 7: {
      app.StickAxis(0, 0.7f);
      app.StickAxis(1, 0.45f);
      LfoRoute& r = app.project->voice[std::clamp(voice, 0, kVoiceCount - 1)].lfo[0];
      SharedStore(r.source, static_cast<uint8_t>(12));
      // Depth and destination are filled only when unset (0 and none), so an existing route keeps
      // its own.
      if (SharedLoad(r.depth) == 0.0f) SharedStore(r.depth, 0.5f);
      if (SharedLoad(r.dest) == kRouteDestNone) SharedStore(r.dest, static_cast<int16_t>(0));
      break;
    }
    case 8: app.OpenEnginePicker(voice); break;
    case 9: app.OpenEffectPicker(voice); break;
    // Kinds 10 and 12 swap only when the module is registered, then rebuild so the page shows the
    // new module's knobs.
    case 10:
      if (ShotModuleRings() >= 0) app.AssignVoiceEngine(voice, ShotModuleRings());
      app.RebuildControls();
      break;
    case 11:
      if (ShotEffectShift() >= 0) app.AssignFxEffect(1, ShotEffectShift());
      app.RebuildControls();
      break;
    case 12:
      if (ShotModuleBrelvane() >= 0) app.AssignVoiceEngine(voice, ShotModuleBrelvane());
      app.RebuildControls();
      break;
    // Kind 16 clicks column 4 (dest) of LFO route 0, and kind 22 clicks column 0 (source) of that
    // route.
    case 16: ClickFirst(app, kCtlLfoCell, 0, 4); break;
    case 22: ClickFirst(app, kCtlLfoCell, 0, 0); break;
    case 23: {
      const int voices[4] = {0, 6, 7, 9};
      const int sources[4] = {17, 20, 20, 24};
      // Route 3 of voices 0, 6, 7 and 9 gets sources 17, 20, 20 and 24, each with destination 0
      // and depth 0.4.
      for (int i = 0; i < 4; ++i) SetRoute(app.project->voice[voices[i]].lfo[3], sources[i], 0, 0.4f);
      break;
    }
    default:
      // Each plug-in function covers five kinds: 17-21, 24-28, 29-33 and 34-38. Any other
      // unhandled kind only keeps the resets above.
      if (kind >= 17 && kind <= 21) ShotScenePokkamirrel(app, voice, kind);
      else if (kind >= 24 && kind <= 28) ShotSceneFernoblast(app, voice, kind);
      else if (kind >= 29 && kind <= 33) ShotSceneMorvell(app, voice, kind);
      else if (kind >= 34 && kind <= 38) ShotSceneUlmotic(app, voice, kind);
      break;
  }
}

}  // namespace fent

// The SCALE page ("SCALES & MIDI"): each voice's root note and scale, whether
// its notes and its pitch modulation snap to the scale, and its MIDI input
// and output channels, with the shown voice's scale on a two-octave
// keyboard.
//
// Main thread. Scale bytes and channel settings are read by the audio
// thread every block; each is one byte or integer written whole.
#include <algorithm>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/project/Scales.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/pages/ExtraPageHandlers.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {


// Velocity of the note ScaleActionY sounds.
constexpr int kAuditionVelocity = 100;
// Left edges and widths of the six cells, indexed by ScaleColumn; LayoutScalePage and
// DrawScalePage both use them, so each control's hit box matches its drawn cell.
constexpr float kColumnX[6] = {150, 200, 340, 404, 468, 550};
constexpr float kColumnW[6] = {46, 136, 60, 60, 78, 78};
constexpr const char* kHeadTop[6] = {"ROOT", "SCALE", "SNAP", "SNAP", "MIDI IN", "MIDI OUT"};
// An empty bottom line means a one-line head, and DrawScalePage skips it.
constexpr const char* kHeadBottom[6] = {"", "", "NOTES", "MOD", "", ""};
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// The order here is the array index above and the param each row control carries.
enum ScaleColumn { kRootCol = 0, kScaleCol, kSnapNotes, kSnapMod, kMidiIn, kMidiOut };

// 0 or below reads OFF, and 17 or above reads ALL only for an input; so the input list has 18 rows
// (0 to 17) and the output list 17 (0 to 16).
std::string ChannelText(int ch, bool in) {
  if (ch <= 0) return "OFF";
  if (in && ch >= 17) return "ALL";
  return "CH " + std::to_string(ch);
}

// For example ListTitle(2, "SCALE") gives "V3  SCALE".
std::string ListTitle(int v, const char* what) { return "V" + std::to_string(v + 1) + "  " + what; }

}  // namespace

// A on a cell: root, scale and channel cells open a list whose pick stores the row as the value,
// and snap cells flip at once. An index outside the voices changes nothing but still counts as
// handled.
bool ScaleClick(App& app, const Control& c) {
  const int v = c.index;
  if (v < 0 || v >= kVoiceCount) return true;
  VoiceScale& sc = app.project->scale[v];
  Settings& st = *app.settings;
  std::vector<std::string> items;
  switch (c.param) {
    case kRootCol:
      // Row index equals the root's semitone above C.
      items.assign(std::begin(kNoteNames), std::end(kNoteNames));
      // PickScaleRoot
      app.OpenList(ListTitle(v, "ROOT NOTE"), items, SharedLoad(sc.root), kColScaleGreen,
                   [&sc](int row) { SharedStore(sc.root, static_cast<uint8_t>(row)); });
      break;
    case kScaleCol:
      // Row i is scale number i, so the stored byte is the picked row.
      for (int i = 0; i < kScaleCount; ++i) items.push_back(ScaleName(i));
      // PickScaleType
      app.OpenList(ListTitle(v, "SCALE"), items, SharedLoad(sc.scale), kColScaleGreen,
                   [&sc](int row) { SharedStore(sc.scale, static_cast<uint8_t>(row)); });
      break;
    // Flips between 0 and 1: any nonzero value becomes 0, and 0 becomes 1.
    case kSnapNotes: SharedStore(sc.snap_notes, static_cast<uint8_t>(SharedLoad(sc.snap_notes) == 0)); break;
    case kSnapMod: SharedStore(sc.snap_mod, static_cast<uint8_t>(SharedLoad(sc.snap_mod) == 0)); break;
    case kMidiIn:
      // Row index is the channel value itself: 0 is OFF, 1 to 16 are channels, 17 is ALL.
      for (int i = 0; i <= 17; ++i) items.push_back(ChannelText(i, true));
      // PickMidiInChannel
      app.OpenList(ListTitle(v, "MIDI IN CHANNEL"), items, SharedLoad(st.midi_in_ch[v]), kColScaleGreen,
                   [&st, v](int row) { SharedStore(st.midi_in_ch[v], row); });
      break;
    case kMidiOut:
      for (int i = 0; i <= 16; ++i) items.push_back(ChannelText(i, false));
      // PickMidiOutChannel
      app.OpenList(ListTitle(v, "MIDI OUT CHANNEL"), items, SharedLoad(st.midi_out_ch[v]), kColScaleGreen,
                   [&st, v](int row) { SharedStore(st.midi_out_ch[v], row); });
      break;
    default: break;
  }
  return true;
}

// Left or right on a cell. Root and scale wrap: root 0 with delta -1 gives ((-1 % 12) + 12) % 12 =
// 11, which is B. Snap cells are set rather than flipped: right turns them on, left turns them
// off. Channels clamp without wrapping, inputs to 0..17 and outputs to 0..16.
bool ScaleAdjust(App& app, const Control& c, int delta) {
  const int v = c.index;
  if (v < 0 || v >= kVoiceCount) return true;
  VoiceScale& sc = app.project->scale[v];
  Settings& st = *app.settings;
  switch (c.param) {
    case kRootCol: SharedStore(sc.root, static_cast<uint8_t>(((SharedLoad(sc.root) + delta) % 12 + 12) % 12)); break;
    case kScaleCol:
      SharedStore(sc.scale, static_cast<uint8_t>(((SharedLoad(sc.scale) + delta) % kScaleCount + kScaleCount) % kScaleCount));
      break;
    case kSnapNotes: SharedStore(sc.snap_notes, static_cast<uint8_t>(delta > 0)); break;
    case kSnapMod: SharedStore(sc.snap_mod, static_cast<uint8_t>(delta > 0)); break;
    case kMidiIn: SharedStore(st.midi_in_ch[v], std::clamp(SharedLoad(st.midi_in_ch[v]) + delta, 0, 17)); break;
    case kMidiOut: SharedStore(st.midi_out_ch[v], std::clamp(SharedLoad(st.midi_out_ch[v]) + delta, 0, 16)); break;
    default: break;
  }
  return true;
}

// X copies the row's root (taken mod 12) and scale to every voice, this one included. Snap and
// MIDI settings stay as they are.
bool ScaleActionX(App& app, const Control& c) {
  const int v = c.index;
  if (v < 0 || v >= kVoiceCount) return true;
  // The mod 12 keeps kNoteNames in range in the message below.
  const int root = SharedLoad(app.project->scale[v].root) % 12;
  const uint8_t scale = SharedLoad(app.project->scale[v].scale);
  for (VoiceScale& sc : app.project->scale) {
    SharedStore(sc.root, static_cast<uint8_t>(root));
    SharedStore(sc.scale, scale);
  }
  app.ShowMessage(std::string("ALL VOICES: ") + kNoteNames[root] + " " + ScaleName(scale));
  return true;
}

// Y plays the row voice's root in the octave from middle C: root 9 (A) gives note 69.
bool ScaleActionY(App& app, const Control& c) {
  const int v = c.index;
  if (v < 0 || v >= kVoiceCount) return true;
  // The audition sounds while Y is held and ends when it is released (or the
  // page is left), as every other page's preview does.
  if (app.preview_held) app.PushEvent(kNoteOff, app.preview_voice, app.preview_note);
  app.preview_voice = v;
  app.preview_note = 60 + SharedLoad(app.project->scale[v].root) % 12;
  app.preview_held = true;
  app.PushEvent(kNoteOn, v, app.preview_note, kAuditionVelocity);
  return true;
}

// Six controls per voice, rows 28 apart from y 72, each carrying its voice as index and its column
// as param.
void App::LayoutScalePage() {
  for (int v = 0; v < kVoiceCount; ++v) {
    for (int c = 0; c < 6; ++c) {
      controls.push_back(MakeControl(kColumnX[c], 72.0f + 28.0f * static_cast<float>(v), kColumnW[c], 22, kCtlScaleRow, v, c));
    }
  }
}

void App::DrawScalePage(Canvas& canvas) {
  auto text = [&canvas](int font, const std::string& s, uint32_t col, int align, float size, float x, float y) {
    canvas.DrawText(font, s, col, align, size, x, y, 1.0f);
  };
  Control* focused = SelectedControl();
  // The shown voice is the focused row's voice while the focus is on a scale row, else the
  // selected voice. It picks the highlighted row and the keyboard below.
  const int e = focused && focused->type == kCtlScaleRow ? std::clamp(focused->index, 0, kVoiceCount - 1)
                                                          : std::clamp(selected_voice, 0, kVoiceCount - 1);
  DrawFramedPanel(canvas, kColScaleGreen, false, 8, 32, 624, 420);
  canvas.FillRect(kColScaleGreen, 9, 33, 622, 3, 1.0f);
  text(kFontSemiBold, "SCALES & MIDI", kColText, kAlignLeft, 18, 18, 40);
  for (int c = 0; c < 6; ++c) {
    // Both lines of a head clear the first row, its highlight and its focus
    // glow (from y 70).
    text(kFontMono, kHeadTop[c], kColDimText, kAlignLeft, 8.5f, kColumnX[c] + 2, 49);
    if (kHeadBottom[c][0]) text(kFontMono, kHeadBottom[c], kColDimText, kAlignLeft, 8.5f, kColumnX[c] + 2, 58);
  }
  for (int d = 0; d < kVoiceCount; ++d) {
    // Row d's cells sit at y + 72, so voice 3 (d 2) is at 128, the same place LayoutScalePage
    // gives its controls.
    const float y = 28.0f * static_cast<float>(d);
    const uint32_t colour = TrackColour(d);
    // The highlight starts 2 above the cells and is 4 taller, framing the 22 tall cells.
    if (d == e) canvas.FillRoundRect(kColBox, 12, y + 70, 616, 26, 4, 0.7f);
    canvas.FillRect(colour, 16, y + 76, 3, 14, 1.0f);
    text(kFontSemiBold, std::to_string(d + 1), colour, kAlignLeft, 11, 24, y + 73);
    Engine* module = VoiceModule(d);
    text(kFontMono, module ? SafeText(module->Name()) : "", kColText, kAlignLeft, 8.5f, 52, y + 75);
    if (ModuleSubtrackCount(module) > 0) text(kFontMono, "DRUM KIT", kColDimText, kAlignLeft, 7.5f, 52, y + 85);
    const VoiceScale& sc = project->scale[d];
    const int in = SharedLoad(settings->midi_in_ch[d]);
    const int out = SharedLoad(settings->midi_out_ch[d]);
    for (int c = 0; c < 6; ++c) {
      std::string value;
      bool dim = false, lit = false;
      switch (c) {
        // The mod 12 keeps a root byte out of range from reading past kNoteNames.
        case kRootCol: value = kNoteNames[SharedLoad(sc.root) % 12]; break;
        case kScaleCol: value = ScaleName(SharedLoad(sc.scale)); break;
        case kSnapNotes:
        case kSnapMod: {
          // An on snap cell is tinted and in full text, an off one dimmed.
          const bool on = SharedLoad(c == kSnapNotes ? sc.snap_notes : sc.snap_mod) != 0;
          value = on ? "ON" : "OFF";
          lit = on;
          dim = !on;
          break;
        }
        case kMidiIn: value = ChannelText(in, true); dim = in == 0; break;
        // Reached only by kMidiOut, the last column.
        default: value = ChannelText(out, false); dim = out == 0; break;
      }
      canvas.FillRoundRect(lit ? ScaleColour(kColScaleGreen, 0.35f) : kColBackground, kColumnX[c], y + 72, kColumnW[c], 22,
                           4, 1.0f);
      text(kFontMedium, value, dim ? kColDimText : kColText, kAlignCentre, 10, kColumnX[c] + kColumnW[c] / 2, y + 76);
    }
  }

  const int root = SharedLoad(project->scale[e].root) % 12;
  const int scale = SharedLoad(project->scale[e].scale);
  text(kFontMono, "V" + std::to_string(e + 1) + "  " + kNoteNames[root] + " " + ScaleName(scale), TrackColour(e),
       kAlignLeft, 9, 20, 358);
  // Bit i of the mask is set when the note i semitones above the root is in the scale. in_scale
  // turns a key's semitone into that offset: with root D (2), E (4) reads bit 2.
  const uint16_t mask = ScaleMask(scale);
  auto in_scale = [&](int s) { return ((mask >> ((s - root + 12) % 12)) & 1) != 0; };
  static const int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
  static const int kBlack[5] = {1, 3, 6, 8, 10};
  // Black key positions in white-key widths from C: 0.65 puts C# just past C's right edge.
  static const float kBlackPos[5] = {0.65f, 1.65f, 3.65f, 4.65f, 5.65f};
  // Two octaves: the second is shifted seven white keys, 182 pixels, to the right.
  for (int o : {0, 7}) {
    for (int i = 0; i < 7; ++i) {
      const float x = 26.0f * static_cast<float>(i + o);
      canvas.FillRoundRect(in_scale(kWhite[i]) ? kColText : kColTrack, 20 + x, 372, 24, 50, 3, 1.0f);
      // A dot on the root's key, in both octaves; the black keys get their own dot below.
      if (kWhite[i] == root) canvas.FillCircle(kColScaleGreen, 32 + x, 413, 4, 1.0f);
    }
    for (int i = 0; i < 5; ++i) {
      const float x = 26.0f * (kBlackPos[i] + static_cast<float>(o));
      canvas.FillRoundRect(in_scale(kBlack[i]) ? ScaleColour(kColScaleGreen, 0.9f) : kColBackground, 20 + x, 372, 18.2f, 29,
                           2, 1.0f);
      if (kBlack[i] == root) canvas.FillCircle(kColText, 29.1f + x, 394, 3, 1.0f);
    }
  }
  const char* legend[6] = {"SNAP NOTES: SEQUENCER, MIDI AND", "  Y NOTES PLAY IN THE SCALE",
                           "SNAP MOD: LFOS / MARBLES / IMAGE", "  SENT TO PITCH LAND ON SCALE NOTES",
                           "MIDI IN ALL = EVERY CHANNEL", "X: COPY THIS SCALE TO ALL VOICES"};
  const float legend_y[6] = {362, 373, 386, 397, 410, 421};
  for (int i = 0; i < 6; ++i) text(kFontMono, legend[i], kColDimText, kAlignLeft, 8.5f, 400, legend_y[i]);
  text(kFontMono,
       std::string("UNASSIGNED CH: ") + (SharedLoad(settings->midi_keys_to_selected) ? "PLAY SELECTED VOICE" : "IGNORED"),
       kColDimText, kAlignLeft, 8.5f, 400, 436);
  // The focus glow is drawn last so that nothing covers it.
  if (focused) DrawFocusGlow(canvas, *focused, kColScaleGreen, held[kA], running_time);
}

}  // namespace fent

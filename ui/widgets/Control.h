// One focusable element of a page. Page layouts rebuild the list of controls
// from the project every frame and before every button press, so nothing
// keeps a pointer to a Control across a rebuild; the focus is an index into
// the current list, clamped on every use.
#pragma once

namespace fent {

// Control types: what index and param mean depends on the type.
enum ControlType : int {
  kCtlNone = 0,
  kCtlRackTile = 1,      // index: voice 0..9, 10 mixer, 11 effects rack
  kCtlVoiceKnob = 2,     // index: knob of the selected voice
  kCtlLfoCell = 3,       // index: route 0..3; param: column (source, rate, sync, depth, dest, retrig, phase)
  kCtlStep = 4,          // index: voice; param: column 0..15 of the visible page
  kCtlStepField = 5,     // index: 0 note, 1 velocity, 2 length, 3 probability, 4 ratchet, 5 micro
  kCtlTrackItem = 6,     // index: 0 length, 1 rate, 2 tempo, 3 swing, 4 live rec, 5 clear, 6 copy, 7 paste
  kCtlPattern = 7,       // index: pattern 0..15
  kCtlMixerCell = 8,     // index: strip 0..9 or 10 master; param: cell
  kCtlFxKnob = 9,        // index: effect slot; param: knob
  kCtlSysRow = 10,       // index: row id
  kCtlLockRow = 11,      // index: 0..5 step fields, 6.. parameter lock index - 6
  kCtlModuleName = 12,   // index: the voice's first list knob
  kCtlMarblesKnob = 13,  // index: marbles knob
  kCtlScaleRow = 14,
  kCtlImageRow = 15,
  kCtlModTab = 16,
  kCtlModParam = 17,
  kCtlSongRow = 18,      // index: song row
  kCtlSongItem = 19,
  kCtlModuleChooser = 20,
  kCtlFxChooser = 21,    // index: effect slot
  kCtlLaneSelector = 22, // index: lane 0..11, -1 the voice's own knobs
  kCtlLaneKnob = 23,     // index: knob of the selected lane
  kCtlLaneStep = 24,     // index: lane; param: column 0..15 of the visible page
  kCtlTrackName = 25,    // index: voice, or lane while the kit lanes are open
};

struct Control {
  float x = 0, y = 0, w = 0, h = 0;  // logical 640x480 pixels
  int type = kCtlNone;
  int index = 0;
  int param = 0;

  float CentreX() const { return x + w * 0.5f; }
  float CentreY() const { return y + h * 0.5f; }
};

inline Control MakeControl(float x, float y, float w, float h, int type, int index, int param = 0) {
  Control c;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.type = type;
  c.index = index;
  c.param = param;
  return c;
}

}  // namespace fent

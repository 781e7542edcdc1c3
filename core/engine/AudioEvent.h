// One message from the interface or the MIDI thread to the audio thread,
// applied at the start of the next block (AudioEngine::HandleEvent).
#pragma once

#include <cstdint>

namespace fent {

enum AudioEventKind : uint8_t {
  kNoteOn = 0,       // voice, a = note (128 + lane on a kit), b = velocity 0..127
  kNoteOff = 1,      // voice, a = note
  kAllNotesOff = 2,  // every voice
  kPlay = 3,
  kStop = 4,
  kTogglePlay = 5,
  kContinue = 6,     // playing again from the held position
  kMidiMessage = 7,  // a = status, b = data 1, c = data 2
  kSetPattern = 8,   // a = pattern: queued while playing, current while stopped
};

struct AudioEvent {
  uint8_t kind;
  uint8_t voice;
  uint8_t a;
  uint8_t b;
  uint8_t c;
  // Steady-clock time in nanoseconds at which the MIDI thread read the
  // message's bytes; 0 when unknown (the event then counts as arriving at the
  // block that applies it). Lets the engine follow an incoming MIDI clock
  // from when its bytes came, not from when the next block started.
  int64_t time_ns = 0;
};

}  // namespace fent

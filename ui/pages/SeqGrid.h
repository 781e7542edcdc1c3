// The SEQ page's grid rules, kept apart from its drawing so they can be
// checked on their own: the row pitch, when a step shows the playhead, and
// how a pattern button is lit.
#pragma once

#include <cstdint>

namespace fent {

// Row pitch of the grid: 21 for the ten voice rows; with kit lanes shown,
// 210 / lanes, at most 21.
float SeqRowPitch(int lanes);

// Whether step (absolute, 0..63) of a voice's row carries the playhead: the
// edited pattern is the one playing, the voice itself plays it, the
// transport runs, the step is the voice's playing step and lies within the
// track.
bool SeqPlayheadShown(int edit_pattern, int current_pattern, int voice_pattern, bool playing,
                      int step, int playing_step, int track_length);

// Fill of pattern button p: amber for the current pattern; a queued pattern
// blinks at 2 Hz (lit for the first quarter second of each half second);
// otherwise the box colour.
uint32_t PatternButtonFill(int p, int current_pattern, int queued_pattern, float time);

}  // namespace fent

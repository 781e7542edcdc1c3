// A sound's fingerprint: a handful of figures a listener would recognise
// (level, peak, brightness, pitch, stereo width, decay and a coarse spectral
// envelope), written as one line of text so a table of them can be kept
// beside a module's tests and compared with stated tolerances.
//
// Unlike a hash of the samples, a fingerprint survives a change of float
// order or vector width, while a change of a constant by a tenth moves at
// least one figure past its tolerance.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ModuleHarness.h"

namespace fent::harness {

constexpr int kFingerprintBands = 8;

struct SoundFingerprint {
  float rms_db = -120.0f;    // whole take, mid channel
  float peak_db = -120.0f;   // whole take, either channel
  float centroid_hz = 0.0f;  // magnitude-weighted mean frequency of the mid channel
  float f0_hz = 0.0f;        // fundamental while the note is held; 0 where unpitched
  float width = 0.0f;        // side RMS over mid RMS
  float decay_s = -1.0f;     // from the loudest moment to 20 dB below it; -1: never
  float tail_s = -1.0f;      // from the note's release to 20 dB below it; -1: never
  // Energy per octave band (below 88 Hz, then octaves up to 5.7 kHz, then the
  // rest) relative to the whole, in dB, floored at -60.
  std::array<float, kFingerprintBands> bands_db{};
};

// Measures a take. held_frames: how long the note was held from the start
// (the pitch is read inside it, the tail after it); note: the note played,
// or -1 when the
// fundamental need not relate to a note (it is then only reported when the
// spectrum's lowest strong peak lies within a semitone of some octave of
// the note's frequency).
SoundFingerprint Fingerprint(const Recording& take, int held_frames, int note,
                             double rate = kRackRate);

// "rms=-18.20 peak=-6.10 ..." on one line.
std::string FormatFingerprint(const SoundFingerprint& f);
std::optional<SoundFingerprint> ParseFingerprint(std::string_view text);

// The figures that differ by more than their tolerance, one phrase each
// ("rms_db expected -18.20 measured -19.10 (tolerance 0.50)"); empty when
// the two match.
std::vector<std::string> CompareFingerprints(const SoundFingerprint& expected,
                                             const SoundFingerprint& measured);

// A table of fingerprints as a text file: "# comment" lines, blank lines,
// and rows "<case name> | <fingerprint>".
struct FingerprintRow {
  std::string name;
  SoundFingerprint print;
};
std::string FormatFingerprintTable(const std::vector<FingerprintRow>& rows,
                                   std::string_view heading);
// Rows of a table file; nullopt when the file cannot be read or a row cannot
// be parsed (error says which).
std::optional<std::vector<FingerprintRow>> ReadFingerprintTable(const std::string& path,
                                                                std::string* error);

}  // namespace fent::harness

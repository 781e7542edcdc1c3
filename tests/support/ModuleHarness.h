// The module listening harness: plays a sound module (or any render
// callback) through its public interface for a number of blocks and measures
// what a listener would notice: silence before a note, pitch, level,
// non-finite samples, clicks at block edges, and determinism.
//
// Every render runs on a fresh thread, so the per-thread random state the
// modules draw from starts from its fixed seed each time: two renders of the
// same play are identical.
#pragma once

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "core/module/Engine.h"

namespace fent::harness {

constexpr int kRackRate = 48000;
constexpr int kControlFrames = 24;

struct Recording {
  std::vector<float> left;
  std::vector<float> right;
};

// Fills frames samples of left and right; block counts the calls from 0.
using RenderCallback = std::function<void(int block, float* left, float* right, int frames)>;

// Calls render blocks times, block_frames at a time, on a fresh thread.
Recording RenderBlocks(const RenderCallback& render, int blocks,
                       int block_frames = kControlFrames);

// How a module is played: knobs start at the module's defaults followed by
// the common voice knobs' defaults; the listed overrides replace them.
struct ModulePlay {
  std::vector<std::pair<int, float>> knobs;  // (knob index, value)
  float pitch = 60.0f;                       // handed to every Render
  int note = 60;
  float velocity = 1.0f;
  int note_on_block = 0;    // -1: never
  int note_off_block = -1;  // -1: never
  int blocks = 400;
  int block_frames = kControlFrames;
  // Optional: called before each block's Render to move knobs or pitch.
  std::function<void(int block, std::vector<float>& knobs, float& pitch)> automation;
};

// Makes the module with make (the harness owns and deletes it), calls Init,
// then plays it as described, all on a fresh thread.
Recording PlayModule(const std::function<Engine*()>& make, const ModulePlay& play);

// The knob block a voice would hand the module: its own defaults, then the
// seven common knobs' defaults.
std::vector<float> DefaultKnobs(Engine& engine);

// ---- Measures ------------------------------------------------------------

bool AllFinite(std::span<const float> x);
float Rms(std::span<const float> x);
float Peak(std::span<const float> x);
// Index of the first sample whose magnitude exceeds threshold, or -1.
int FirstSoundFrame(std::span<const float> x, float threshold = 1e-4f);

// Fundamental in Hz from the spectrum: the lowest spectral peak at least
// min_strength times as strong as the strongest one (above min_hz), refined
// between bins. Reads the last (settled) stretch of x: the largest
// power-of-two window that fits, at most 65536 samples. 0 when nothing is
// found. Within a cent needs 16384 samples or more (a third of a second);
// short windows on decaying notes read a few cents off.
double PitchHz(std::span<const float> x, double rate = kRackRate, double min_hz = 20.0,
               double min_strength = 0.1);
// Brightness: the magnitude-weighted mean frequency of the spectrum of the
// same window PitchHz reads, in Hz. 0 for silence.
double SpectralCentroidHz(std::span<const float> x, double rate = kRackRate);
// Frequency of a note number in Hz (A4 = 69 = 440 Hz).
double NoteHz(double note);
// Interval from reference to hz in cents.
double Cents(double hz, double reference_hz);

// The largest sample-to-sample jump within x[from, to): what a click at a
// note's start, end or retrigger shows as.
float LargestStep(std::span<const float> x, size_t from, size_t to);

// Sample-to-sample jumps across block edges and inside blocks. A click at a
// block edge shows as edge_max or edge_mean well above the inside figures.
struct EdgeJumps {
  float edge_max = 0.0f;
  float inside_max = 0.0f;
  float edge_mean = 0.0f;
  float inside_mean = 0.0f;
};
EdgeJumps MeasureBlockEdges(std::span<const float> x, int block_frames = kControlFrames);
// True when no edge jump stands out: edge_max <= ratio * inside_max and
// edge_mean <= ratio * inside_mean (both with a tiny floor for silence).
bool NoEdgeClicks(const EdgeJumps& jumps, float ratio = 1.5f);

// Everything above for one stretch of signal.
struct Listening {
  bool finite = true;
  int first_sound = -1;
  float rms = 0.0f;
  float peak = 0.0f;
  double pitch_hz = 0.0;
  EdgeJumps edges;
};
Listening Listen(std::span<const float> x, int block_frames = kControlFrames);

// Both channels equal sample for sample (bitwise, so NaN equals NaN).
bool Identical(const Recording& a, const Recording& b);

}  // namespace fent::harness

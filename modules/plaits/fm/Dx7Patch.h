// One six-operator FM patch, unpacked one byte per field, and the 128-byte
// packed form in which 32 patches make a 4096-byte bank. Unpacking masks
// every byte to 7 bits and clamps each field to its range, so any 4096
// bytes give 32 playable patches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

constexpr int kDx7OperatorCount = 6;
constexpr int kDx7PatchesPerBank = 32;
constexpr size_t kDx7PackedPatchSize = 128;
constexpr size_t kDx7PatchBankSize = kDx7PatchesPerBank * kDx7PackedPatchSize;

struct Dx7Patch {
  struct Operator {
    uint8_t rate[4];
    uint8_t level[4];
    uint8_t break_point;
    uint8_t left_depth;
    uint8_t right_depth;
    uint8_t left_curve;   // 0 -LIN, 1 -EXP, 2 +EXP, 3 +LIN
    uint8_t right_curve;
    uint8_t rate_scaling;
    uint8_t amp_mod_sensitivity;
    uint8_t velocity_sensitivity;
    uint8_t output_level;
    uint8_t mode;  // 0 ratio, 1 fixed frequency
    uint8_t coarse;
    uint8_t fine;
    uint8_t detune;  // 7 = centre
  };
  struct Envelope {
    uint8_t rate[4];
    uint8_t level[4];
  };
  struct Lfo {
    uint8_t rate;
    uint8_t delay;
    uint8_t pitch_mod_depth;
    uint8_t amp_mod_depth;
    uint8_t reset_phase;
    uint8_t waveform;  // 0 triangle, 1 ramp down, 2 ramp up, 3 square, 4 sine, 5 S&H
    uint8_t pitch_mod_sensitivity;
  };

  // op[0] is the first stored block: the one the algorithm charts call 6.
  Operator op[kDx7OperatorCount];
  Envelope pitch_envelope;
  uint8_t algorithm;  // 0..31
  uint8_t feedback;   // 0..7
  uint8_t reset_phase;
  Lfo lfo;
  uint8_t transpose;
  char name[10];
  uint8_t active_operators;
};
static_assert(sizeof(Dx7Patch) == 156);

// The patch to start a new sound from: six silent operators (output level
// 0) at ratio 1 with instant envelopes held at full level, algorithm 1, no
// pitch envelope, a gentle LFO at depth 0, blank name.
Dx7Patch Dx7InitPatch();
// Unpacks one 128-byte packed patch.
void Dx7PatchUnpack(const uint8_t* packed, Dx7Patch* patch);
// Packs a patch (fields out of range are clamped the way unpacking would).
void Dx7PatchPack(const Dx7Patch& patch, uint8_t* packed);

}  // namespace fent::plaits

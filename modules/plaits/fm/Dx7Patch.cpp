/*
 * Converts between the one-byte-per-field Dx7Patch and its 128-byte packed form, and builds the
 * starting patch. The packed layout is six 17-byte operator blocks (bytes 0..101) followed by 26
 * bytes of global fields, several of which share a byte as bit fields. Unpacking masks and clamps,
 * so any input gives fields in range. Packing clamps the same way and keeps every byte below 0x80,
 * so packing and then unpacking returns the same patch.
 */
#include "modules/plaits/fm/Dx7Patch.h"

#include <algorithm>
#include <cstring>

namespace fent::plaits {
namespace {

// Holds value to 0..high before narrowing, so a negative or oversized field cannot wrap when cast
// to uint8_t.
uint8_t Clamp(int value, int high) { return static_cast<uint8_t>(std::clamp(value, 0, high)); }

}  // namespace

Dx7Patch Dx7InitPatch() {
  Dx7Patch p;
  // Zeroing first leaves every field not set below at 0, including output levels, level[3],
  // algorithm, feedback and the LFO depths.
  std::memset(&p, 0, sizeof(p));
  for (Dx7Patch::Operator& op : p.op) {
    for (int k = 0; k < 4; ++k) op.rate[k] = 99;
    op.level[0] = op.level[1] = op.level[2] = 99;
    op.coarse = 1;
    op.detune = 7;
    op.break_point = 39;
  }
  for (int k = 0; k < 4; ++k) {
    p.pitch_envelope.rate[k] = 99;
    p.pitch_envelope.level[k] = 50;
  }
  p.lfo.rate = 35;
  p.lfo.pitch_mod_sensitivity = 3;
  p.transpose = 24;
  std::memset(p.name, ' ', sizeof(p.name));
  // Bit k set enables operator k; 0x3F turns on all six.
  p.active_operators = 0x3F;
  return p;
}

void Dx7PatchUnpack(const uint8_t* packed, Dx7Patch* patch) {
  uint8_t b[kDx7PackedPatchSize];
  // Works on a 7-bit copy, so the input is untouched and a set high bit never reaches a field.
  for (size_t i = 0; i < kDx7PackedPatchSize; ++i) b[i] = packed[i] & 0x7F;

  for (int i = 0; i < kDx7OperatorCount; ++i) {
    // Operator i occupies bytes 17i..17i+16, so op[5] starts at byte 85 and the last block ends at
    // byte 101.
    const uint8_t* block = b + i * 17;
    Dx7Patch::Operator& o = patch->op[i];
    for (int k = 0; k < 4; ++k) {
      o.rate[k] = Clamp(block[k], 99);
      o.level[k] = Clamp(block[4 + k], 99);
    }
    o.break_point = Clamp(block[8], 99);
    o.left_depth = Clamp(block[9], 99);
    o.right_depth = Clamp(block[10], 99);
    o.left_curve = block[11] & 3;
    o.right_curve = (block[11] >> 2) & 3;
    o.rate_scaling = block[12] & 7;
    // The upper four bits can hold 0..15, and 15 is clamped to 14. For example, byte 0x3A (58)
    // gives rate scaling 58 & 7 = 2 and detune 58 >> 3 = 7.
    o.detune = Clamp(block[12] >> 3, 14);
    o.amp_mod_sensitivity = block[13] & 3;
    o.velocity_sensitivity = (block[13] >> 2) & 7;
    o.output_level = Clamp(block[14], 99);
    o.mode = block[15] & 1;
    // Five bits give coarse 0..31 with no further clamp.
    o.coarse = (block[15] >> 1) & 0x1F;
    o.fine = Clamp(block[16], 99);
  }
  for (int k = 0; k < 4; ++k) {
    patch->pitch_envelope.rate[k] = Clamp(b[102 + k], 99);
    patch->pitch_envelope.level[k] = Clamp(b[106 + k], 99);
  }
  patch->algorithm = b[110] & 0x1F;
  patch->feedback = b[111] & 7;
  patch->reset_phase = (b[111] >> 3) & 1;
  patch->lfo.rate = Clamp(b[112], 99);
  patch->lfo.delay = Clamp(b[113], 99);
  patch->lfo.pitch_mod_depth = Clamp(b[114], 99);
  patch->lfo.amp_mod_depth = Clamp(b[115], 99);
  patch->lfo.reset_phase = b[116] & 1;
  // Three bits can read 6 or 7; both become 5.
  patch->lfo.waveform = Clamp((b[116] >> 1) & 7, 5);
  patch->lfo.pitch_mod_sensitivity = (b[116] >> 4) & 7;
  patch->transpose = Clamp(b[117], 48);
  for (int k = 0; k < 10; ++k) patch->name[k] = static_cast<char>(b[118 + k]);
  // This field is not stored in the packed form, so unpacking always enables all operators.
  patch->active_operators = 0x3F;
}

void Dx7PatchPack(const Dx7Patch& patch, uint8_t* packed) {
  for (int i = 0; i < kDx7OperatorCount; ++i) {
    uint8_t* block = packed + i * 17;
    const Dx7Patch::Operator& o = patch.op[i];
    for (int k = 0; k < 4; ++k) {
      block[k] = Clamp(o.rate[k], 99);
      block[4 + k] = Clamp(o.level[k], 99);
    }
    block[8] = Clamp(o.break_point, 99);
    block[9] = Clamp(o.left_depth, 99);
    block[10] = Clamp(o.right_depth, 99);
    block[11] = static_cast<uint8_t>((o.left_curve & 3) | ((o.right_curve & 3) << 2));
    // 7 | (14 << 3) is at most 119, so this byte stays below 0x80.
    block[12] = static_cast<uint8_t>((o.rate_scaling & 7) | (Clamp(o.detune, 14) << 3));
    block[13] =
        static_cast<uint8_t>((o.amp_mod_sensitivity & 3) | ((o.velocity_sensitivity & 7) << 2));
    block[14] = Clamp(o.output_level, 99);
    block[15] = static_cast<uint8_t>((o.mode & 1) | ((o.coarse & 0x1F) << 1));
    block[16] = Clamp(o.fine, 99);
  }
  for (int k = 0; k < 4; ++k) {
    packed[102 + k] = Clamp(patch.pitch_envelope.rate[k], 99);
    packed[106 + k] = Clamp(patch.pitch_envelope.level[k], 99);
  }
  packed[110] = patch.algorithm & 0x1F;
  packed[111] = static_cast<uint8_t>((patch.feedback & 7) | ((patch.reset_phase & 1) << 3));
  packed[112] = Clamp(patch.lfo.rate, 99);
  packed[113] = Clamp(patch.lfo.delay, 99);
  packed[114] = Clamp(patch.lfo.pitch_mod_depth, 99);
  packed[115] = Clamp(patch.lfo.amp_mod_depth, 99);
  // The result is at most 1 | 10 | 112 = 123, within 7 bits, so unpacking reads back the same
  // fields.
  packed[116] = static_cast<uint8_t>((patch.lfo.reset_phase & 1) |
                                     (Clamp(patch.lfo.waveform, 5) << 1) |
                                     ((patch.lfo.pitch_mod_sensitivity & 7) << 4));
  packed[117] = Clamp(patch.transpose, 48);
  // Masking the name keeps every packed byte below 0x80. Together with the writes above, all 128
  // bytes are filled.
  for (int k = 0; k < 10; ++k) packed[118 + k] = static_cast<uint8_t>(patch.name[k]) & 0x7F;
}

}  // namespace fent::plaits

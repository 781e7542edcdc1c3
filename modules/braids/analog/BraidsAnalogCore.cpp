/*
 * Renders one block of a nine-waveform oscillator on a 32-bit phase, with the waveform chosen by
 * shape on each call. Render restarts the state when shape changes, turns pitch into
 * phase_increment, then hands the block to one renderer. The saw, variable saw, csaw and square
 * renderers run one sample late: next_sample carries the running value plus the correction owed to
 * the following sample, so BlepJump can spread each jump over the jump's sample and the next.
 * Every renderer except buzz ramps the increment from previous_increment to phase_increment across
 * the block and stores where it ends. SyncAt and SyncOut share one byte coding for resets.
 */
#include "modules/braids/analog/BraidsAnalogCore.h"

#include <algorithm>

#include "modules/braids/analog/BraidsIntMath.h"
#include "modules/braids/analog/BraidsPitch.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

using braids::BlepJump;
using braids::JumpFraction;

// shape is set before Restart so that Restart records it as previous_shape, and the first Render
// does not restart again.
void BraidsAnalogCore::Init() {
  shape = kBraidsSaw;
  Restart();
  phase_increment = 1;
  previous_increment = 1;
}

// Leaves phase_increment and previous_increment as they are, so the next ramp starts from the old
// increment.
void BraidsAnalogCore::Restart() {
  phase = 0;
  high = false;
  next_sample = 0;
  parameter = 0;
  previous_parameter = 0;
  aux_parameter = 0;
  discontinuity_level = -16383;
  pitch = 7680;
  previous_shape = shape;
}

void BraidsAnalogCore::Render(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int size) {
  if (size < 1) return;
  // The restart puts pitch back at 7680 before the increment is computed, so a block that changes
  // shape plays at that pitch rather than the caller's.
  if (shape != previous_shape) Restart();
  phase_increment = ComputePhaseIncrement(pitch);
  // The increment is taken from the unclamped pitch. Only RenderBuzz reads the clamped value,
  // where it keeps x nonnegative, since (32767 - parameter) >> 1 is never negative.
  pitch = static_cast<int16_t>(std::clamp<int32_t>(pitch, 0, 16384));
  switch (shape) {
    case kBraidsSaw: RenderSaw(sync_in, out, sync_out, size); break;
    case kBraidsVariableSaw: RenderVariableSaw(out, size); break;
    case kBraidsCsaw: RenderCsaw(out, size); break;
    case kBraidsSquare: RenderSquare(sync_in, out, sync_out, size); break;
    case kBraidsTriangle: RenderTriangle(out, size); break;
    case kBraidsSine: RenderSine(out, size); break;
    case kBraidsTriangleFold: RenderFold(BraidsTriangleFoldCurve, false, out, size); break;
    case kBraidsSineFold: RenderFold(BraidsSineFoldCurve, true, out, size); break;
    // Any shape value outside 0..7 plays buzz.
    default: RenderBuzz(out, size); break;
  }
}

// Per-sample change of the increment: a straight ramp from the value reached
// last block to this block's, so a pitch change never steps.
uint32_t BraidsAnalogCore::RampStep(int size) const {
  // Example: rising from 1000 to 1600 over 24 samples gives a step of 25, ending exactly at 1600.
  // Any remainder is dropped, so a target of 1610 also ends at 1600.
  return braids::RampStep(previous_increment, phase_increment, size);
}

namespace {

// The moment of a sync reset inside the sample (byte v >= 1): how far the
// phase runs before it, and the reset's distance from the sample's end.
struct SyncPoint {
  uint32_t before;  // phase advance up to the reset
  uint32_t t;       // 1/65536 of a sample before the end
  uint32_t after;   // phase after the sample
};

// step is the increment per 1/65536 of a sample. Byte 1 gives lead 65535 and t 0, a reset at the
// very end with the phase left at 0. Byte 65 gives lead 32767 and t 32768, half a sample on each
// side. Byte 129 or higher gives lead 0 and t 65535, a reset at the sample's start. Callers pass v
// >= 1 only.
SyncPoint SyncAt(uint8_t v, uint32_t increment) {
  const uint32_t step = increment >> 16;
  const int32_t lead = std::max(0, 66047 - 512 * std::min<int32_t>(v, 129));
  const uint32_t back = std::min<uint32_t>(512u * (v - 1u), 65535u);
  return SyncPoint{static_cast<uint32_t>(lead) * step, back, back * step};
}

// After a wrap the phase is below increment and equals how far it ran past zero. Dividing by
// increment / 128 gives 128ths of a sample, coded as 1..128. Example: phase = increment / 2 gives
// byte 65, which SyncAt reads back as half a sample before the end.
uint8_t SyncOut(uint32_t phase, uint32_t increment) {
  if (phase >= increment) return 0;
  const uint32_t div = std::max<uint32_t>(increment >> 7, 1);
  return static_cast<uint8_t>(std::min<uint32_t>(phase / div, 127) + 1);
}

}  // namespace

void BraidsAnalogCore::RenderSaw(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out,
                                 int size) {
  const uint32_t step = RampStep(size);
  uint32_t increment = previous_increment;
  int32_t next = next_sample;
  for (int i = 0; i < size; ++i) {
    increment += step;
    // self already holds the correction left by the previous sample, so the value written lags the
    // phase by one sample.
    int32_t self = next;
    next = 0;
    const uint32_t start = phase;
    phase += increment;
    const bool wrapped = phase < increment;
    if (sync_in[i] != 0) {
      const SyncPoint s = SyncAt(sync_in[i], increment);
      const uint32_t at = start + s.before;
      // If the phase passed zero before the reset point, the saw's own wrap needs its jump as
      // well.
      const bool wrapped_before = at < start;
      if (wrapped_before) BlepJump(self, next, -32768, JumpFraction(phase, increment));
      // The drop from the saw's level at the reset point, at >> 17, down to 0.
      BlepJump(self, next, -static_cast<int32_t>(at >> 17), s.t);
      phase = s.after;
    } else if (wrapped) {
      BlepJump(self, next, -32768, JumpFraction(phase, increment));
    }
    // phase >> 17 is the level 0..32767, and 2 * self - 32768 maps it to full scale.
    next += static_cast<int32_t>(phase >> 17);
    // A sample reset from outside reports no wrap of its own.
    if (sync_out != nullptr) sync_out[i] = sync_in[i] != 0 ? 0 : SyncOut(phase, increment);
    out[i] = static_cast<int16_t>(braids::Clip16(2 * self - 32768));
  }
  next_sample = next;
  previous_increment = increment;
}

void BraidsAnalogCore::RenderVariableSaw(int16_t* out, int size) {
  // The floor is written back into parameter, so edge lies at least 2^26 (1/64 of a cycle) past
  // the main wrap.
  if (parameter < 1024) parameter = 1024;
  const uint32_t edge = static_cast<uint32_t>(parameter) << 16;
  const uint32_t step = RampStep(size);
  uint32_t increment = previous_increment;
  int32_t next = next_sample;
  for (int i = 0; i < size; ++i) {
    increment += step;
    int32_t self = next;
    next = 0;
    const uint32_t start = phase;
    phase += increment;
    if (phase < increment) BlepJump(self, next, -16384, JumpFraction(phase, increment));
    // The second saw wraps where the phase crosses the edge.
    if (start < edge && (phase >= edge || phase < start)) {
      BlepJump(self, next, -16384, JumpFraction(phase - edge, increment));
    }
    // Two half-height saws of 0..16383 each, the second shifted by edge. Each drops 16384 at its
    // own wrap, so the sum stays within 0..32766.
    next += static_cast<int32_t>(phase >> 18) + static_cast<int32_t>((phase - edge) >> 18);
    out[i] = static_cast<int16_t>(braids::Clip16(2 * self - 32768));
  }
  next_sample = next;
  previous_increment = increment;
}

void BraidsAnalogCore::RenderCsaw(int16_t* out, int size) {
  const uint32_t step = RampStep(size);
  uint32_t increment = previous_increment;
  int32_t next = next_sample;
  for (int i = 0; i < size; ++i) {
    increment += step;
    // parameter moves the edge up to about 0.375 of a cycle (32767 * 49152). The edge never comes
    // less than eight increments after the wrap.
    const uint32_t edge = std::max<uint32_t>(static_cast<uint32_t>(parameter) * 49152u, 8u * increment);
    int32_t self = next;
    next = 0;
    phase += increment;
    if (phase < increment) {
      // aux_parameter 0..32767 sets a flat level of -2048..6143, read only at a wrap, so it
      // changes once per cycle.
      discontinuity_level = static_cast<int16_t>((aux_parameter >> 2) - 2048);
      BlepJump(self, next, discontinuity_level - 16383, JumpFraction(phase, increment));
      high = false;
    }
    // high records that this cycle's step up has been applied, so the step happens only once per
    // cycle.
    if (!high && phase >= edge) {
      BlepJump(self, next, static_cast<int32_t>(edge >> 18) - discontinuity_level,
               JumpFraction(phase - edge, increment));
      high = true;
    }
    next += phase < edge ? discontinuity_level : static_cast<int32_t>(phase >> 18);
    // The flat level and the ramp together span -2048..16383, so 2 * self - 16384 gives
    // -20480..16382 before clipping.
    out[i] = static_cast<int16_t>(braids::Clip16(2 * self - 16384));
  }
  next_sample = next;
  previous_increment = increment;
}

void BraidsAnalogCore::RenderSquare(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out,
                                    int size) {
  if (parameter > 32000) parameter = 32000;
  // The clamp above is written back into parameter. parameter 0 puts the rise at half a cycle;
  // 32000 puts it at 50331648, under 1.2% of the cycle, so the high part fills nearly the whole
  // cycle.
  const uint32_t edge = 0x80000000u - static_cast<uint32_t>(parameter) * 65536u;
  const uint32_t step = RampStep(size);
  uint32_t increment = previous_increment;
  int32_t next = next_sample;
  for (int i = 0; i < size; ++i) {
    increment += step;
    int32_t self = next;
    next = 0;
    const uint32_t start = phase;
    uint32_t end = start + increment;
    SyncPoint s{};
    const bool sync = sync_in[i] != 0;
    if (sync) {
      s = SyncAt(sync_in[i], increment);
      end = start + s.before;  // the waveform runs only up to the reset
    }
    const bool wrapped = end < start;
    // Edges met on the way, each placed relative to the sample's end.
    const uint32_t full = start + increment;
    if (wrapped && high) {
      BlepJump(self, next, -32767, JumpFraction(full, increment));
      high = false;
    }
    // The rise is met when the run reaches edge after either starting below it or wrapping past
    // zero.
    if (!high && end >= edge && (wrapped || start < edge)) {
      BlepJump(self, next, 32767, JumpFraction(full - edge, increment));
      high = true;
    }
    if (sync) {
      if (high) BlepJump(self, next, -32767, s.t);
      high = false;
      phase = s.after;
      // After a reset, the new phase alone decides the level.
      if (phase >= edge) high = true;
    } else {
      phase = end;
    }
    // The levels 0 and 32767 map to -32768 and 32766.
    next += high ? 32767 : 0;
    if (sync_out != nullptr) sync_out[i] = sync ? 0 : SyncOut(phase, increment);
    out[i] = static_cast<int16_t>(braids::Clip16(2 * self - 32768));
  }
  next_sample = next;
  previous_increment = increment;
}

namespace {

// Triangle of a phase: the 16 bits below the top, mirrored in the second
// half, bit 0 cleared (0..65534).
inline int32_t Tri(uint32_t p) {
  // Example: a quarter cycle (0x40000000) gives 32768 and three quarters gives 32766; the peak is
  // 65534, just below half a cycle.
  uint32_t t = (p >> 15) & 0xFFFF;
  if (p & 0x80000000u) t ^= 0xFFFF;
  return static_cast<int32_t>(t & 0xFFFE);
}

}  // namespace

void BraidsAnalogCore::RenderTriangle(int16_t* out, int size) {
  const uint32_t step = RampStep(size);
  uint32_t increment = previous_increment;
  for (int i = 0; i < size; ++i) {
    increment += step;
    // Each output is the sum of two half-scale triangle values taken half a sample apart, which
    // equals their mean at full scale.
    const uint32_t half = increment >> 1;
    const uint32_t p1 = phase + half;
    const uint32_t p2 = p1 + half;
    phase = p2;
    const int32_t a = (Tri(p1) >> 1) - 16384;
    const int32_t b = (Tri(p2) >> 1) - 16384;
    out[i] = static_cast<int16_t>(a + b);
  }
  previous_increment = increment;
}

void BraidsAnalogCore::RenderSine(int16_t* out, int size) {
  const uint32_t step = RampStep(size);
  uint32_t increment = previous_increment;
  for (int i = 0; i < size; ++i) {
    increment += step;
    phase += increment;
    out[i] = static_cast<int16_t>(braids::Sine(phase));
  }
  previous_increment = increment;
}

void BraidsAnalogCore::RenderFold(const int16_t* curve, bool sine, int16_t* out, int size) {
  const uint32_t step = RampStep(size);
  uint32_t increment = previous_increment;
  const int32_t from = previous_parameter;
  const int32_t span = parameter - previous_parameter;
  // With size 24, unit is 1365, so the last sample reaches 32760/32768 of the span.
  // previous_parameter then takes the target exactly at the end of the block.
  const int32_t unit = 32767 / size;
  for (int i = 0; i < size; ++i) {
    increment += step;
    const int32_t gain = from + (((i + 1) * unit * span) >> 15);
    // Worked: gain 0 gives 2048, and gain 32767 gives 32767.
    const int32_t g = (gain * 61440 + (1 << 27)) >> 16;  // 2048..32767
    const uint32_t half = increment >> 1;
    const uint32_t p1 = phase + half;
    const uint32_t p2 = p1 + half;
    phase = p2;
    const int32_t s1 = sine ? braids::Sine(p1) : Tri(p1) - 32768;
    const int32_t s2 = sine ? braids::Sine(p2) : Tri(p2) - 32768;
    const int32_t y1 = (s1 * g) >> 15;
    const int32_t y2 = (s2 * g) >> 15;
    // y covers -32768..32767, so Interpolate88 reads entries 0..256. The two half-sample reads are
    // averaged.
    out[i] = static_cast<int16_t>((braids::Interpolate88(curve, y1) >> 1) +
                                  (braids::Interpolate88(curve, y2) >> 1));
  }
  previous_parameter = parameter;
  previous_increment = increment;
}

void BraidsAnalogCore::RenderBuzz(int16_t* out, int size) {
  // Example: pitch 4000 and parameter 24575 give x = 4000 + 4096 = 8096, w 7 and blend 928 << 6 =
  // 59392, mostly table 8 over table 7. From w 14 up, both reads use table 14.
  const int32_t x = pitch + ((32767 - parameter) >> 1);
  const int32_t w = x >> 10;
  const uint32_t blend = static_cast<uint32_t>(x & 1023) << 6;
  const int16_t* a = BraidsPulseTrains[std::min(w, int32_t{14})];
  const int16_t* b = BraidsPulseTrains[std::min(w, int32_t{13}) + 1];
  for (int i = 0; i < size; ++i) {
    // The phase steps by phase_increment without a ramp, and previous_increment is left unchanged.
    phase += phase_increment;
    const int32_t va = braids::Interpolate824(a, phase);
    const int32_t vb = braids::Interpolate824(b, phase);
    out[i] = static_cast<int16_t>(va + static_cast<int32_t>((static_cast<int64_t>(vb - va) * blend) >> 16));
  }
}

}  // namespace fent

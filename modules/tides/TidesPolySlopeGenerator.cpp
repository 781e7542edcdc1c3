#include "modules/tides/TidesPolySlopeGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/dsp/Float4.h"
#include "modules/tides/TidesTables.h"

namespace fent {

// One call's inputs, each moving linearly across the frames: a frame first
// adds the step, so the last frame reaches this call's value.
struct TidesPolySlopeGenerator::Parameters {
  const uint8_t* gate;
  float* out;
  int size;
  float frequency, frequency_step;
  float slope, slope_step;
  float shift, shift_step;
  float shape, shape_step;
  float fold, fold_step;
};

namespace {

using Generator = TidesPolySlopeGenerator;
using Parameters = TidesPolySlopeGenerator::Parameters;

constexpr float kMaxIncrement = 0.25f;
// At SMOOTHNESS 0 each smoothing stage's cut-off sits at this multiple of
// the channel's frequency: the filter follows the note, rounding the slopes
// off without swallowing the fundamental.
constexpr float kSmoothingCutoffRatio = 2.0f;
constexpr float kTwoPi = 6.28318530717958647692f;

// Keeps a slope at least twice the increment away from both ends, so that a
// segment never gets shorter than two frames.
float ClampSlope(float slope, float increment) {
  const float margin = 2.0f * std::fabs(increment);
  return std::min(std::max(slope, margin), 1.0f - margin);
}

// The knob values of each frame of one call. A steady call (every step
// zero) gives every frame the first frame's values bit for bit: adding -0
// changes nothing, adding +0 changes only -0, and a first frame's x + 0 is
// never -0. A steady routine therefore takes them once, and whatever a
// frame works out from them alone is worked out once, before the loop.
template <bool kSteady>
struct FrameKnobs {
  float f, slope, shift, shape, fold;
  float f_step, slope_step, shift_step, shape_step, fold_step;

  explicit FrameKnobs(const Parameters& p)
      : f(p.frequency),
        slope(p.slope),
        shift(p.shift),
        shape(p.shape),
        fold(p.fold),
        f_step(p.frequency_step),
        slope_step(p.slope_step),
        shift_step(p.shift_step),
        shape_step(p.shape_step),
        fold_step(p.fold_step) {
    if constexpr (kSteady) Step();
  }
  // Called at the start of every frame.
  void Advance() {
    if constexpr (!kSteady) Step();
  }
  void Step() {
    f += f_step;
    slope += slope_step;
    shift += shift_step;
    shape += shape_step;
    fold += fold_step;
  }
};

bool IsSteady(const Parameters& p) {
  return p.frequency_step == 0.0f && p.slope_step == 0.0f && p.shift_step == 0.0f &&
         p.shape_step == 0.0f && p.fold_step == 0.0f;
}

// AD: the rising part takes the share p of the cycle.
float Warp(float phase, float p) {
  return phase < p ? 0.5f * phase / p : 0.5f + 0.5f * (phase - p) / (1.0f - p);
}

float RowAt(const int16_t* row, int i, float fx) {
  const float a = row[i], b = row[i + 1];
  return a + (b - a) * fx;
}

// The two rows of the shape table around position s and the blend between
// them. Every channel of a frame shares them, so they are found once a frame.
struct ShapeRows {
  const int16_t* lower;
  const int16_t* upper;
  float blend;
};

inline ShapeRows RowsAt(const TidesTables& t, float s) {
  s = std::clamp(s, 0.0f, 10.9999f);
  const int r = static_cast<int>(s);
  return ShapeRows{t.shape[r], t.shape[r + 1], s - static_cast<float>(r)};
}

// The shape table at position u (0..1) between the chosen rows.
inline float ShapeAt(const ShapeRows& rows, float u) {
  const float x = 1024.0f * u;
  const float whole = std::trunc(x);
  const int i = static_cast<int>(whole) & 1023;
  const float fx = x - whole;
  const float a = RowAt(rows.lower, i, fx);
  const float b = RowAt(rows.upper, i, fx);
  return (a + (b - a) * rows.blend) * (1.0f / 32768.0f);
}

// Row 8 alone: the plain triangle of the attack-decay shapes.
inline float TriangleAt(const int16_t* row8, float u) {
  const float x = 1024.0f * u;
  const float whole = std::trunc(x);
  return RowAt(row8, static_cast<int>(whole) & 1023, x - whole) * (1.0f / 32768.0f);
}

float FoldTableAt(const float* table, float y) {
  y = std::clamp(y, 0.0f, static_cast<float>(kTidesFoldSize - 2) - 0.001f);
  const int i = static_cast<int>(y);
  return table[i] + (table[i + 1] - table[i]) * (y - static_cast<float>(i));
}

// The looping triangle with its corners rounded off over two frames; it
// comes out one frame late. corrected holds the channel's carried value.
inline float SmoothTriangle(float& corrected, float phase, float d, float p) {
  const float naive = phase < p ? phase / p : 1.0f - (phase - p) / (1.0f - p);
  const float c = phase < 0.5f * p ? 0.0f : (phase <= 0.5f * p + 0.5f ? p : 1.0f);
  float out;
  if (phase - c >= 0.0f && phase - c < d) {
    const float x = 0.5f * (phase - c) / d;
    float g = -(1.0f / (1.0f - p) + 1.0f / p) * (c == p ? d : -d);
    if (d < 0.0f) g = -g;
    const float y = (0.5f - x) * (0.5f - x);
    out = corrected + g * (x - 0.3125f + y * (1.5f - y));
    corrected = g * (0.1875f - x + x * x * (1.5f - x * x)) + naive;
  } else {
    out = corrected;
    corrected = naive;
  }
  return out;
}

// A 0/1 pulse, high from width on, with its edges smoothed; one frame late.
inline float SmoothPulse(float& corrected, float phase, float d, float width) {
  const float c =
      phase < 0.5f * width ? 0.0f : (phase <= 0.5f * width + 0.5f ? width : 1.0f);
  const float naive = phase >= width ? 1.0f : 0.0f;
  float out;
  if (phase - c >= 0.0f && phase - c < d) {
    const float x = (phase - c) / d;
    float s = c == width ? 1.0f : -1.0f;
    if (d < 0.0f) s = -s;
    out = corrected + 0.5f * s * x * x;
    corrected = -0.5f * s * (1.0f - x) * (1.0f - x) + naive;
  } else {
    out = corrected;
    corrected = naive;
  }
  return out;
}

// The generator's per-channel state while a routine runs. The routine works
// on this local copy rather than on the generator's members: its stores to
// the output block then cannot force every member to be read again.
struct ChannelState {
  float ratios[kTidesChannels];
  float phase[kTidesChannels];
  float corrected[kTidesChannels];
  float previous_offset[kTidesChannels];
  float ar_previous_phase[kTidesChannels];
  float ar_previous_level[kTidesChannels];
  float ar_start_level[kTidesChannels];

  explicit ChannelState(const Generator& g) {
    for (int k = 0; k < kTidesChannels; ++k) {
      ratios[k] = g.ratios_[k];
      phase[k] = g.phase_[k];
      corrected[k] = g.corrected_[k];
      previous_offset[k] = g.previous_offset_[k];
      ar_previous_phase[k] = g.ar_previous_phase_[k];
      ar_previous_level[k] = g.ar_previous_level_[k];
      ar_start_level[k] = g.ar_start_level_[k];
    }
  }
  void Store(Generator& g) const {
    for (int k = 0; k < kTidesChannels; ++k) {
      g.phase_[k] = phase[k];
      g.corrected_[k] = corrected[k];
      g.previous_offset_[k] = previous_offset[k];
      g.ar_previous_phase_[k] = ar_previous_phase[k];
      g.ar_previous_level_[k] = ar_previous_level[k];
      g.ar_start_level_[k] = ar_start_level[k];
    }
  }
};

// Runs body(values, flags, out) for each frame of the call (out: the
// frame's four outputs), with the values make(knobs) works out from the
// frame's knobs: once for a steady call, every frame otherwise. Returns the
// last frame's values.
template <bool kSteady, typename Make, typename Body>
auto ForEachFrame(const Parameters& p, Make make, Body body) {
  const uint8_t* const gates = p.gate;
  float* const out = p.out;
  const int size = p.size;
  FrameKnobs<kSteady> knobs(p);
  auto values = make(knobs);
  for (int i = 0; i < size; ++i) {
    if constexpr (!kSteady) {
      knobs.Advance();
      values = make(knobs);
    }
    body(values, gates[i], out + i * kTidesChannels);
  }
  return values;
}

// AR: advances channel k's phase (attack 0..0.5 held at 0.5 while the gate
// is high, release 0.5..1 once it falls).
float ArPhase(ChannelState& st, int k, bool gate, float increment, float slope) {
  float phase = st.phase[k];
  if (gate && phase > 0.5f) phase = 0.0f;
  if (!gate && phase < 0.5f) phase = 0.5f;
  const float d = phase < 0.5f ? slope + 0.000001f : 1.000001f - slope;
  phase = std::min(phase + increment * 0.5f / d, gate ? 0.5f : 1.0f);
  st.phase[k] = phase;
  return phase;
}

// AR: channel k's level from the segment value s at phase. A segment starts
// from the level the previous one reached.
float ArLevel(ChannelState& st, int k, float phase, float s) {
  const float previous = st.ar_previous_phase[k];
  if ((phase > 0.5f && previous <= 0.5f) || (phase < 0.5f && previous > 0.5f)) {
    st.ar_start_level[k] = st.ar_previous_level[k];
  }
  if (phase == 1.0f) st.ar_start_level[k] = 1.0f;
  if (phase == 0.5f) st.ar_start_level[k] = 0.0f;
  const float start = st.ar_start_level[k];
  const float level = phase <= 0.5f ? start + s * (1.0f - start) : start * s;
  st.ar_previous_phase[k] = phase;
  st.ar_previous_level[k] = level;
  return level;
}

// The PHASE and FREQUENCY modes run their four channels side by side, one
// lane each. Every lane does exactly the arithmetic of the scalar
// helpers above (both sides of a choice are worked out and one is kept), so
// the results are the same bit for bit; only the table reads go lane by lane.

inline Float4 Broadcast(float x) { return Float4{x, x, x, x}; }

inline Float4 ToLanes(const float* x) {
  Float4 v;
  std::memcpy(&v, x, sizeof v);
  return v;
}
inline void FromLanes(Float4 v, float* x) { std::memcpy(x, &v, sizeof v); }

inline Float4 Abs(Float4 x) {
  return reinterpret_cast<Float4>(reinterpret_cast<Int4>(x) & 0x7fffffff);
}

// std::min and std::max of a lane and a bound, NaN handling included.
inline Float4 MinOf(Float4 a, Float4 b) { return b < a ? b : a; }
inline Float4 MaxOf(Float4 a, Float4 b) { return a < b ? b : a; }

// ClampSlope for each lane.
inline Float4 ClampSlopes(Float4 slope, Float4 increment) {
  const Float4 margin = 2.0f * Abs(increment);
  return MinOf(MaxOf(slope, margin), 1.0f - margin);
}

// True when any lane's mask is set.
inline bool AnyLane(Int4 mask) {
#if defined(__SSE__)
  return __builtin_ia32_movmskps(reinterpret_cast<Float4>(mask)) != 0;
#else
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

constexpr Float4 kZeros = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr Float4 kOnes = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr Float4 kHalves = {0.5f, 0.5f, 0.5f, 0.5f};

// SmoothTriangle for each lane. A corner is rare (two frames a cycle), so
// its rounding is worked out only when some lane is at one.
inline Float4 SmoothTriangles(Float4& corrected, Float4 phase, Float4 d, Float4 p) {
  const Float4 naive = phase < p ? phase / p : kOnes - (phase - p) / (kOnes - p);
  const Float4 half_p = kHalves * p;
  const Float4 c = phase < half_p ? kZeros : (phase <= half_p + kHalves ? p : kOnes);
  const Float4 e = phase - c;
  const Int4 corner = (e >= kZeros) & (e < d);
  const Float4 out = corrected;
  if (!AnyLane(corner)) {
    corrected = naive;
    return out;
  }
  const Float4 x = kHalves * e / d;
  Float4 g = -(kOnes / (kOnes - p) + kOnes / p) * (c == p ? d : -d);
  g = d < kZeros ? -g : g;
  const Float4 y = (kHalves - x) * (kHalves - x);
  const Float4 rounded_out = corrected + g * (x - 0.3125f + y * (1.5f - y));
  const Float4 rounded_next = g * (0.1875f - x + x * x * (1.5f - x * x)) + naive;
  corrected = corner ? rounded_next : naive;
  return corner ? rounded_out : out;
}

// std::trunc for each lane, given xi, the lanes converted to integers
// (which int(trunc(x)) gives too): values of 2^23 and more (and NaN) are
// whole already; below that the conversion truncates and the sign is put
// back, so that -0.5 gives -0.
inline Float4 Trunc(Float4 x, Int4 xi) {
  const Float4 whole = __builtin_convertvector(xi, Float4);
  const Int4 sign = reinterpret_cast<Int4>(x) & static_cast<int32_t>(0x80000000u);
  const Float4 signed_whole = reinterpret_cast<Float4>(reinterpret_cast<Int4>(whole) | sign);
  return Abs(x) < 8388608.0f ? signed_whole : x;
}

// Entries i and i + 1 of a row of 16-bit entries, read as one 32-bit word
// for each lane; the first entry sits in the low half.
inline void EntryPairs(const int16_t* row, Int4 i, Int4& first, Int4& second) {
  int32_t w[kTidesChannels];
  for (int k = 0; k < kTidesChannels; ++k) std::memcpy(&w[k], row + i[k], sizeof w[k]);
  Int4 words;
  std::memcpy(&words, w, sizeof words);
  if constexpr (std::endian::native == std::endian::little) {
    first = (words << 16) >> 16;
    second = words >> 16;
  } else {
    first = words >> 16;
    second = (words << 16) >> 16;
  }
}

// Entries i and i + 1 of a float table for each lane.
inline void FloatPairs(const float* table, Int4 i, Float4& first, Float4& second) {
  // Each pair moves as one 64-bit word.
  typedef double Words __attribute__((vector_size(16)));
  double w[kTidesChannels];
  for (int k = 0; k < kTidesChannels; ++k) std::memcpy(&w[k], table + i[k], sizeof w[k]);
  const Float4 low = reinterpret_cast<Float4>(Words{w[0], w[1]});
  const Float4 high = reinterpret_cast<Float4>(Words{w[2], w[3]});
  first = __builtin_shuffle(low, high, Int4{0, 2, 4, 6});
  second = __builtin_shuffle(low, high, Int4{1, 3, 5, 7});
}

// ShapeAt for each lane.
inline Float4 ShapesAt(const ShapeRows& rows, Float4 u) {
  const Float4 x = 1024.0f * u;
  const Int4 xi = __builtin_convertvector(x, Int4);
  const Float4 whole = Trunc(x, xi);
  const Int4 i = xi & 1023;
  const Float4 fx = x - whole;
  Int4 a0, a1, b0, b1;
  EntryPairs(rows.lower, i, a0, a1);
  EntryPairs(rows.upper, i, b0, b1);
  const Float4 fa0 = __builtin_convertvector(a0, Float4);
  const Float4 fb0 = __builtin_convertvector(b0, Float4);
  const Float4 a = fa0 + (__builtin_convertvector(a1, Float4) - fa0) * fx;
  const Float4 b = fb0 + (__builtin_convertvector(b1, Float4) - fb0) * fx;
  return (a + (b - a) * rows.blend) * (1.0f / 32768.0f);
}

// FoldTableAt for each lane.
inline Float4 FoldTableAt(const float* table, Float4 y) {
  const Float4 top = Broadcast(static_cast<float>(kTidesFoldSize - 2) - 0.001f);
  y = y < kZeros ? kZeros : (top < y ? top : y);
  const Int4 i = __builtin_convertvector(y, Int4);
  Float4 t0, t1;
  FloatPairs(table, i, t0, t1);
  return t0 + (t1 - t0) * (y - __builtin_convertvector(i, Float4));
}

// Folds a value 0..1 (a float or four lanes) by the amount fold.
template <typename Value>
inline Value UnipolarFold(const float* table, Value value, float fold) {
  if (!(fold > 0.0f)) return value;
  const Value f = FoldTableAt(table, fold * 1024.0f * value);
  return value + fold * (f - value);
}

// Turns a value 0..1 (a float or four lanes) into -1..1 and folds it.
template <typename Value>
inline Value BipolarFold(const float* table, Value value, float fold) {
  const Value b = 2.0f * value - 1.0f;
  if (!(fold > 0.0f)) return b;
  const Value f = FoldTableAt(table, b * (471.04f * fold + 30.72f) + 512.0f);
  return b + fold * (f - b);
}

// Warp for each lane.
inline Float4 Warps(Float4 phase, Float4 p) {
  return phase < p ? kHalves * phase / p : kHalves + kHalves * (phase - p) / (kOnes - p);
}

// The slopes of the four channels when SHIFT spreads them (AD and AR PHASE).
inline Float4 SpreadSlopes(float slope, float shift) {
  const Float4 channel = {0.0f, 1.0f, 2.0f, 3.0f};
  const float d = shift > 0.0f ? shift / 3.0f * (1.0f - slope) : shift / 3.0f * slope;
  return slope + channel * d;
}

// ArPhase for each lane; gate is the frame's, shared by all.
inline Float4 ArPhases(Float4& phase, bool gate, Float4 increment, Float4 slope) {
  Float4 ph = phase;
  if (gate) {
    ph = ph > 0.5f ? kZeros : ph;
  } else {
    ph = ph < 0.5f ? kHalves : ph;
  }
  const Float4 d = ph < 0.5f ? slope + 0.000001f : 1.000001f - slope;
  ph = MinOf(ph + increment * 0.5f / d, gate ? kHalves : kOnes);
  phase = ph;
  return ph;
}

// The AR levels of the four channels (ArLevel, one lane each).
struct ArLanes {
  Float4 previous_phase, previous_level, start_level;

  Float4 Level(Float4 phase, Float4 s) {
    const Int4 crossed = ((phase > 0.5f) & (previous_phase <= 0.5f)) |
                             ((phase < 0.5f) & (previous_phase > 0.5f));
    Float4 start = crossed ? previous_level : start_level;
    start = phase == 1.0f ? kOnes : start;
    start = phase == 0.5f ? kZeros : start;
    start_level = start;
    // start + s * (1 - start) while attacking, start * s while releasing;
    // both products are one product s * x (x * s is the same number).
    const Int4 attacking = phase <= 0.5f;
    const Float4 product = s * (attacking ? 1.0f - start : start);
    const Float4 level = attacking ? start + product : product;
    previous_phase = phase;
    previous_level = level;
    return level;
  }
};

// What a frame of the GATES and AMPLITUDE modes works out from the knob
// values alone.
struct SlopeFrame {
  ShapeRows rows;
  float inc, slope, shift, fold;
  float p1;     // AD and looping: the clamped slope
  float width;  // looping GATES: the end-of-cycle pulse's width
  // AMPLITUDE: channel k gets ((scale * value) * gain[k]) * bend[k].
  float scale;
  Float4 gain, bend;
};

template <int kRamp, int kOutput>
SlopeFrame MakeSlopeFrame(const TidesTables& t, float ratio, float f, float slope, float shift,
                          float shape, float fold) {
  SlopeFrame fr;
  fr.rows = RowsAt(t, shape);
  fr.inc = std::min(ratio * f, kMaxIncrement);
  fr.slope = slope;
  fr.shift = shift;
  fr.fold = fold;
  fr.p1 = kRamp == kTidesRampAr ? 0.0f : ClampSlope(slope, fr.inc);
  fr.width = 0.0f;
  if constexpr (kRamp == kTidesRampLooping && kOutput == kTidesOutputGates) {
    fr.width = ClampSlope(std::min(96.0f * fr.inc, 0.5f), fr.inc);
  }
  fr.scale = 0.0f;
  fr.gain = kZeros;
  fr.bend = kZeros;
  if constexpr (kOutput == kTidesOutputAmplitude) {
    // One value panned across the four channels by |shift|.
    const float amplitude = kRamp == kTidesRampLooping ? 5.0f : 8.0f;
    const float s = std::fabs(5.1f * shift);
    const float sign = shift < 0.0f ? -1.0f : 1.0f;
    fr.scale = sign * amplitude;
    for (int k = 0; k < kTidesChannels; ++k) {
      const float g = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(k + 1) - s));
      fr.gain[k] = g;
      fr.bend[k] = 2.0f - g;
    }
  }
  return fr;
}

inline void Spread(const SlopeFrame& fr, float value, float* out) {
  const Float4 spread = Broadcast(fr.scale * value) * fr.gain * fr.bend;
  std::memcpy(out, &spread, sizeof spread);
}

// GATES and AMPLITUDE: one slope, its phase and state on channel 0 (GATES
// keeps its pulses' state on channels 2 and 3, AR its plain slope's on 1).
template <int kRamp, int kOutput, bool kSteady>
void RenderRoutine(Generator& g, const Parameters& p) {
  static_assert(kOutput == kTidesOutputGates || kOutput == kTidesOutputAmplitude);
  const TidesTables& t = GetTidesTables();
  const int16_t* const triangle_row = t.shape[8];
  const float* const unipolar = t.unipolar_fold;
  const float* const bipolar = t.bipolar_fold;

  ChannelState st(g);
  auto make = [&](const FrameKnobs<kSteady>& k) {
    return MakeSlopeFrame<kRamp, kOutput>(t, st.ratios[0], k.f, k.slope, k.shift, k.shape,
                                          k.fold);
  };
  auto frame = [&](const SlopeFrame& fr, uint8_t flags, float* out) {
    const bool rising = (flags & 2) != 0;
    const bool gate = (flags & 1) != 0;
    const float inc = fr.inc;

    if constexpr (kRamp == kTidesRampAd) {
      if (rising) st.phase[0] = 0.0f;
      st.phase[0] = std::min(st.phase[0] + inc, 1.0f);
      const float phase = st.phase[0];
      const float warped = Warp(phase, fr.p1);
      const float shaped = UnipolarFold(unipolar, ShapeAt(fr.rows, warped), fr.fold);
      if constexpr (kOutput == kTidesOutputGates) {
        out[0] = 8.0f * fr.shift * shaped;
        out[1] = 8.0f * TriangleAt(triangle_row, warped);
        out[2] = phase >= fr.slope ? 8.0f : 0.0f;
        out[3] = phase >= 1.0f ? 8.0f : 0.0f;
      } else {
        Spread(fr, shaped, out);
      }
    } else if constexpr (kRamp == kTidesRampLooping) {
      if (rising) {
        st.phase[0] = 0.0f;
      } else {
        st.phase[0] += inc;
        if (st.phase[0] >= 1.0f) st.phase[0] -= 1.0f;
      }
      const float phase = st.phase[0];
      const float triangle = SmoothTriangle(st.corrected[0], phase, inc, fr.p1);
      const float shaped = BipolarFold(bipolar, ShapeAt(fr.rows, triangle), fr.fold);
      if constexpr (kOutput == kTidesOutputGates) {
        out[0] = 5.0f * fr.shift * shaped;
        out[1] = 10.0f * triangle - 5.0f;
        out[2] = 8.0f * SmoothPulse(st.corrected[2], phase, inc, fr.p1);
        out[3] = 8.0f - 8.0f * SmoothPulse(st.corrected[3], phase, inc, fr.width);
      } else {
        Spread(fr, shaped, out);
      }
    } else {
      const float phase = ArPhase(st, 0, gate, inc, fr.slope);
      const float level = UnipolarFold(unipolar, ArLevel(st, 0, phase, ShapeAt(fr.rows, phase)),
                                       fr.fold);
      if constexpr (kOutput == kTidesOutputGates) {
        out[0] = 8.0f * fr.shift * level;
        out[1] = 8.0f * ArLevel(st, 1, phase, TriangleAt(triangle_row, phase));
        out[2] = phase >= 0.5f ? 8.0f : 0.0f;
        out[3] = phase >= 1.0f ? 8.0f : 0.0f;
      } else {
        Spread(fr, level, out);
      }
    }
  };
  const SlopeFrame last = ForEachFrame<kSteady>(p, make, frame);

  // The filter after the routine runs at the last frame's increments.
  g.increment_[0] = last.inc;
  st.Store(g);
}

// What a frame of the PHASE and FREQUENCY modes works out from the knob
// values alone, before it touches any channel's state.
struct LaneFrame {
  ShapeRows rows;
  Float4 inc;      // FREQUENCY: each channel's increment
  float inc0;     // PHASE: the one increment
  Float4 slopes;   // each channel's slope (clamped where the ramp clamps it)
  Float4 offset;   // looping PHASE: each channel's phase offset
  Int4 moved; // looping PHASE: channels whose offset is not zero
  float fold;
};

template <int kRamp, int kOutput>
LaneFrame MakeLaneFrame(const TidesTables& t, Float4 ratios, float f, float slope, float shift,
                        float shape, float fold) {
  constexpr bool kFrequencyMode = kOutput == kTidesOutputFrequency;
  LaneFrame fr;
  fr.rows = RowsAt(t, shape);
  fr.fold = fold;
  fr.inc = kZeros;
  fr.inc0 = 0.0f;
  fr.offset = kZeros;
  fr.moved = Int4{0, 0, 0, 0};
  if constexpr (kFrequencyMode) {
    fr.inc = MinOf(ratios * f, Broadcast(kMaxIncrement));
  } else {
    fr.inc0 = std::min(ratios[0] * f, kMaxIncrement);
  }
  if constexpr (kRamp == kTidesRampAd) {
    fr.slopes = kFrequencyMode ? ClampSlopes(Broadcast(slope), fr.inc)
                               : ClampSlopes(SpreadSlopes(slope, shift), Broadcast(fr.inc0));
  } else if constexpr (kRamp == kTidesRampLooping) {
    if constexpr (kFrequencyMode) {
      fr.slopes = ClampSlopes(Broadcast(slope), fr.inc);
    } else {
      fr.slopes = Broadcast(ClampSlope(slope, fr.inc0));
      // -k for channel k, as -static_cast<float>(k) would give.
      const Float4 negative_k = {-0.0f, -1.0f, -2.0f, -3.0f};
      fr.offset = negative_k * shift / 3.0f;
      fr.moved = fr.offset != 0.0f;
    }
  } else {
    fr.slopes = kFrequencyMode ? Broadcast(slope) : SpreadSlopes(slope, shift);
  }
  return fr;
}

template <int kRamp, int kOutput, bool kSteady>
void RenderLanes(Generator& g, const Parameters& p) {
  static_assert(kOutput == kTidesOutputPhase || kOutput == kTidesOutputFrequency);
  constexpr bool kFrequencyMode = kOutput == kTidesOutputFrequency;
  const TidesTables& t = GetTidesTables();
  const float* const unipolar = t.unipolar_fold;
  const float* const bipolar = t.bipolar_fold;

  ChannelState st(g);
  const Float4 ratios = ToLanes(st.ratios);
  Float4 phase = ToLanes(st.phase), corrected = ToLanes(st.corrected),
        previous_offset = ToLanes(st.previous_offset);
  ArLanes ar{ToLanes(st.ar_previous_phase), ToLanes(st.ar_previous_level),
             ToLanes(st.ar_start_level)};

  auto make = [&](const FrameKnobs<kSteady>& k) {
    return MakeLaneFrame<kRamp, kOutput>(t, ratios, k.f, k.slope, k.shift, k.shape, k.fold);
  };
  auto frame = [&](const LaneFrame& fr, uint8_t flags, float* frame_out) {
    const bool rising = (flags & 2) != 0;
    const bool gate = (flags & 1) != 0;
    Float4 out;
    if constexpr (kRamp == kTidesRampAd) {
      Float4 warped;
      if constexpr (kFrequencyMode) {
        phase = MinOf((rising ? kZeros : phase) + fr.inc, kOnes);
        warped = Warps(phase, fr.slopes);
      } else {
        const float ph0 = std::min((rising ? 0.0f : phase[0]) + fr.inc0, 1.0f);
        phase[0] = ph0;
        warped = Warps(Broadcast(ph0), fr.slopes);
      }
      out = 8.0f * UnipolarFold(unipolar, ShapesAt(fr.rows, warped), fr.fold);
    } else if constexpr (kRamp == kTidesRampLooping) {
      Float4 triangle;
      if constexpr (kFrequencyMode) {
        const Float4 advanced = phase + fr.inc;
        const Float4 wrapped = advanced >= 1.0f ? advanced - 1.0f : advanced;
        phase = rising ? kZeros : wrapped;
        triangle = SmoothTriangles(corrected, phase, fr.inc, fr.slopes);
      } else {
        float ph0 = phase[0];
        if (rising) {
          ph0 = 0.0f;
        } else {
          ph0 += fr.inc0;
          if (ph0 >= 1.0f) ph0 -= 1.0f;
        }
        phase[0] = ph0;
        const Float4 shifted = ph0 + fr.offset;
        const Float4 wrapped =
            shifted < 0.0f ? shifted + 1.0f : (shifted >= 1.0f ? shifted - 1.0f : shifted);
        const Float4 ph = fr.moved ? wrapped : Broadcast(ph0);
        const Float4 d = fr.moved ? fr.inc0 + (fr.offset - previous_offset) : Broadcast(fr.inc0);
        previous_offset = fr.moved ? fr.offset : previous_offset;
        triangle = SmoothTriangles(corrected, ph, d, fr.slopes);
      }
      out = 5.0f * BipolarFold(bipolar, ShapesAt(fr.rows, triangle), fr.fold);
    } else {
      const Float4 increment = kFrequencyMode ? fr.inc : Broadcast(fr.inc0);
      const Float4 ph = ArPhases(phase, gate, increment, fr.slopes);
      out = 8.0f * UnipolarFold(unipolar, ar.Level(ph, ShapesAt(fr.rows, ph)), fr.fold);
    }
    std::memcpy(frame_out, &out, sizeof out);
  };
  const LaneFrame last = ForEachFrame<kSteady>(p, make, frame);

  // The filter after the routine runs at the last frame's increments.
  if constexpr (kFrequencyMode) {
    FromLanes(last.inc, g.increment_);
  } else {
    g.increment_[0] = last.inc0;
  }
  FromLanes(phase, st.phase);
  FromLanes(corrected, st.corrected);
  FromLanes(previous_offset, st.previous_offset);
  FromLanes(ar.previous_phase, st.ar_previous_phase);
  FromLanes(ar.previous_level, st.ar_previous_level);
  FromLanes(ar.start_level, st.ar_start_level);
  st.Store(g);
}

// The two smoothing stages of all four channels, one lane each: a frame's
// four values are neighbours in the block.
void SmoothChannels(const float* coefficient, float* state1, float* state2, float* out,
                    int size) {
  Float4 c, s1, s2;
  std::memcpy(&c, coefficient, sizeof c);
  std::memcpy(&s1, state1, sizeof s1);
  std::memcpy(&s2, state2, sizeof s2);
  for (int i = 0; i < size; ++i) {
    Float4 x;
    std::memcpy(&x, out + i * kTidesChannels, sizeof x);
    s1 += (x - s1) * c;
    s2 += (s1 - s2) * c;
    std::memcpy(out + i * kTidesChannels, &s2, sizeof s2);
  }
  std::memcpy(state1, &s1, sizeof s1);
  std::memcpy(state2, &s2, sizeof s2);
}

using Routine = void (*)(Generator&, const Parameters&);

template <int kRamp, int kOutput>
void RenderSlopes(Generator& g, const Parameters& p) {
  constexpr bool kLanes = kOutput == kTidesOutputPhase || kOutput == kTidesOutputFrequency;
  if constexpr (kLanes) {
    if (IsSteady(p)) {
      RenderLanes<kRamp, kOutput, true>(g, p);
    } else {
      RenderLanes<kRamp, kOutput, false>(g, p);
    }
  } else {
    if (IsSteady(p)) {
      RenderRoutine<kRamp, kOutput, true>(g, p);
    } else {
      RenderRoutine<kRamp, kOutput, false>(g, p);
    }
  }
}

// Indexed by ramp mode * 4 + output mode.
constexpr Routine kRoutines[12] = {
    RenderSlopes<kTidesRampAd, kTidesOutputGates>,
    RenderSlopes<kTidesRampAd, kTidesOutputAmplitude>,
    RenderSlopes<kTidesRampAd, kTidesOutputPhase>,
    RenderSlopes<kTidesRampAd, kTidesOutputFrequency>,
    RenderSlopes<kTidesRampLooping, kTidesOutputGates>,
    RenderSlopes<kTidesRampLooping, kTidesOutputAmplitude>,
    RenderSlopes<kTidesRampLooping, kTidesOutputPhase>,
    RenderSlopes<kTidesRampLooping, kTidesOutputFrequency>,
    RenderSlopes<kTidesRampAr, kTidesOutputGates>,
    RenderSlopes<kTidesRampAr, kTidesOutputAmplitude>,
    RenderSlopes<kTidesRampAr, kTidesOutputPhase>,
    RenderSlopes<kTidesRampAr, kTidesOutputFrequency>,
};

}  // namespace

void TidesPolySlopeGenerator::Reset() {
  frequency_ = 0.01f;
  slope_ = 0.0f;
  shift_ = 0.0f;
  shape_position_ = 0.0f;
  fold_ = 0.0f;
  ratio_count_ = kTidesRatioRows;
  ratio_hysteresis_ = 0.05f;
  ratio_scale_ = static_cast<float>(kTidesRatioRows);
  ratio_offset_ = -0.5f;
  ratio_index_ = 0;
  for (int k = 0; k < kTidesChannels; ++k) {
    ratios_[k] = 1.0f;
    phase_[k] = 0.0f;
    increment_[k] = 0.0f;
    corrected_[k] = 0.0f;
    previous_offset_[k] = 0.0f;
    ar_previous_phase_[k] = 0.0f;
    ar_previous_level_[k] = 0.0f;
    ar_start_level_[k] = 0.0f;
  }
  ClearFilters();
}

void TidesPolySlopeGenerator::ClearFilters() {
  for (int k = 0; k < kTidesChannels; ++k) {
    filter_state1_[k] = 0.0f;
    filter_state2_[k] = 0.0f;
  }
}

void TidesPolySlopeGenerator::Render(int ramp_mode, int output_mode, const uint8_t* gate_flags,
                                     float* out, int size, float frequency, float slope,
                                     float shape, float smoothness, float shift) {
  Render(Prepare(ramp_mode, output_mode, frequency, slope, shape, smoothness, shift), gate_flags,
         out, size);
}

TidesPolySlopeGenerator::Setup TidesPolySlopeGenerator::Prepare(int ramp_mode, int output_mode,
                                                                float frequency, float slope,
                                                                float shape, float smoothness,
                                                                float shift) {
  Setup s;
  s.ramp_mode = std::clamp(ramp_mode, 0, 2);
  s.output_mode = std::clamp(output_mode, 0, 3);

  // High frequencies pull the shape toward the middle curve and the folding
  // back toward none, where they would only alias.
  const float f = std::clamp(frequency, 0.0f, kMaxIncrement);
  const float m = f * (3.0f + 5.0f * std::fabs(slope - 0.5f));
  const float q = std::clamp(1.0666667f - 2.1333334f * m, 0.0f, 1.0f);
  const float q3 = q * q * q;
  if (smoothness > 0.5f) {
    const float w = std::clamp(
        1.0909091f - 2.1818182f * m * (3.0f + 10.0f * std::fabs(shape - 0.5f) * q3), 0.0f, 1.0f);
    smoothness = 0.5f + (smoothness - 0.5f) * w * w * w;
  }
  shape = 0.5f + (shape - 0.5f) * q3;

  const bool attack_decay = s.ramp_mode != kTidesRampLooping;
  s.frequency = f;
  s.slope = slope;
  s.shift = shift;
  s.smoothness = smoothness;
  s.shape_target = attack_decay ? 5.0f + 5.9999f * shape : 3.9999f * shape;
  s.shift_target = 2.0f * shift - 1.0f;
  s.fold_target = std::max(2.0f * smoothness - 1.0f, 0.0f);
  return s;
}

void TidesPolySlopeGenerator::Render(const Setup& setup, const uint8_t* gate_flags, float* out,
                                     int size) {
  if (size <= 0 || gate_flags == nullptr || out == nullptr) return;
  const int ramp_mode = setup.ramp_mode;
  const int output_mode = setup.output_mode;
  const float f = setup.frequency;
  const float slope = setup.slope;
  const float shift = setup.shift;
  const float smoothness = setup.smoothness;
  const float shape_target = setup.shape_target;
  const float shift_target = setup.shift_target;
  const float fold_target = setup.fold_target;

  if (output_mode == kTidesOutputFrequency) {
    const float x = ratio_scale_ * shift + ratio_offset_;
    const float h = x > static_cast<float>(ratio_index_) ? -ratio_hysteresis_ : ratio_hysteresis_;
    const float rounded = std::trunc(x + 0.5f + h);
    ratio_index_ = rounded >= static_cast<float>(ratio_count_ - 1) ? ratio_count_ - 1
                   : rounded < 0.0f                                 ? 0
                                                                    : static_cast<int>(rounded);
    for (int k = 0; k < kTidesChannels; ++k) ratios_[k] = kTidesRatioTable[ratio_index_][k];
  }

  const float n = static_cast<float>(size);
  Parameters p{gate_flags,
               out,
               size,
               frequency_,
               (f - frequency_) / n,
               slope_,
               (slope - slope_) / n,
               shift_,
               (shift_target - shift_) / n,
               shape_position_,
               (shape_target - shape_position_) / n,
               fold_,
               (fold_target - fold_) / n};
  kRoutines[ramp_mode * 4 + output_mode](*this, p);
  frequency_ = f;
  slope_ = slope;
  shift_ = shift_target;
  shape_position_ = shape_target;
  fold_ = fold_target;

  if (smoothness < 0.5f) {
    const float a2 = 2.0f * smoothness;
    const float a = a2 * a2 * a2 * a2;
    float c[kTidesChannels];
    for (int k = 0; k < kTidesChannels; ++k) {
      const float increment =
          output_mode == kTidesOutputFrequency ? increment_[k] : increment_[0];
      const float follow = 1.0f - std::exp(-kTwoPi * kSmoothingCutoffRatio * increment);
      c[k] = a + (1.0f - a) * follow;
    }
    if (output_mode == kTidesOutputGates) {
      // Only the shaped slope is smoothed; the gates stay sharp.
      float s1 = filter_state1_[0], s2 = filter_state2_[0];
      for (int i = 0; i < size; ++i) {
        float& x = out[i * kTidesChannels];
        s1 += (x - s1) * c[0];
        s2 += (s1 - s2) * c[0];
        x = s2;
      }
      filter_state1_[0] = s1;
      filter_state2_[0] = s2;
    } else {
      SmoothChannels(c, filter_state1_, filter_state2_, out, size);
    }
  }
}

}  // namespace fent

#include "core/fx/cores/CloudsReverb.h"

#include <cstring>

#include "core/dsp/Int16Ring4.h"
#include "core/dsp/SaturateInt16.h"

namespace fent {
namespace {

constexpr int kMask = CloudsReverb::kMemorySize - 1;
constexpr float kScale = 4096.0f;
constexpr float kInverseScale = 1.0f / 4096.0f;

// Delay lines packed into the ring: each base is the previous base plus the
// previous length plus one.
struct Line {
  int base;
  int length;
};
constexpr Line kAp1 = {0, 113};
constexpr Line kAp2 = {114, 162};
constexpr Line kAp3 = {277, 241};
constexpr Line kAp4 = {519, 399};
constexpr Line kLoopAAp1 = {919, 1653};
constexpr Line kLoopAAp2 = {2573, 2038};
constexpr Line kLoopADelay = {4612, 3411};
constexpr Line kLoopBAp1 = {8024, 1913};
constexpr Line kLoopBAp2 = {9938, 1663};
constexpr Line kLoopBDelay = {11602, 4782};
constexpr Line kInputAllpasses[4] = {kAp1, kAp2, kAp3, kAp4};
static_assert(kLoopBDelay.base + kLoopBDelay.length <= CloudsReverb::kMemorySize);
constexpr int kSmearWrite = kAp1.base + 100;
// Every fixed offset a frame reads or writes (heads, tails, the smear write).
constexpr int kFixedOffsets[] = {
    kAp1.base, kSmearWrite, kAp1.base + kAp1.length - 1, kAp2.base, kAp2.base + kAp2.length - 1,
    kAp3.base, kAp3.base + kAp3.length - 1, kAp4.base, kAp4.base + kAp4.length - 1,
    kLoopAAp1.base, kLoopAAp1.base + kLoopAAp1.length - 1, kLoopAAp2.base,
    kLoopAAp2.base + kLoopAAp2.length - 1, kLoopADelay.base,
    kLoopADelay.base + kLoopADelay.length - 1, kLoopBAp1.base,
    kLoopBAp1.base + kLoopBAp1.length - 1, kLoopBAp2.base, kLoopBAp2.base + kLoopBAp2.length - 1,
    kLoopBDelay.base};

class Ring {
 public:
  Ring(int16_t* memory, int32_t ptr) : m_(memory), p_(ptr) {}
  float Tail(const Line& line) const { return At(line.base + line.length - 1); }
  float At(int offset) const { return static_cast<float>(m_[(p_ + offset) & kMask]) * kInverseScale; }
  // Linear interpolation between offset trunc(o) and the next sample; o >= 0.
  float Interpolated(const Line& line, float o) const {
    const int whole = static_cast<int>(o);
    const float frac = o - static_cast<float>(whole);
    const float a = At(line.base + whole);
    const float b = At(line.base + whole + 1);
    return a + (b - a) * frac;
  }
  void Write(int offset, float value) { m_[(p_ + offset) & kMask] = SaturateInt16(value * kScale); }
  void WriteHead(const Line& line, float value) { Write(line.base, value); }

 private:
  int16_t* m_;
  int32_t p_;
};

// Four frames at once (see Int16Ring4), with the lines addressed by name.
class Ring4 : public Int16Ring4<CloudsReverb::kMemorySize, kScale> {
 public:
  using Int16Ring4::Int16Ring4;
  static bool Contiguous(int32_t top, int frames) { return Int16Ring4::Contiguous(top, frames, kFixedOffsets); }
  Float4 Tail(const Line& line) const { return At(line.base + line.length - 1); }
  Float4 Interpolated(const Line& line, Float4 o) const { return Int16Ring4::Interpolated(line.base, o); }
  void WriteHead(const Line& line, Float4 value) { Write(line.base, value); }
};

struct TankSettings {
  float diffusion;
  float input_gain;
  float loop_gain;
  float damp;
  float wet;
};

// The loops' one-pole damping, frame by frame (lane by lane for four).
inline float Damp(float& state, float x, float damp) {
  state += (x - state) * damp;
  return state;
}
inline Float4 Damp(float& state, Float4 x, float damp) {
  for (int j = 0; j < 4; ++j) x[j] = Damp(state, x[j], damp);
  return x;
}

// One frame (float samples on a Ring) or four side by side (Float4 on a Ring4)
// through the tank after the smear: the input allpasses, then the two
// loops. loop_b_end is loop A's modulated read of the end of loop B, taken
// beforehand.
template <typename V, typename R>
void RunTank(R& ring, V& l, V& r, V loop_b_end, const TankSettings& s, float& lp_a,
             float& lp_b) {
  const float d = s.diffusion;
  V acc = (l + r) * s.input_gain;
  for (const Line& ap : kInputAllpasses) {
    const V t = ring.Tail(ap);
    acc += d * t;
    ring.WriteHead(ap, acc);
    acc = t - d * acc;
  }
  const V ap_out = acc;

  // Loop A, fed by the end of loop B through the modulated read.
  acc = Damp(lp_a, ap_out + s.loop_gain * loop_b_end, s.damp);
  V t = ring.Tail(kLoopAAp1);
  acc -= d * t;
  ring.WriteHead(kLoopAAp1, acc);
  acc = t + d * acc;
  t = ring.Tail(kLoopAAp2);
  acc += d * t;
  ring.WriteHead(kLoopAAp2, acc);
  acc = t - d * acc;
  ring.WriteHead(kLoopADelay, acc);
  l += (2.0f * acc - l) * s.wet;

  // Loop B, fed by the end of loop A.
  acc = Damp(lp_b, ap_out + s.loop_gain * ring.Tail(kLoopADelay), s.damp);
  t = ring.Tail(kLoopBAp1);
  acc += d * t;
  ring.WriteHead(kLoopBAp1, acc);
  acc = t - d * acc;
  t = ring.Tail(kLoopBAp2);
  acc -= d * t;
  ring.WriteHead(kLoopBAp2, acc);
  acc = t + d * acc;
  ring.WriteHead(kLoopBDelay, acc);
  r += (2.0f * acc - r) * s.wet;
}

}  // namespace

void CloudsReverb::ResetLfos() {
  lfo[0].Set(0.499998003f, 0.5f, 1.999992013f);
  lfo[1].Set(0.499999255f, 0.5f, 1.999997020f);
}

void CloudsReverb::Init(int16_t* mem) {
  memory = mem;
  write_ptr = 0;
  amount = 0.0f;
  input_gain = 0.0f;
  time = 0.0f;
  diffusion = 0.625f;
  lp = 0.7f;
  ResetLfos();
  Clear();
}

void CloudsReverb::Clear() {
  if (memory) {
    for (int i = 0; i < kMemorySize; ++i) memory[i] = 0;
  }
  lp_state[0] = lp_state[1] = 0.0f;
}

void CloudsReverb::Process(FloatFrame* in_out, size_t size) {
  if (!memory) return;
  const TankSettings settings = {diffusion, input_gain, time, lp, amount};
  float lp_a = lp_state[0];
  float lp_b = lp_state[1];
  int32_t ptr = write_ptr;

  // Loop A's modulated read of the end of loop B, at offset 4730 + 100 lfo.
  auto loop_b_end = [this](const Ring& ring) {
    return ring.Interpolated(kLoopBDelay, 4730.0f + 100.0f * lfo[1].value());
  };
  auto frame = [&](FloatFrame& x) {
    ptr = (ptr - 1) & kMask;
    if ((ptr & 31) == 0) {
      lfo[0].Step();
      lfo[1].Step();
    }
    Ring ring(memory, ptr);
    // Smear the first diffuser with a slowly moving read.
    ring.Write(kSmearWrite, ring.Interpolated(kAp1, 40.0f + 60.0f * lfo[0].value()));
    RunTank(ring, x.l, x.r, loop_b_end(ring), settings, lp_a, lp_b);
  };

  // Groups of four frames run side by side. The lines are all far longer
  // than four frames, so within a group no frame reads what another writes,
  // with two exceptions handled by the order of work: a line's tail is read
  // two frames before the next line's head overwrites that sample (tails
  // are read before heads are written, line by line), and loop A's
  // modulated read of loop B's end may reach the samples the first
  // allpass's head overwrites one or two frames later (those reads come
  // first, with the LFO steps). Groups where a line would wrap round the
  // ring end, and the last frames, run one frame at a time.
  const bool whole_call_contiguous =
      size <= static_cast<size_t>(kMask) && Ring4::Contiguous((ptr - 1) & kMask, static_cast<int>(size));
  size_t n = 0;
  for (; n + 4 <= size; n += 4) {
    Ring4 ring4(memory, (ptr - 1) & kMask);
    if (!whole_call_contiguous && !Ring4::Contiguous((ptr - 1) & kMask, 4)) {
      for (size_t j = 0; j < 4; ++j) frame(in_out[n + j]);
      continue;
    }
    Float4 lfo_smear, lfo_loop;
    for (int j = 0; j < 4; ++j) {
      ptr = (ptr - 1) & kMask;
      if ((ptr & 31) == 0) {
        lfo[0].Step();
        lfo[1].Step();
      }
      lfo_smear[j] = lfo[0].value();
      lfo_loop[j] = lfo[1].value();
    }
    const Float4 loop_end = ring4.Interpolated(kLoopBDelay, 4730.0f + 100.0f * lfo_loop);
    ring4.Write(kSmearWrite, ring4.Interpolated(kAp1, 40.0f + 60.0f * lfo_smear));
    FloatFrame* x = in_out + n;
    Float4 l = {x[0].l, x[1].l, x[2].l, x[3].l};
    Float4 r = {x[0].r, x[1].r, x[2].r, x[3].r};
    RunTank(ring4, l, r, loop_end, settings, lp_a, lp_b);
    for (int j = 0; j < 4; ++j) x[j] = FloatFrame{l[j], r[j]};
  }
  for (; n < size; ++n) frame(in_out[n]);

  write_ptr = ptr;
  lp_state[0] = lp_a;
  lp_state[1] = lp_b;
}

}  // namespace fent

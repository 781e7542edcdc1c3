#include "core/fx/cores/CloudsReverb.h"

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
  const float d = diffusion;
  const float gain = input_gain;
  const float loop_gain = time;
  const float damp = lp;
  const float wet = amount;
  float lp_a = lp_state[0];
  float lp_b = lp_state[1];
  int32_t ptr = write_ptr;

  for (size_t n = 0; n < size; ++n) {
    ptr = (ptr - 1) & kMask;
    if ((ptr & 31) == 0) {
      lfo[0].Step();
      lfo[1].Step();
    }
    Ring ring(memory, ptr);

    // Smear the first diffuser with a slowly moving read.
    const float smear = ring.Interpolated(kAp1, 40.0f + 60.0f * lfo[0].value());
    ring.Write(kAp1.base + 100, smear);

    float acc = (in_out[n].l + in_out[n].r) * gain;
    for (const Line& ap : kInputAllpasses) {
      const float t = ring.Tail(ap);
      acc += d * t;
      ring.WriteHead(ap, acc);
      acc = t - d * acc;
    }
    const float ap_out = acc;

    // Loop A, fed by the end of loop B through a modulated read.
    acc = ap_out + loop_gain * ring.Interpolated(kLoopBDelay, 4730.0f + 100.0f * lfo[1].value());
    lp_a += (acc - lp_a) * damp;
    acc = lp_a;
    float t = ring.Tail(kLoopAAp1);
    acc -= d * t;
    ring.WriteHead(kLoopAAp1, acc);
    acc = t + d * acc;
    t = ring.Tail(kLoopAAp2);
    acc += d * t;
    ring.WriteHead(kLoopAAp2, acc);
    acc = t - d * acc;
    ring.WriteHead(kLoopADelay, acc);
    in_out[n].l += (2.0f * acc - in_out[n].l) * wet;

    // Loop B, fed by the end of loop A.
    acc = ap_out + loop_gain * ring.Tail(kLoopADelay);
    lp_b += (acc - lp_b) * damp;
    acc = lp_b;
    t = ring.Tail(kLoopBAp1);
    acc += d * t;
    ring.WriteHead(kLoopBAp1, acc);
    acc = t - d * acc;
    t = ring.Tail(kLoopBAp2);
    acc -= d * t;
    ring.WriteHead(kLoopBAp2, acc);
    acc = t + d * acc;
    ring.WriteHead(kLoopBDelay, acc);
    in_out[n].r += (2.0f * acc - in_out[n].r) * wet;
  }

  write_ptr = ptr;
  lp_state[0] = lp_a;
  lp_state[1] = lp_b;
}

}  // namespace fent

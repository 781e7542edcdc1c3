#include "modules/rings/RingsReverb.h"

#include "core/dsp/Int16Ring4.h"

namespace fent::rings {

void RingsReverb::Init(int16_t* memory) {
  memory_ = memory;
  write_ = 0;
  lfo1_ = Lfo{0.49999911f, 0.5f, 1.9999964f};
  lfo2_ = Lfo{0.49999967f, 0.5f, 1.9999987f};
  amount = 0.0f;
  input_gain = 0.0f;
  time = 0.0f;
  diffusion = 0.625f;
  low_pass = 0.7f;
  lp1_ = lp2_ = 0.0f;
}

namespace {

using namespace reverb_layout;
typedef Int16Ring4<RingsReverb::kSize, 32768.0f> Ring4;

constexpr int kSmearWrite = 100;
// Every fixed position a frame of the space reverb reads or writes.
constexpr int kSpaceFixedOffsets[] = {
    kSmearWrite,
    kDiffuserBase[0], kDiffuserBase[0] + kDiffuserLength[0] - 1,
    kDiffuserBase[1], kDiffuserBase[1] + kDiffuserLength[1] - 1,
    kDiffuserBase[2], kDiffuserBase[2] + kDiffuserLength[2] - 1,
    kDiffuserBase[3], kDiffuserBase[3] + kDiffuserLength[3] - 1,
    kTank1ApA, kTank1ApA + kTank1ApALength - 1, kTank1ApB, kTank1ApB + kTank1ApBLength - 1,
    kTank1Delay, kTank1Delay + 4500,
    kTank2ApA, kTank2ApA + kTank2ApALength - 1, kTank2ApB, kTank2ApB + kTank2ApBLength - 1,
    kTank2Delay};

}  // namespace

// Within a group of four frames no frame reads what another one writes: the
// lines are far longer than four samples, the smear reads 10-90 samples into
// the first diffuser (checked per group) and writes at 100, and where a
// line's tail sits two samples below the next line's head, the tail is read
// before that head is written, as the frames one after another do.
bool RingsReverb::RunSpaceFour(float* left, float* right) {
  int32_t ptr = write_;
  Lfo lfo1 = lfo1_, lfo2 = lfo2_;
  Float4 wobble, sweep;
  for (int j = 0; j < 4; ++j) {
    ptr = (ptr - 1) & kMask;
    if ((ptr & 31) == 0) {
      lfo1.Step();
      lfo2.Step();
    }
    wobble[j] = lfo1.previous;
    sweep[j] = lfo2.previous;
  }
  const int32_t top = (write_ - 1) & kMask;
  if (!Ring4::Contiguous(top, 4, kSpaceFixedOffsets)) return false;
  const Float4 smear = 50.0f + 80.0f * wobble;
  const Int4 smear_whole = __builtin_convertvector(smear, Int4);
  for (int j = 0; j < 4; ++j) {
    if (smear_whole[j] < 4 || smear_whole[j] > 95) return false;
  }
  write_ = ptr;
  lfo1_ = lfo1;
  lfo2_ = lfo2;
  Ring4 ring(memory_, top);

  const Float4 smear_frac = smear - __builtin_convertvector(smear_whole, Float4);
  for (int j = 0; j < 4; ++j) {
    const int32_t w = top - j;
    const float a = memory_[(w + smear_whole[j]) & kMask];
    const float b = memory_[(w + smear_whole[j] + 1) & kMask];
    memory_[(w + kSmearWrite) & kMask] = static_cast<int16_t>(a + (b - a) * smear_frac[j]);
  }

  const float k = diffusion;
  const float feedback = time;
  const float lp = low_pass;
  const float wet = amount;
  Float4 l = {left[0], left[1], left[2], left[3]};
  Float4 r = {right[0], right[1], right[2], right[3]};
  Float4 x = (l + r) * input_gain;
  for (int d = 0; d < 4; ++d) {
    const Float4 t = ring.At(kDiffuserBase[d] + kDiffuserLength[d] - 1);
    const Float4 head = x + k * t;
    ring.Write(kDiffuserBase[d], head);
    x = t - k * head;
  }
  // Tank 1.
  {
    const Float4 tap = ring.Interpolated(kTank2Delay, 6261.0f + 100.0f * sweep);
    Float4 damped;
    for (int j = 0; j < 4; ++j) {
      lp1_ += lp * (x[j] + feedback * tap[j] - lp1_);
      damped[j] = lp1_;
    }
    Float4 t = ring.At(kTank1ApA + kTank1ApALength - 1);
    Float4 head = damped - k * t;
    ring.Write(kTank1ApA, head);
    Float4 y = t + k * head;
    t = ring.At(kTank1ApB + kTank1ApBLength - 1);
    head = y + k * t;
    ring.Write(kTank1ApB, head);
    y = t - k * head;
    ring.Write(kTank1Delay, y);
    l += wet * (2.0f * y - l);
  }
  // Tank 2.
  {
    const Float4 tap = ring.At(kTank1Delay + 4500);
    Float4 damped;
    for (int j = 0; j < 4; ++j) {
      lp2_ += lp * (x[j] + feedback * tap[j] - lp2_);
      damped[j] = lp2_;
    }
    Float4 t = ring.At(kTank2ApA + kTank2ApALength - 1);
    Float4 head = damped + k * t;
    ring.Write(kTank2ApA, head);
    Float4 y = t - k * head;
    t = ring.At(kTank2ApB + kTank2ApBLength - 1);
    head = y - k * t;
    ring.Write(kTank2ApB, head);
    y = t + k * head;
    ring.Write(kTank2Delay, y);
    r += wet * (2.0f * y - r);
  }
  for (int j = 0; j < 4; ++j) {
    left[j] = l[j];
    right[j] = r[j];
  }
  return true;
}

}  // namespace fent::rings

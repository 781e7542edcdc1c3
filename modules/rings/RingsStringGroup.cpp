// Sympathetic strings: several strings on one input. At the full clock and
// without dispersion every string does the same arithmetic per sample, so up
// to four run side by side in vector lanes; the line reads and writes stay
// per string. Each lane performs exactly the operations of the one-string
// loop in the same order, and the lanes are added into the outputs in string
// order, so the result is bit for bit that of playing them one after another.
#include <cstdint>

#include "core/dsp/Float4.h"
#include "modules/rings/RingsString.h"

namespace fent::rings {
namespace {

constexpr int kLanes = 4;

}  // namespace

void RingsString::ProcessGroup(RingsString* const* strings, int count, const float* input, float* out,
                               float* aux, int size) {
  int done = 0;
  while (done < count) {
    // A run of strings that can share lanes, at most four.
    int run = 0;
    while (done + run < count && run < kLanes) {
      const RingsString& s = *strings[done + run];
      if (s.dispersive_ || PitchClock(s.frequency).clock != 1.0f) break;
      ++run;
    }
    if (run >= 2 && size > 0) {
      RunFourSideBySide(strings + done, run, input, out, aux, size);
      done += run;
    } else {
      strings[done]->Process(input, out, aux, size);
      ++done;
    }
  }
}

void RingsString::RunFourSideBySide(RingsString* const* strings, int count, const float* input, float* out,
                                    float* aux, int size) {
  Float4 delay, compensation, pickup, gain_ramp, beta_ramp, y1, y2;
  Float4 out_previous, out_current, aux_previous, aux_current;
  Float4 gain_step, beta_step, pickup_step, comp_step, delay_step;
  Float4 g, gr, h, s1, s2;
  RingsSvf loops[kLanes];
  float* line[kLanes];
  int32_t write[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    // Unused lanes repeat the first string's arithmetic and are never stored.
    RingsString& s = *strings[l < count ? l : 0];
    BlockRamp ramp;
    s.PrepareBlock(size, ramp);
    delay[l] = s.delay_;
    compensation[l] = s.compensation_;
    pickup[l] = s.pickup_;
    gain_ramp[l] = s.damping_gain_ramp_;
    beta_ramp[l] = s.brightness_ramp_;
    y1[l] = s.y1_;
    y2[l] = s.y2_;
    out_previous[l] = s.out_previous_;
    out_current[l] = s.out_current_;
    aux_previous[l] = s.aux_previous_;
    aux_current[l] = s.aux_current_;
    gain_step[l] = ramp.gain_step;
    beta_step[l] = ramp.beta_step;
    pickup_step[l] = ramp.pickup_step;
    comp_step[l] = ramp.comp_step;
    delay_step[l] = ramp.delay_step;
    loops[l] = ramp.loop;
    g[l] = ramp.loop.g;
    gr[l] = ramp.loop.g + ramp.loop.r;
    h[l] = ramp.loop.h;
    s1[l] = ramp.loop.s1;
    s2[l] = ramp.loop.s2;
    line[l] = s.line_;
    write[l] = s.write_;
  }
  constexpr int kMask = kLineSize - 1;
  const Float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const Float4 zero = {};
  const Float4 longest = one * static_cast<float>(kLineSize - 4);
  const Float4 half = one * 0.5f;
  const Float4 quarter = one * 0.25f;
  // At the full clock the phase is 1 at every output.
  const Float4 phase = one;

  for (int n = 0; n < size; ++n) {
    delay += delay_step;
    compensation += comp_step;
    Float4 m = delay * compensation - one;
    m = m >= one ? m : one;  // NaN reads as the lower bound
    m = m > longest ? longest : m;
    const Int4 whole = __builtin_convertvector(m, Int4);
    const Float4 t = m - __builtin_convertvector(whole, Float4);
    // Each lane's four neighbours, one row per lane, then turned into one
    // vector per neighbour. A row that wraps round the loop is read singly.
    Float4 row[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      const int i = (write[l] + whole[l] - 1) & kMask;
      const float* ln = line[l];
      if (i <= kLineSize - 4) {
        row[l] = Load4(ln + i);
      } else {
        float wrapped[4];
        for (int k = 0; k < 4; ++k) wrapped[k] = ln[(i + k) & kMask];
        row[l] = Load4(wrapped);
      }
    }
    Float4 xm1 = row[0], x0 = row[1], x1 = row[2], x2 = row[3];
    Transpose4(xm1, x0, x1, x2);
    const Float4 c = (x1 - xm1) * half;
    const Float4 v = x0 - x1;
    const Float4 w = c + v;
    const Float4 a = w + v + (x2 - x0) * half;
    const Float4 b = w + a;
    const Float4 s = ((a * t - b) * t + c) * t + x0;

    const Float4 y = s + input[n];
    const Float4 filtered = (half + half * beta_ramp) * y1 + (quarter - quarter * beta_ramp) * (y + y2);
    y2 = y1;
    y1 = y;
    const Float4 x = filtered * gain_ramp;
    const Float4 hp = h * (x - gr * s1 - s2);
    const Float4 ga = g * hp;
    const Float4 bp = ga + s1;
    const Float4 gb = g * bp;
    const Float4 lp = gb + s2;
    s1 = bp + ga;
    s2 = lp + gb;
    beta_ramp += beta_step;
    gain_ramp += gain_step;

    pickup += pickup_step;
    Float4 p = delay * pickup;
    p = p > zero ? p : zero;
    const Int4 pi = __builtin_convertvector(p, Int4);
    const Float4 pf = p - __builtin_convertvector(pi, Float4);
    Float4 t0, t1;
    for (int l = 0; l < kLanes; ++l) {
      float* ln = line[l];
      const bool real = l < count;
      if (real) ln[write[l]] = lp[l];
      const int32_t wr = real ? (write[l] - 1) & kMask : write[l];
      write[l] = wr;
      // An unused lane reads as if it had written: its values are discarded.
      t0[l] = ln[(wr + pi[l]) & kMask];
      t1[l] = ln[(wr + pi[l] + 1) & kMask];
    }
    out_previous = out_current;
    out_current = lp;
    aux_previous = aux_current;
    aux_current = t0 + (t1 - t0) * pf;
    const Float4 o = out_previous + (out_current - out_previous) * phase;
    const Float4 q = aux_previous + (aux_current - aux_previous) * phase;
    float sum_out = out[n], sum_aux = aux[n];
    for (int l = 0; l < count; ++l) {
      sum_out += o[l];
      sum_aux += q[l];
    }
    out[n] = sum_out;
    aux[n] = sum_aux;
  }

  for (int l = 0; l < count; ++l) {
    RingsString& s = *strings[l];
    s.delay_ = delay[l];
    s.compensation_ = compensation[l];
    s.pickup_ = pickup[l];
    s.damping_gain_ramp_ = gain_ramp[l];
    s.brightness_ramp_ = beta_ramp[l];
    s.y1_ = y1[l];
    s.y2_ = y2[l];
    s.out_previous_ = out_previous[l];
    s.out_current_ = out_current[l];
    s.aux_previous_ = aux_previous[l];
    s.aux_current_ = aux_current[l];
    s.loop_filter_ = loops[l];
    s.loop_filter_.s1 = s1[l];
    s.loop_filter_.s2 = s2[l];
    s.write_ = write[l];
  }
}

}  // namespace fent::rings

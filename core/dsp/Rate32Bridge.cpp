#include "core/dsp/Rate32Bridge.h"

#include "core/dsp/Float4.h"

namespace fent {
namespace {

// A converter's run over one block, four lanes wide: two bridges' left and
// right. Each lane sums its taps in the converters' own order, so every lane
// rounds exactly as the scalar converter does. Its inputs sit in one
// straight line: the 16 it already held (oldest first), then the block's own,
// so a read needs no ring arithmetic: the read after pushing x[k] is
// sum over t of coef[t] * x[k - t], taps in the converter's own order.
template <int Phases, int Inputs>
struct QuadFir {
  static constexpr int kTaps = PolyphaseStereoFir<Phases>::kTaps;
  Float4 coef[Phases][kTaps];
  Float4 x[kTaps + Inputs];
  int newest = kTaps - 1;  // index of the last input pushed

  QuadFir(const PolyphaseStereoFir<Phases>& a, const PolyphaseStereoFir<Phases>* b) {
    for (int p = 0; p < Phases; ++p) {
      for (int t = 0; t < kTaps; ++t) {
        const float c = a.coef(p, t);
        coef[p][t] = Float4{c, c, c, c};
      }
    }
    float al[kTaps], ar[kTaps], bl[kTaps] = {}, br[kTaps] = {};
    a.SaveHistory(al, ar);
    if (b) b->SaveHistory(bl, br);
    for (int t = 0; t < kTaps; ++t) x[kTaps - 1 - t] = Float4{al[t], ar[t], bl[t], br[t]};
  }

  // The block's inputs, lane by lane (a null lane is silence).
  void SetInputs(const float* const lanes[4]) {
    const float* l0 = lanes[0];
    const float* l1 = lanes[1];
    if (lanes[2] && lanes[3]) {
      const float* l2 = lanes[2];
      const float* l3 = lanes[3];
      for (int n = 0; n < Inputs; ++n) x[kTaps + n] = Float4{l0[n], l1[n], l2[n], l3[n]};
    } else {
      for (int n = 0; n < Inputs; ++n) x[kTaps + n] = Float4{l0[n], l1[n], 0.0f, 0.0f};
    }
  }

  void Push() { ++newest; }

  Float4 Read(int phase) const {
    const Float4* c = coef[phase];
    const Float4* h = x + newest;
    Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int t = 0; t < kTaps; ++t) acc += c[t] * h[-t];
    return acc;
  }

  // Hands the 16 newest inputs back; the phase is where it started (0).
  void Restore(PolyphaseStereoFir<Phases>& a, PolyphaseStereoFir<Phases>* b) const {
    float al[kTaps], ar[kTaps], bl[kTaps], br[kTaps];
    for (int t = 0; t < kTaps; ++t) {
      const Float4 v = x[newest - t];
      al[t] = v[0];
      ar[t] = v[1];
      bl[t] = v[2];
      br[t] = v[3];
    }
    a.LoadHistory(al, ar);
    if (b) b->LoadHistory(bl, br);
  }
};

// Quads back into up to four lane arrays (null lanes are skipped).
void Scatter(const Float4* y, int count, float* const lanes[4]) {
  for (int lane = 0; lane < 4; ++lane) {
    float* out = lanes[lane];
    if (!out) continue;
    for (int n = 0; n < count; ++n) out[n] = y[n][lane];
  }
}

}  // namespace

void Rate32Bridge::Init() {
  down_.Init();
  up_.Init();
  for (int i = 0; i < kFifoSize; ++i) fifo_left_[i] = fifo_right_[i] = 0.0f;
  for (int i = 0; i < kChunk; ++i) chunk_left_[i] = chunk_right_[i] = 0.0f;
  fifo_write_ = 0;
  fifo_read_ = 0;
  chunk_pos_ = 0;
  chunk_len_ = 0;
}

void Rate32Bridge::DownToFifo(const float* in_left, const float* in_right, int frames) {
  float left[2 * kMaxPiece / 3];
  float right[2 * kMaxPiece / 3];
  const int n = down_.Process(in_left, in_right, frames, left, right);
  for (int k = 0; k < n; ++k) {
    fifo_left_[fifo_write_] = left[k];
    fifo_right_[fifo_write_] = right[k];
    fifo_write_ = (fifo_write_ + 1) % kFifoSize;
  }
}

void Rate32Bridge::TakeFromFifo(float* left, float* right) {
  const int available = FifoAvailable();
  const int take = available < kChunk ? available : kChunk;
  for (int k = 0; k < take; ++k) {
    left[k] = fifo_left_[fifo_read_];
    right[k] = fifo_right_[fifo_read_];
    fifo_read_ = (fifo_read_ + 1) % kFifoSize;
  }
  for (int k = take; k < kChunk; ++k) left[k] = right[k] = 0.0f;
}


void Rate32Bridge::DownBlock(Rate32Bridge& a, Rate32Bridge* b, const float* const in[kLanes],
                             Lanes& low) {
  QuadFir<2, kBlock> fir(a.down_, b ? &b->down_ : nullptr);
  const float* const lanes[kLanes] = {in[0], in[1], b ? in[2] : nullptr, b ? in[3] : nullptr};
  fir.SetInputs(lanes);
  // From phase 0 the decimator alternates: read at phase 0 then take one
  // input, read at phase 1 then take two.
  Float4 y[kBlock32];
  for (int m = 0; m < kBlock32; m += 2) {
    y[m] = fir.Read(0);
    fir.Push();
    y[m + 1] = fir.Read(1);
    fir.Push();
    fir.Push();
  }
  fir.Restore(a.down_, b ? &b->down_ : nullptr);
  float* const outs[kLanes] = {low[0], low[1], low[2], low[3]};
  Scatter(y, kBlock32, outs);
}

void Rate32Bridge::UpBlock(Rate32Bridge& a, Rate32Bridge* b, const Lanes& low,
                           float* const out[kLanes]) {
  QuadFir<3, kBlock32> fir(a.up_, b ? &b->up_ : nullptr);
  const float* const lanes[kLanes] = {low[0], low[1], low[2], low[3]};
  fir.SetInputs(lanes);
  // From phase 0 the interpolator cycles through phases 0, 2, 1, taking one
  // input after each of the last two reads.
  Float4 y[kBlock];
  for (int f = 0; f < kBlock; f += 3) {
    y[f] = fir.Read(0);
    y[f + 1] = fir.Read(2);
    fir.Push();
    y[f + 2] = fir.Read(1);
    fir.Push();
  }
  fir.Restore(a.up_, b ? &b->up_ : nullptr);
  float* const outs[kLanes] = {out[0], out[1], b ? out[2] : nullptr, b ? out[3] : nullptr};
  Scatter(y, kBlock, outs);

  // Leave each bridge as the chunk road would: its last chunk used up.
  Rate32Bridge* bridges[2] = {&a, b};
  for (int i = 0; i < 2; ++i) {
    Rate32Bridge* r = bridges[i];
    if (!r) continue;
    for (int k = 0; k < kChunk; ++k) {
      r->chunk_left_[k] = low[2 * i][kBlock32 - kChunk + k];
      r->chunk_right_[k] = low[2 * i + 1][kBlock32 - kChunk + k];
    }
    r->chunk_pos_ = r->chunk_len_ = kChunk;
  }
}

}  // namespace fent

#include "core/dsp/Rate32Bridge.h"

namespace fent {
namespace {

// Four floats side by side (one SSE or NEON register): two bridges' left and
// right. Each lane sums its taps in the converters' own order, so every lane
// rounds exactly as the scalar converter does.
typedef float Quad __attribute__((vector_size(16)));

template <int Phases>
struct QuadFir {
  static constexpr int kTaps = PolyphaseStereoFir<Phases>::kTaps;
  Quad coef[Phases][kTaps];
  Quad history[2 * kTaps];
  int write = 0;

  QuadFir(const PolyphaseStereoFir<Phases>& a, const PolyphaseStereoFir<Phases>* b) {
    for (int p = 0; p < Phases; ++p) {
      for (int t = 0; t < kTaps; ++t) {
        const float c = a.coef(p, t);
        coef[p][t] = Quad{c, c, c, c};
      }
    }
    float al[kTaps], ar[kTaps], bl[kTaps] = {}, br[kTaps] = {};
    a.SaveHistory(al, ar);
    if (b) b->SaveHistory(bl, br);
    for (int t = 0; t < kTaps; ++t) history[t] = history[t + kTaps] = Quad{al[t], ar[t], bl[t], br[t]};
  }

  void Push(Quad x) {
    write = write == 0 ? kTaps - 1 : write - 1;
    history[write] = history[write + kTaps] = x;
  }

  Quad Read(int phase) const {
    const Quad* c = coef[phase];
    const Quad* h = history + write;
    Quad acc = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int t = 0; t < kTaps; ++t) acc += c[t] * h[t];
    return acc;
  }

  // Hands the histories back; the phase is where it started (0).
  void Restore(PolyphaseStereoFir<Phases>& a, PolyphaseStereoFir<Phases>* b) const {
    float al[kTaps], ar[kTaps], bl[kTaps], br[kTaps];
    for (int t = 0; t < kTaps; ++t) {
      const Quad x = history[write + t];
      al[t] = x[0];
      ar[t] = x[1];
      bl[t] = x[2];
      br[t] = x[3];
    }
    a.LoadHistory(al, ar);
    if (b) b->LoadHistory(bl, br);
  }
};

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
  QuadFir<2> fir(a.down_, b ? &b->down_ : nullptr);
  const float* const il = in[0];
  const float* const ir = in[1];
  const float* const jl = b ? in[2] : nullptr;
  const float* const jr = b ? in[3] : nullptr;
  auto input = [&](int n) {
    return Quad{il[n], ir[n], jl ? jl[n] : 0.0f, jr ? jr[n] : 0.0f};
  };
  // From phase 0 the decimator alternates: read at phase 0 then take one
  // input, read at phase 1 then take two.
  int next = 0;
  for (int m = 0; m < kBlock32; m += 2) {
    const Quad y0 = fir.Read(0);
    fir.Push(input(next++));
    const Quad y1 = fir.Read(1);
    fir.Push(input(next++));
    fir.Push(input(next++));
    for (int lane = 0; lane < kLanes; ++lane) {
      low[lane][m] = y0[lane];
      low[lane][m + 1] = y1[lane];
    }
  }
  fir.Restore(a.down_, b ? &b->down_ : nullptr);
}

void Rate32Bridge::UpBlock(Rate32Bridge& a, Rate32Bridge* b, const Lanes& low,
                           float* const out[kLanes]) {
  QuadFir<3> fir(a.up_, b ? &b->up_ : nullptr);
  auto input = [&low](int n) { return Quad{low[0][n], low[1][n], low[2][n], low[3][n]}; };
  float* const ol = out[0];
  float* const orr = out[1];
  float* const pl = b ? out[2] : nullptr;
  float* const pr = b ? out[3] : nullptr;
  auto output = [&](int f, Quad y) {
    ol[f] = y[0];
    orr[f] = y[1];
    if (pl) {
      pl[f] = y[2];
      pr[f] = y[3];
    }
  };
  // From phase 0 the interpolator cycles through phases 0, 2, 1, taking one
  // input after each of the last two reads.
  int next = 0;
  for (int f = 0; f < kBlock; f += 3) {
    output(f, fir.Read(0));
    output(f + 1, fir.Read(2));
    fir.Push(input(next++));
    output(f + 2, fir.Read(1));
    fir.Push(input(next++));
  }
  fir.Restore(a.up_, b ? &b->up_ : nullptr);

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

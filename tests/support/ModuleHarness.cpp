/*
 * Renders a module or a bare callback into a stereo Recording block by block, then measures
 * single-channel spans of it. Each render runs on a newly started thread that is joined before the
 * call returns. PlayModule builds the knob array from DefaultKnobs and applies the overrides. For
 * each block it runs automation, then note events, then Render into that block's slice of the
 * recording. The measures cover level, peak, first sound and block-edge jumps, plus pitch and
 * brightness, which share MagnitudeSpectrum and its FFT. Listen bundles the measures, and
 * Identical compares two recordings bitwise.
 */
#include "tests/support/ModuleHarness.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>

namespace fent::harness {
namespace {

// In-place radix-2 FFT; size is a power of two.
void Fft(std::vector<std::complex<double>>& a) {
  // Bit-reversal permutation: j holds the bit-reversed index of i, and the inner loop adds one to
  // it in reversed order by clearing carries from the top bit down; swapping only when i < j swaps
  // each pair once.
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Butterfly stages of doubling length; the negative angle makes this the forward transform, and
  // w advances by multiplying by step instead of calling cos and sin for every k.
  for (size_t length = 2; length <= n; length <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + length / 2] * w;
        a[i + k] = u + v;
        a[i + k + length / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Joining before returning keeps the references that the callers' lambdas capture valid for the
// whole run, and the work starts on a thread whose per-thread state is new.
void RunOnFreshThread(const std::function<void()>& work) {
  std::thread thread(work);
  thread.join();
}

}  // namespace

Recording RenderBlocks(const RenderCallback& render, int blocks, int block_frames) {
  Recording r;
  // Non-positive counts give an empty recording and the callback is never called.
  if (blocks <= 0 || block_frames <= 0) return r;
  // The product is taken in size_t, so for example 400 blocks of 24 give 9600 frames; the zero
  // fill leaves silence wherever a callback writes nothing.
  const size_t total = static_cast<size_t>(blocks) * static_cast<size_t>(block_frames);
  r.left.assign(total, 0.0f);
  r.right.assign(total, 0.0f);
  RunOnFreshThread([&] {
    for (int b = 0; b < blocks; ++b) {
      const size_t at = static_cast<size_t>(b) * static_cast<size_t>(block_frames);
      // Block b owns frames [b * block_frames, (b + 1) * block_frames) of each channel.
      render(b, r.left.data() + at, r.right.data() + at, block_frames);
    }
  });
  return r;
}

std::vector<float> DefaultKnobs(Engine& engine) {
  std::vector<float> knobs;
  const int count = engine.ParamCount();
  const ParamDesc* params = engine.Params();
  // A null table skips the module's own knobs even when count is positive, so the common knobs
  // then start at index 0.
  for (int i = 0; i < count && params != nullptr; ++i) knobs.push_back(params[i].default_value);
  const ParamDesc* common = CommonVoiceParams();
  for (int i = 0; i < kCommonVoiceParamCount; ++i) knobs.push_back(common[i].default_value);
  // Pads with zeros up to kVoiceParamSlots so Render always gets at least that many values; a
  // longer array is kept whole.
  knobs.resize(std::max<size_t>(knobs.size(), kVoiceParamSlots), 0.0f);
  return knobs;
}

Recording PlayModule(const std::function<Engine*()>& make, const ModulePlay& play) {
  Recording r;
  if (play.blocks <= 0 || play.block_frames <= 0) return r;
  const size_t total = static_cast<size_t>(play.blocks) * static_cast<size_t>(play.block_frames);
  r.left.assign(total, 0.0f);
  r.right.assign(total, 0.0f);
  RunOnFreshThread([&] {
    // The engine is created, used and deleted on the worker thread; a null engine leaves the
    // recording silent.
    std::unique_ptr<Engine> engine(make());
    if (!engine) return;
    engine->Init();
    std::vector<float> knobs = DefaultKnobs(*engine);
    for (const auto& [index, value] : play.knobs) {
      // Out-of-range indices are dropped without notice, and a later override of the same index
      // wins.
      if (index >= 0 && static_cast<size_t>(index) < knobs.size()) knobs[index] = value;
    }
    float pitch = play.pitch;
    for (int b = 0; b < play.blocks; ++b) {
      // Automation runs before the note events, so a change made for block b already shapes that
      // block's render, the note-on block included.
      if (play.automation) play.automation(b, knobs, pitch);
      // The default of -1 never matches because b starts at 0; when both blocks are equal, NoteOn
      // and then NoteOff reach the engine before that block renders.
      if (b == play.note_on_block) engine->NoteOn(play.note, play.velocity);
      if (b == play.note_off_block) engine->NoteOff();
      const size_t at = static_cast<size_t>(b) * static_cast<size_t>(play.block_frames);
      engine->Render(knobs.data(), r.left.data() + at, r.right.data() + at, play.block_frames,
                     pitch);
    }
  });
  return r;
}

bool AllFinite(std::span<const float> x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

float Rms(std::span<const float> x) {
  if (x.empty()) return 0.0f;
  double sum = 0.0;
  // Squares are summed in double so that long takes keep their precision.
  for (float v : x) sum += static_cast<double>(v) * v;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size())));
}

float Peak(std::span<const float> x) {
  float peak = 0.0f;
  // A NaN sample never raises the peak, because std::max keeps the first argument when the
  // comparison is false.
  for (float v : x) peak = std::max(peak, std::fabs(v));
  return peak;
}

int FirstSoundFrame(std::span<const float> x, float threshold) {
  for (size_t i = 0; i < x.size(); ++i) {
    // The negated comparison makes a NaN sample count as sound.
    if (!(std::fabs(x[i]) <= threshold)) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Magnitude spectrum (bins 0..n/2-1) of the last power-of-two stretch of x
// (at most 65536 samples), mean removed, Hann window. Empty when x is short.
std::vector<double> MagnitudeSpectrum(std::span<const float> x) {
  // Largest power of two that fits, capped at 65536: 10000 samples give n = 8192; fewer than 64
  // samples leave n below 64 and give an empty spectrum.
  size_t n = 1;
  while (n * 2 <= x.size() && n * 2 <= 65536) n *= 2;
  if (n < 64) return {};
  // The last n samples are used, so the window sits in the settled part of the take.
  const std::span<const float> tail = x.subspan(x.size() - n);
  std::vector<std::complex<double>> a(n);
  double mean = 0.0;
  for (float v : tail) mean += v;
  mean /= static_cast<double>(n);
  // The mean is removed before the Hann window so that a DC offset does not spill into the lowest
  // bins.
  for (size_t i = 0; i < n; ++i) {
    const double window =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
    a[i] = (static_cast<double>(tail[i]) - mean) * window;
  }
  Fft(a);
  std::vector<double> magnitude(n / 2);
  // Only the lower half is kept; for real input the upper half mirrors it.
  for (size_t k = 0; k < n / 2; ++k) magnitude[k] = std::abs(a[k]);
  return magnitude;
}

}  // namespace

double PitchHz(std::span<const float> x, double rate, double min_hz, double min_strength) {
  const std::vector<double> magnitude = MagnitudeSpectrum(x);
  const size_t bins = magnitude.size();
  if (bins == 0) return 0.0;
  // n recovers the FFT size, and bin k lies at k * rate / n Hz; for n = 16384 at 48000 Hz the bins
  // are about 2.93 Hz apart.
  const double n = 2.0 * static_cast<double>(bins);
  // This is the first bin at or above min_hz, never below 1 so that k - 1 is valid; 20 Hz at n =
  // 16384 and 48000 Hz gives ceil(6.83) = 7.
  const size_t first = std::max<size_t>(1, static_cast<size_t>(std::ceil(min_hz * n / rate)));
  if (first + 2 >= bins) return 0.0;
  double strongest = 0.0;
  for (size_t k = first; k < bins; ++k) strongest = std::max(strongest, magnitude[k]);
  if (strongest <= 0.0) return 0.0;

  // Scans upward and returns the first local maximum that reaches min_strength of the strongest
  // bin: the lowest qualifying peak, not the loudest one; on a plateau the lowest bin wins because
  // equal neighbours pass.
  for (size_t k = first; k + 1 < bins; ++k) {
    const double m = magnitude[k];
    if (m < min_strength * strongest || m < magnitude[k - 1] || m < magnitude[k + 1]) continue;
    // Gaussian interpolation between the three bins around the peak.
    const double l = std::log(std::max(magnitude[k - 1], 1e-30));
    const double c = std::log(std::max(m, 1e-30));
    const double r = std::log(std::max(magnitude[k + 1], 1e-30));
    const double denominator = l - 2.0 * c + r;
    // Vertex of the parabola through the three log magnitudes, in bins; for a true local maximum
    // it lies within half a bin of k.
    const double offset = denominator != 0.0 ? 0.5 * (l - r) / denominator : 0.0;
    return (static_cast<double>(k) + offset) * rate / n;
  }
  return 0.0;
}

double SpectralCentroidHz(std::span<const float> x, double rate) {
  const std::vector<double> magnitude = MagnitudeSpectrum(x);
  double sum = 0.0, weighted = 0.0;
  // Starts at bin 1 to leave out DC; an empty spectrum leaves sum at 0 and gives 0.
  for (size_t k = 1; k < magnitude.size(); ++k) {
    sum += magnitude[k];
    weighted += magnitude[k] * static_cast<double>(k);
  }
  if (sum <= 0.0) return 0.0;
  // The weighted mean bin times rate / n, where n is twice the number of bins.
  return weighted / sum * rate / (2.0 * static_cast<double>(magnitude.size()));
}

double NoteHz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

double Cents(double hz, double reference_hz) {
  // The 1e9 sentinel makes a missing pitch fail any cent tolerance.
  if (hz <= 0.0 || reference_hz <= 0.0) return 1e9;
  return 1200.0 * std::log2(hz / reference_hz);
}

float LargestStep(std::span<const float> x, size_t from, size_t to) {
  float step = 0.0f;
  // Starting at max(from, 1) keeps x[i - 1] valid; to is clamped to the size, and from >= to gives
  // 0.
  for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i) {
    step = std::max(step, std::fabs(x[i] - x[i - 1]));
  }
  return step;
}

EdgeJumps MeasureBlockEdges(std::span<const float> x, int block_frames) {
  EdgeJumps j;
  // With block_frames of 1 or less, every jump would count as an edge, so zeros come back.
  if (block_frames <= 1 || x.size() < 2) return j;
  double edge_sum = 0.0, inside_sum = 0.0;
  size_t edges = 0, inside = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    const float jump = std::fabs(x[i] - x[i - 1]);
    // The jump into sample i crosses an edge when i is a multiple of block_frames: with 24, the
    // jumps into 24, 48 and so on.
    if (i % static_cast<size_t>(block_frames) == 0) {
      j.edge_max = std::max(j.edge_max, jump);
      edge_sum += jump;
      ++edges;
    } else {
      j.inside_max = std::max(j.inside_max, jump);
      inside_sum += jump;
      ++inside;
    }
  }
  if (edges > 0) j.edge_mean = static_cast<float>(edge_sum / static_cast<double>(edges));
  if (inside > 0) j.inside_mean = static_cast<float>(inside_sum / static_cast<double>(inside));
  return j;
}

bool NoEdgeClicks(const EdgeJumps& jumps, float ratio) {
  // The floor lets silence through, where both the edge and inside figures are 0.
  constexpr float kFloor = 1e-6f;
  return jumps.edge_max <= ratio * jumps.inside_max + kFloor &&
         jumps.edge_mean <= ratio * jumps.inside_mean + kFloor;
}

Listening Listen(std::span<const float> x, int block_frames) {
  Listening l;
  l.finite = AllFinite(x);
  l.first_sound = FirstSoundFrame(x);
  l.rms = Rms(x);
  l.peak = Peak(x);
  // Pitch is skipped when any sample is non-finite, because one NaN would spread through the whole
  // FFT.
  l.pitch_hz = l.finite ? PitchHz(x) : 0.0;
  l.edges = MeasureBlockEdges(x, block_frames);
  return l;
}

bool Identical(const Recording& a, const Recording& b) {
  auto same = [](const std::vector<float>& p, const std::vector<float>& q) {
    return p.size() == q.size() &&
           (p.empty() || std::memcmp(p.data(), q.data(), p.size() * sizeof(float)) == 0);
  };
  return same(a.left, b.left) && same(a.right, b.right);
}

}  // namespace fent::harness

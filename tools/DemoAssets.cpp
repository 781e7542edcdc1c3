// The files the demo project names: two short synthesised sounds for the
// sample player (samples/glass_bell.wav, samples/chord_pad.wav) and a picture
// for the image scanner (images/horizon.png). Everything is computed from
// fixed numbers, so the files come out the same every time. Used by the
// generator program (tools/MakeDemoAssets.cpp) and by tests that play the
// demo with its samples and picture.
#include "tools/DemoAssets.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace fent {
namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise: the rack's LCG.
struct Lcg {
  uint32_t state = 33;
  double Next() {  // -1..1
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// 16-bit stereo PCM WAV, written to path.tmp and renamed into place.
bool WriteWav(const std::string& path, const std::vector<float>& left,
              const std::vector<float>& right) {
  const uint32_t frames = static_cast<uint32_t>(left.size());
  const uint32_t data_bytes = frames * 4;
  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutLe(out, 36 + data_bytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, 2, 2);  // stereo
  PutLe(out, kRate, 4);
  PutLe(out, kRate * 4, 4);
  PutLe(out, 4, 2);
  PutLe(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe(out, data_bytes, 4);
  for (uint32_t n = 0; n < frames; ++n) {
    for (float x : {left[n], right[n]}) {
      const double clamped = std::fmax(-1.0, std::fmin(1.0, static_cast<double>(x)));
      PutLe(out, static_cast<uint32_t>(static_cast<int32_t>(std::lrint(clamped * 32767.0))), 2);
    }
  }
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const bool closed = std::fclose(f) == 0;
  return written && closed && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Peak of both channels brought to the given level.
void Normalise(std::vector<float>& left, std::vector<float>& right, float level) {
  float peak = 1e-9f;
  for (size_t n = 0; n < left.size(); ++n) {
    peak = std::fmax(peak, std::fmax(std::fabs(left[n]), std::fabs(right[n])));
  }
  const float gain = level / peak;
  for (size_t n = 0; n < left.size(); ++n) {
    left[n] *= gain;
    right[n] *= gain;
  }
}

// A struck glass bell on C4: inharmonic partials, each with its own decay,
// the two channels slightly detuned against each other, a short noise strike.
void GlassBell(std::vector<float>& left, std::vector<float>& right) {
  const double f0 = 261.6256;
  const struct {
    double ratio, level, decay;
  } partials[] = {{1.0, 1.0, 1.6},   {2.005, 0.55, 1.1}, {2.76, 0.45, 0.8},
                  {4.07, 0.3, 0.5},  {5.40, 0.22, 0.35}, {8.93, 0.12, 0.18}};
  const int frames = static_cast<int>(2.5 * kRate);
  left.assign(static_cast<size_t>(frames), 0.0f);
  right.assign(static_cast<size_t>(frames), 0.0f);
  Lcg noise;
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kRate;
    double l = 0.0, r = 0.0;
    for (const auto& p : partials) {
      const double env = p.level * std::exp(-t / p.decay);
      l += env * std::sin(2.0 * kPi * f0 * p.ratio * t);
      r += env * std::sin(2.0 * kPi * f0 * p.ratio * 1.0015 * t + 0.3);
    }
    const double strike = 0.25 * std::exp(-t / 0.004) * noise.Next();
    const double attack = std::fmin(1.0, t / 0.002);  // no click at the start
    left[static_cast<size_t>(n)] = static_cast<float>(attack * (l + strike));
    right[static_cast<size_t>(n)] = static_cast<float>(attack * (r + strike));
  }
  Normalise(left, right, 0.8f);
}

// A C minor pad on C4: detuned sawtooth voices through a gentle low-pass,
// slow attack and release, the voices spread across the two channels.
void ChordPad(std::vector<float>& left, std::vector<float>& right) {
  const double notes[] = {60.0, 63.0, 67.0, 72.0};
  const double detune[] = {-0.07, 0.0, 0.06};
  const double seconds = 4.0;
  const int frames = static_cast<int>(seconds * kRate);
  left.assign(static_cast<size_t>(frames), 0.0f);
  right.assign(static_cast<size_t>(frames), 0.0f);
  double phase[4][3] = {};
  double lp_l = 0.0, lp_r = 0.0;
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kRate;
    double l = 0.0, r = 0.0;
    for (int v = 0; v < 4; ++v) {
      for (int d = 0; d < 3; ++d) {
        const double hz = 440.0 * std::pow(2.0, (notes[v] + detune[d] - 69.0) / 12.0);
        phase[v][d] += hz / kRate;
        phase[v][d] -= std::floor(phase[v][d]);
        const double saw = 2.0 * phase[v][d] - 1.0;
        const double pan = (v + d * 0.5) / 5.0;  // 0..1
        l += saw * (1.0 - pan);
        r += saw * pan;
      }
    }
    // The filter opens a little over the first second.
    const double cutoff = 900.0 + 1400.0 * std::fmin(1.0, t);
    const double a = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
    lp_l += a * (l - lp_l);
    lp_r += a * (r - lp_r);
    const double env = std::fmin(1.0, t / 0.6) * std::fmin(1.0, (seconds - t) / 1.0);
    left[static_cast<size_t>(n)] = static_cast<float>(lp_l * env);
    right[static_cast<size_t>(n)] = static_cast<float>(lp_r * env);
  }
  Normalise(left, right, 0.7f);
}

// A horizon at dusk: a sky darkening upwards, a sun low over a line of hills,
// and the sun's reflection broken up on the water below. Its rows give the
// image scanner ten lanes that differ clearly from one another.
bool Horizon(const std::string& path) {
  const int w = 320, h = 240, horizon = 150;
  std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
  Lcg noise;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double r, g, b;
      const double hill = horizon - 18.0 - 14.0 * std::sin(x * 0.021) - 8.0 * std::sin(x * 0.063 + 1.0);
      const double sun = std::hypot(x - 210.0, y - (horizon - 34.0));
      if (y < hill) {
        const double k = static_cast<double>(y) / horizon;  // 0 top .. 1 horizon
        r = 30 + 210 * k;
        g = 20 + 110 * k;
        b = 70 + 40 * k;
        if (sun < 26.0) {
          r = 255;
          g = 214;
          b = 150;
        } else if (sun < 60.0) {
          const double glow = (60.0 - sun) / 34.0;
          r += (255 - r) * glow * 0.6;
          g += (200 - g) * glow * 0.4;
        }
      } else if (y < horizon) {
        r = 40;
        g = 30;
        b = 50;  // hills
      } else {
        const double depth = static_cast<double>(y - horizon) / (h - horizon);
        r = 60 - 40 * depth;
        g = 50 - 30 * depth;
        b = 90 - 40 * depth;
        const double ripple = std::sin(y * 0.9 + std::sin(x * 0.05) * 3.0);
        if (std::fabs(x - 210.0) < 30.0 - 20.0 * depth && ripple > 0.0) {
          r = 230;
          g = 170;
          b = 110;
        }
      }
      const double grain = 6.0 * noise.Next();
      uint8_t* px = &rgb[static_cast<size_t>((y * w + x) * 3)];
      px[0] = static_cast<uint8_t>(std::fmax(0.0, std::fmin(255.0, r + grain)));
      px[1] = static_cast<uint8_t>(std::fmax(0.0, std::fmin(255.0, g + grain)));
      px[2] = static_cast<uint8_t>(std::fmax(0.0, std::fmin(255.0, b + grain)));
    }
  }
  const std::string tmp = path + ".tmp";
  if (stbi_write_png(tmp.c_str(), w, h, 3, rgb.data(), w * 3) == 0) return false;
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int WriteDemoAssets(const std::string& base, bool force) {
  mkdir((base + "/samples").c_str(), 0755);
  mkdir((base + "/images").c_str(), 0755);

  int failures = 0;
  auto make_wav = [&](const char* name, void (*synth)(std::vector<float>&, std::vector<float>&)) {
    const std::string path = base + "/samples/" + name;
    if (!force && Exists(path)) return;
    std::vector<float> left, right;
    synth(left, right);
    if (WriteWav(path, left, right)) {
      std::printf("[fentrola] wrote %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "[fentrola] cannot write %s\n", path.c_str());
      ++failures;
    }
  };
  make_wav("glass_bell.wav", GlassBell);
  make_wav("chord_pad.wav", ChordPad);

  const std::string png = base + "/images/horizon.png";
  if (force || !Exists(png)) {
    if (Horizon(png)) {
      std::printf("[fentrola] wrote %s\n", png.c_str());
    } else {
      std::fprintf(stderr, "[fentrola] cannot write %s\n", png.c_str());
      ++failures;
    }
  }
  return failures;
}

}  // namespace fent

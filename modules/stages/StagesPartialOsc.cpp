#include "modules/stages/StagesPartialOsc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace fent {
namespace {

std::array<float, 1025> MakeSineTable() {
  std::array<float, 1025> t{};
  for (int j = 0; j < 1024; ++j) {
    t[static_cast<size_t>(j)] =
        static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(j) / 1024.0));
  }
  t[1024] = t[0];
  return t;
}

// Built when the program starts, before any audio runs.
const std::array<float, 1025> kSineTable = MakeSineTable();

float ClampFrequency(float f) { return std::clamp(f, 0.00001f, 0.25f); }

// Corrections of the triangle's corners (integrated polynomial residues).
float CornerA(float t) {
  const float u = (0.5f - t) * (0.5f - t);
  return (1.5f - u) * u + t - 0.3125f;
}
float CornerB(float t) {
  const float t2 = t * t;
  return (1.5f - t2) * t2 + 0.1875f - t;
}

}  // namespace

const float* StagesSineTable() { return kSineTable.data(); }

void StagesPartialOsc::Init() {
  phase = 0.5f;
  next_sample = 0.0f;
  high = true;
  frequency = 0.001f;
  pulse_width = 0.5f;
}

void StagesPartialOsc::Render(StagesWave wave, float f, float* out, int frames) {
  switch (wave) {
    case StagesWave::kSine: RenderSine(f, out, frames); break;
    case StagesWave::kTriangle: RenderTriangle(f, out, frames); break;
    case StagesWave::kSquare: RenderPulse(f, 0.5f, out, frames); break;
    case StagesWave::kSaw: RenderSaw(f, out, frames); break;
    case StagesWave::kPulse75: RenderPulse(f, 0.75f, out, frames); break;
    case StagesWave::kPulse90: RenderPulse(f, 0.9f, out, frames); break;
  }
}

void StagesPartialOsc::RenderSine(float target, float* out, int frames) {
  const float* table = kSineTable.data();
  const float step = (ClampFrequency(target) - frequency) / static_cast<float>(frames);
  const float pw_step = (0.5f - pulse_width) / static_cast<float>(frames);
  float f = frequency, pw = pulse_width, p = phase, next = next_sample;
  for (int j = 0; j < frames; ++j) {
    f += step;
    pw += pw_step;
    p += f;
    if (p >= 1.0f) p -= 1.0f;
    out[j] = next;
    const float x = p * 1024.0f;
    const int i = std::min(static_cast<int>(x), 1023);
    next = table[i] + (table[i + 1] - table[i]) * (x - static_cast<float>(i));
  }
  frequency = f;
  pulse_width = pw;
  phase = p;
  next_sample = next;
}

void StagesPartialOsc::RenderSaw(float target, float* out, int frames) {
  const float step = (ClampFrequency(target) - frequency) / static_cast<float>(frames);
  const float pw_step = (0.5f - pulse_width) / static_cast<float>(frames);
  float f = frequency, pw = pulse_width, p = phase, next = next_sample;
  for (int j = 0; j < frames; ++j) {
    f += step;
    pw += pw_step;
    p += f;
    float self = next;
    if (p >= 1.0f) {
      p -= 1.0f;
      const float t = p / f;
      self -= 0.5f * t * t;
      next = p + 0.5f * (1.0f - t) * (1.0f - t);
    } else {
      next = p;
    }
    out[j] = 2.0f * self - 1.0f;
  }
  frequency = f;
  pulse_width = pw;
  phase = p;
  next_sample = next;
}

void StagesPartialOsc::RenderPulse(float target, float width, float* out, int frames) {
  const float step = (ClampFrequency(target) - frequency) / static_cast<float>(frames);
  const float pw_step = (width - pulse_width) / static_cast<float>(frames);
  float f = frequency, pw = pulse_width, p = phase, next = next_sample;
  bool h = high;
  for (int j = 0; j < frames; ++j) {
    f += step;
    pw += pw_step;
    const float w = std::clamp(pw, 2.0f * f, 1.0f - 2.0f * f);
    p += f;
    float self = next;
    float correction = 0.0f;
    if ((p >= w) != h) {
      h = p >= w;
      const float t = (p - w) / f;
      self += 0.5f * t * t;
      correction = -0.5f * (1.0f - t) * (1.0f - t);
    }
    if (p >= 1.0f) {
      p -= 1.0f;
      h = false;
      const float t = p / f;
      self -= 0.5f * t * t;
      correction += 0.5f * (1.0f - t) * (1.0f - t);
    }
    next = (p >= w ? 1.0f : 0.0f) + correction;
    out[j] = 2.0f * self - 1.0f;
  }
  frequency = f;
  pulse_width = pw;
  phase = p;
  next_sample = next;
  high = h;
}

void StagesPartialOsc::RenderTriangle(float target, float* out, int frames) {
  const float step = (ClampFrequency(target) - frequency) / static_cast<float>(frames);
  float f = frequency, p = phase, next = next_sample;
  bool h = high;
  for (int j = 0; j < frames; ++j) {
    f += step;
    p += f;
    float self = next;
    float correction = 0.0f;
    if ((p < 0.5f) != h) {
      h = p < 0.5f;
      const float t = (p - 0.5f) / (2.0f * f);
      self -= 4.0f * f * CornerA(t);
      correction = -4.0f * f * CornerB(t);
    }
    if (p >= 1.0f) {
      p -= 1.0f;
      h = true;
      const float t = p / (2.0f * f);
      self += 4.0f * f * CornerA(t);
      correction += 4.0f * f * CornerB(t);
    }
    next = (h ? 2.0f * p : 2.0f - 2.0f * p) + correction;
    out[j] = 2.0f * self - 1.0f;
  }
  frequency = f;
  phase = p;
  next_sample = next;
  high = h;
}

}  // namespace fent

/*
 * Traces a point round a circle and reads the height of a terrain under it, at two points per
 * output sample; each output is the mean of the two heights. Render first renormalises the stored
 * rotating vector. It then turns the vector with a coupled-form rotation whose step and radius
 * ramp linearly from the last block's values, filling work_ with 2 × size points. A second pass
 * shifts and squeezes those points along x by MORPH and cross-fades terrains k and k + 1 by the
 * fraction of the HARMONICS ramp. Init must run first, since it allocates work_.
 */
#include "modules/plaits/engines/WaveTerrainEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineWrapped.h"
#include "modules/plaits/dsp/PlaitsUnit.h"
#include "modules/plaits/dsp/tables/PlaitsWavetables.h"

namespace fent::plaits {
namespace {

constexpr float kPi = 3.14159265f;


inline float S(float x) { return PlaitsSineWrapped(x); }

// Slope of an integrated wave at column c, fraction t, read quadratically.
inline float Slope(const int16_t* w, int c, float t) {
  const float d1 = static_cast<float>(w[c + 1] - w[c]);
  const float d2 = static_cast<float>(w[c + 2] - 2 * w[c + 1] + w[c]);
  return d1 + t * d2;
}

// Approximate 1/sqrt(x): the bit-level estimate and one Newton step.
inline float InverseSqrt(float x) {
  const uint32_t bits = 0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1);
  const float g = std::bit_cast<float>(bits);
  return g * (1.5f - 0.5f * x * g * g);
}

}  // namespace

// work_ holds 2 × size x values followed by 2 × size y values, so size must not exceed
// kPlaitsBlockSize.
void WaveTerrainEngine::Init(PlaitsBufferAllocator* allocator) {
  x_ = 1.0f;
  y_ = 0.0f;
  rotation_ = 0.0f;
  radius_ = 0.0f;
  offset_ = 0.0f;
  terrain_ = 0.0f;
  work_ = allocator->Allocate<float>(4 * kPlaitsBlockSize);
  user_terrain_ = nullptr;
}

// Keeps the pointer without copying, so the data must outlive its use; null turns terrain 8 off
// again.
void WaveTerrainEngine::LoadUserData(const uint8_t* data) {
  user_terrain_ = reinterpret_cast<const int8_t*>(data);
}

// Cases 0–4 are formulas, 5–7 read wavetable banks 2, 1 and 0, and 8 reads the user grid. Any
// other k gives 0.
float WaveTerrainEngine::Terrain(int k, float x, float y) const {
  switch (k) {
    case 0: {
      const float s = 2.0f * S(4.0f + 1.273f * x);
      return 0.57f * (s / (std::fabs(s) + 1.0f) - S(4.0f + 0.637f * y * (x + 1.571f)));
    }
    case 1: {
      const float xy = x * y;
      return S(4.0f + 0.159f * S(4.0f + 0.637f * (x + y)) / (0.2f + xy * xy));
    }
    case 2: {
      const float xy = x * y;
      return S(4.0f + 0.159f * S(4.0f + 2.387f * xy) / (0.35f + xy * xy));
    }
    case 3:
      return S(4.0f + 6.366f * x * y / (2.0f + std::fabs((5.0f * x - 1.25f) * (y + 0.25f))));
    case 4:
      return S(4.0f + 0.159f / (0.17f + std::fabs(y - 0.25f)) +
               0.477f / (0.35f + std::fabs((x + 0.5f) * (y + 1.5f))));
    case 5:
    case 6:
    case 7: {
      const int bank = 7 - k;
      // Row by x, column by y, both held inside the bank's waves.
      const float xr = std::clamp(31.5f * x + 31.5f, 0.0f, 63.0f);
      const float yc = std::clamp(64.0f * y + 64.0f, 0.0f, 130.0f);
      const int row = std::min(static_cast<int>(xr), 62);
      const int column = std::min(static_cast<int>(yc), 129);
      const float fx = xr - static_cast<float>(row);
      const float fy = yc - static_cast<float>(column);
      const float a = Slope(PlaitsWave(64 * bank + row), column, fy);
      const float b = Slope(PlaitsWave(64 * bank + row + 1), column, fy);
      return (a + fx * (b - a)) * (1.0f / 1024.0f);
    }
    case 8: {
      if (user_terrain_ == nullptr) return 0.0f;
      // Both axes map −1..1 to 0..62. Capping row and column at 62 keeps t[65] inside the grid:
      // the largest read is 63 × 64 + 63 = 4095.
      const float yr = std::clamp(31.0f * y + 31.0f, 0.0f, 63.0f);
      const float xc = std::clamp(31.0f * x + 31.0f, 0.0f, 63.0f);
      const int row = std::min(static_cast<int>(yr), 62);
      const int column = std::min(static_cast<int>(xc), 62);
      const float fy = yr - static_cast<float>(row);
      const float fx = xc - static_cast<float>(column);
      const int8_t* t = user_terrain_ + row * 64 + column;
      const float top = t[0] + fx * (t[1] - t[0]);
      const float bottom = t[64] + fx * (t[65] - t[64]);
      // Divides the bilinear mix of signed bytes by 128, which puts it in −1..1.
      return (top + fy * (bottom - top)) * (1.0f / 128.0f);
    }
    default:
      return 0.0f;
  }
}

void WaveTerrainEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                               size_t size, bool*) {
  // An empty block, or no work buffer, gives silence.
  if (work_ == nullptr || size == 0) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  // a(2 − a) is 1 at low notes and falls to 0 once f0 reaches 1/8, and (1 − 2f0) shrinks the
  // radius further. For f0 = 0.01 and TIMBRE 1: a = 0.92, and radius = (0.1 + 0.9 × 0.9936) × 0.98
  // ≈ 0.974.
  const float a = std::max(1.0f - 8.0f * f0, 0.0f);
  float radius = (0.1f + 0.9f * PlaitsUnit(parameters.timbre) * a * (2.0f - a)) * (1.0f - 2.0f * f0);
  float fp = 0.5f * f0;
  if (fp >= 0.25f) {
    fp = 0.25f;
    radius = 0.0f;
  }

  // Pull the rotating vector's length back towards 1 once it drifts.
  const float length2 = x_ * x_ + y_ * y_;
  // Renormalises only outside 0.5..2, so a vector near unit length is left alone.
  if (length2 <= 0.5f || length2 >= 2.0f) {
    const float g = InverseSqrt(length2);
    x_ *= g;
    y_ *= g;
  }
  // A cubic close to 2 sin(π fp), the coupled-form coefficient that turns the vector by 2π fp per
  // point. At fp = 0.25 it gives 1.416, against 1.414. Since each point steps half of f0 and there
  // are two points per sample, the circle turns once per period of the note.
  const float rotation = kPi * fp * (2.0f - 1.0053097f * kPi * fp * fp);

  const size_t points = 2 * size;
  const float rotation_step = (rotation - rotation_) / static_cast<float>(points);
  const float radius_step = (radius - radius_) / static_cast<float>(points);
  float* px = work_;
  float* py = work_ + points;
  float x = x_, y = y_;
  float e = rotation_, r = radius_;
  for (size_t i = 0; i < points; ++i) {
    e += rotation_step;
    r += radius_step;
    x += e * y;
    // The y update uses the new x. This keeps the map's determinant at 1, so the vector circles
    // instead of spiralling outward.
    y -= e * x;
    px[i] = x * r;
    py[i] = y * r;
  }
  x_ = x;
  y_ = y;
  rotation_ = e;
  radius_ = r;

  // With a user grid, HARMONICS reaches terrain 8. The .9999 keeps k + 1 within the last terrain.
  // At HARMONICS 1 without user data, z = 6.9999: k is 6 with phi almost 1, which is nearly all
  // terrain 7.
  const float scale = user_terrain_ != nullptr ? 7.9999f : 6.9999f;
  PlaitsParameterInterpolator offset_ramp(&offset_, 1.9f * PlaitsUnit(parameters.morph) - 1.0f, size);
  PlaitsParameterInterpolator terrain_ramp(
      &terrain_, std::min(1.05f * PlaitsUnit(parameters.harmonics), 1.0f) * scale, size);
  for (size_t i = 0; i < size; ++i) {
    const float o = offset_ramp.Next();
    const float z = terrain_ramp.Next();
    const int k = static_cast<int>(z);
    const float phi = z - static_cast<float>(k);
    // MORPH 0 gives o = −1 and MORPH 1 gives 0.9. Scaling by 1 − |o| shrinks the circle as it
    // moves off-centre, so a radius-1 path on a unit vector stays within −1..1 in x.
    const float squeeze = 1.0f - std::fabs(o);
    const float x1 = px[2 * i] * squeeze + o;
    const float y1 = py[2 * i];
    const float x2 = px[2 * i + 1] * squeeze + o;
    const float y2 = py[2 * i + 1];
    const float q0 = Terrain(k, x1, y1);
    const float q = q0 + phi * (Terrain(k + 1, x1, y1) - q0);
    const float r0 = Terrain(k, x2, y2);
    const float rr = r0 + phi * (Terrain(k + 1, x2, y2) - r0);
    out[i] = 0.5f * (q + rr);
    // Aux is a sine whose phase follows both points' y positions and heights.
    aux[i] = S(1.0f + 0.25f * (y1 + q + y2 + rr));
  }
}

}  // namespace fent::plaits

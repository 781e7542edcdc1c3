#include "modules/tides/TidesTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace fent {

const float kTidesRatioTable[kTidesRatioRows][4] = {
    {1.0f, 1.0f / 2.0f, 1.0f / 4.0f, 1.0f / 8.0f},
    {1.0f, 1.0f / 2.0f, 1.0f / 3.0f, 1.0f / 5.0f},
    {1.0f, 1.0f / 2.0f, 1.0f / 3.0f, 1.0f / 4.0f},
    {1.0f, 2.0f / 3.0f, 4.0f / 9.0f, 8.0f / 27.0f},
    {1.0f, 2.0f / 3.0f, 1.0f / 2.0f, 1.0f / 3.0f},
    {1.0f, 3.0f / 4.0f, 2.0f / 3.0f, 1.0f / 2.0f},
    {1.0f, 64.0f / 81.0f, 2.0f / 3.0f, 1.0f / 2.0f},
    {1.0f, 64.0f / 81.0f, 3.0f / 4.0f, 2.0f / 3.0f},
    {1.0f, 8.0f / 9.0f, 64.0f / 81.0f, 2.0f / 3.0f},
    {1.0f, 109.0f / 110.0f, 78.0f / 79.0f, 52.0f / 53.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 110.0f / 109.0f, 80.0f / 79.0f, 54.0f / 53.0f},
    {1.0f, 9.0f / 8.0f, 81.0f / 64.0f, 3.0f / 2.0f},
    // One step below 4/3, so this set and the next one differ in sound by
    // nothing but stay distinct sets.
    {1.0f, 81.0f / 64.0f, 1.33333325f, 3.0f / 2.0f},
    {1.0f, 81.0f / 64.0f, 3.0f / 2.0f, 2.0f},
    {1.0f, 4.0f / 3.0f, 3.0f / 2.0f, 2.0f},
    {1.0f, 3.0f / 2.0f, 2.0f, 3.0f},
    {1.0f, 3.0f / 2.0f, 9.0f / 4.0f, 27.0f / 8.0f},
    {1.0f, 2.0f, 3.0f, 4.0f},
    {1.0f, 2.0f, 3.0f, 5.0f},
    {1.0f, 2.0f, 4.0f, 8.0f},
};

namespace {

struct Point {
  double x, y;
};

// A monotone piecewise cubic through the points (sorted by x): it never
// overshoots, and a point where the data turn is a local extremum.
double MonotoneCubic(const std::vector<Point>& p, double x) {
  const size_t n = p.size();
  if (x <= p.front().x) return p.front().y;
  if (x >= p.back().x) return p.back().y;
  size_t k = 0;
  while (x > p[k + 1].x) ++k;
  auto secant = [&](size_t i) { return (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x); };
  auto tangent = [&](size_t i) {
    if (i == 0) return secant(0);
    if (i == n - 1) return secant(n - 2);
    const double a = secant(i - 1), b = secant(i);
    if (a * b <= 0.0) return 0.0;
    return 2.0 / (1.0 / a + 1.0 / b);  // harmonic mean keeps it monotone
  };
  const double h = p[k + 1].x - p[k].x;
  const double t = (x - p[k].x) / h;
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * p[k].y + (t3 - 2 * t2 + t) * h * tangent(k) +
         (-2 * t3 + 3 * t2) * p[k + 1].y + (t3 - t2) * h * tangent(k + 1);
}

int16_t ToEntry(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), 0L, 32767L)); }

// base(i) for i in [from, to], corrected so that it passes through the pins
// (entry, value): the differences at the pins are spread smoothly between
// them. Entries beyond the pins keep the correction of the nearest pin.
template <typename Base>
void PinnedCurve(int16_t* out, int from, int to, Base base, const std::vector<Point>& pins) {
  std::vector<Point> residual;
  for (const Point& p : pins) residual.push_back({p.x, p.y - base(static_cast<int>(p.x))});
  for (int i = from; i <= to; ++i) out[i] = ToEntry(base(i) + MonotoneCubic(residual, i));
}

// Values at entries 0, 64, 128, 256, 384, 512, 640, 768, 896, 960, 1024 of
// every row: the curves are drawn through these.
constexpr int kTellingEntries[11] = {0, 64, 128, 256, 384, 512, 640, 768, 896, 960, 1024};
constexpr int kTelling[kTidesShapeRows][11] = {
    {0, 12127, 13892, 15230, 15890, 16384, 16877, 17537, 18875, 20640, 30553},
    {0, 5271, 7538, 10922, 13748, 16384, 19019, 21845, 25229, 27496, 32115},
    {0, 2048, 4096, 8192, 12288, 16384, 20479, 24575, 28671, 30719, 32735},
    {0, 315, 1247, 4799, 10114, 16383, 22653, 27968, 31520, 32452, 32767},
    {0, 627, 2454, 8990, 17404, 24861, 28846, 28018, 11327, 2752, 1},
    {0, 869, 1870, 4498, 8953, 32767, 30913, 28294, 23864, 19541, 1708},
    {0, 869, 1870, 4498, 8953, 32767, 8953, 4498, 1870, 869, 0},
    {0, 7538, 10922, 16384, 21845, 32767, 21892, 16424, 10969, 7600, 922},
    {0, 4096, 8192, 16384, 24575, 32767, 24639, 16447, 8256, 4160, 64},
    {0, 1247, 4799, 16383, 27968, 32767, 28039, 16484, 4870, 1286, 0},
    {0, 15332, 23539, 30283, 32216, 32767, 32216, 30283, 23539, 15332, 0},
    {0, 15332, 23539, 30283, 32216, 32767, 9320, 2510, 559, 195, 0},
};

std::vector<Point> TellingPoints(int row) {
  std::vector<Point> p;
  for (int j = 0; j < 11; ++j) p.push_back({double(kTellingEntries[j]), double(kTelling[row][j])});
  return p;
}

void MakeShapes(TidesTables& t) {
  const double pi = std::numbers::pi;
  const double e5 = 1.0 - std::exp(-5.0);
  auto& s = t.shape;

  // Row 0: a steep rise, a long plateau at half scale and a steep rise, the
  // mirror image of itself about the middle.
  {
    std::vector<Point> p = TellingPoints(0);
    p.insert(p.begin() + 1, Point{1, 32767 - 30553});
    p.insert(p.end() - 1, Point{1023, 30553});
    for (int i = 0; i <= 1024; ++i) s[0][i] = ToEntry(MonotoneCubic(p, i));
  }
  // Rows 1..3: the inverse raised cosine, the line and the raised cosine.
  for (int i = 0; i < 1024; ++i) {
    const double x = i / 1024.0;
    s[1][i] = ToEntry(32767.0 * std::acos(1.0 - 2.0 * x) / pi);
    s[2][i] = ToEntry(32767.0 * x);
    s[3][i] = ToEntry(32767.0 * 0.5 * (1.0 - std::cos(pi * x)));
  }
  for (int r = 1; r <= 3; ++r) s[r][1024] = s[r][1023];
  // Row 4: a bump that peaks past the middle and falls back to nothing.
  {
    const std::vector<Point> p = TellingPoints(4);
    for (int i = 0; i <= 1024; ++i) s[4][i] = ToEntry(MonotoneCubic(p, i));
  }

  // Row 6 rises along a logarithmic curve (slow, then steep into the peak)
  // and falls symmetrically. The pins past entry 64 include those that row
  // 5's fall implies (it falls as full scale minus this rise).
  auto log_rise = [&](int i) { return -32767.0 * std::log(1.0 - (i / 512.0) * e5) / 5.0; };
  PinnedCurve(s[6], 0, 512, log_rise,
              {{0, 0},       {64, 869},      {127, 1854},  {128, 1870},
               {255, 4473},  {256, 4498},    {383, 8903},  {384, 8953},
               {447, 13226}, {511, 31059},   {512, 32767}});
  for (int k = 1; k <= 512; ++k) s[6][512 + k] = s[6][512 - k];
  // Row 5: the same rise, then a fall that mirrors it upside down.
  for (int i = 0; i <= 512; ++i) s[5][i] = s[6][i];
  for (int k = 1; k <= 512; ++k) s[5][512 + k] = static_cast<int16_t>(32767 - s[6][k - 1]);

  // Rows 7..9 rise along rows 1..3 at double speed and fall along their own
  // rise, one entry later.
  for (int r = 7; r <= 9; ++r) {
    for (int i = 0; i < 512; ++i) s[r][i] = s[r - 6][2 * i];
    s[r][512] = 32767;
    s[r][513] = 32767;
    for (int k = 2; k <= 512; ++k) s[r][512 + k] = s[r][513 - k];
  }

  // Row 10 rises along an exponential approach and falls symmetrically;
  // row 11 rises the same way and falls exponentially.
  auto exp_rise = [&](int i) { return 32767.0 * (1.0 - std::exp(-5.0 * i / 512.0)) / e5; };
  PinnedCurve(s[10], 0, 512, exp_rise,
              {{0, 0}, {64, 15332}, {128, 23539}, {256, 30283}, {384, 32216}, {512, 32767}});
  for (int k = 1; k <= 512; ++k) s[10][512 + k] = s[10][512 - k];
  for (int i = 0; i <= 512; ++i) s[11][i] = s[10][i];
  auto exp_fall = [&](int i) {
    const double k = std::max(i - 513, 0);
    return 32767.0 * (std::exp(-5.0 * k / 512.0) - std::exp(-5.0)) / e5;
  };
  PinnedCurve(s[11], 513, 1024, exp_fall,
              {{513, 32767}, {640, 9320}, {768, 2510}, {896, 559}, {960, 195}, {1024, 0}});

  // The drawn-through values hold exactly where rounding of a rule lands a
  // unit away; row 9 peaks one unit higher on its way down through the middle.
  for (int r = 0; r < kTidesShapeRows; ++r) {
    for (int j = 0; j < 11; ++j) s[r][kTellingEntries[j]] = static_cast<int16_t>(kTelling[r][j]);
  }
  s[9][769] = 16384;
}

void MakeFolds(TidesTables& t) {
  // Unipolar: ripples that climb toward full scale and fade out past the
  // middle.
  const std::vector<Point> ripples = {
      {0, 0.0},       {36, 0.3841},  {91, 0.0065},   {164, 0.7016}, {218, 0.4176},
      {291, 0.902},   {346, 0.7201}, {417, 0.9665},  {473, 0.915},  {512, 0.9254},
      {600, 0.99},    {1024, 0.9998}, {1025, 1.0},
  };
  for (int i = 0; i < kTidesFoldSize; ++i) {
    t.unipolar_fold[i] = static_cast<float>(MonotoneCubic(ripples, i));
  }
  // Bipolar: an odd sine fold over four and a half half-turns, bent so that
  // small inputs (entries 480 and 544) map to 0.78.
  const double turns = 4.5 * std::numbers::pi;
  const double bend = std::log(std::asin(0.78 / 0.999) / turns) / std::log(1.0 / 16.0);
  for (int i = 0; i <= 1024; ++i) {
    const double x = (i - 512) / 512.0;
    const double y = 0.999 * std::sin(turns * std::pow(std::fabs(x), bend));
    t.bipolar_fold[i] = static_cast<float>(x < 0.0 ? -y : y);
  }
  for (int i = 1025; i < kTidesFoldSize; ++i) t.bipolar_fold[i] = 1.0f;
}

TidesTables MakeTables() {
  TidesTables t{};
  MakeShapes(t);
  MakeFolds(t);
  return t;
}

const TidesTables kTables = MakeTables();

}  // namespace

const TidesTables& GetTidesTables() { return kTables; }

}  // namespace fent

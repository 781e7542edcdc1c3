/*
 * Reduces a stereo take to a SoundFingerprint and keeps such prints as text rows compared under
 * fixed tolerances. Fingerprint works mostly on the mid signal. Level, peak and width come from
 * the samples, and brightness and eight band shares from a 4096-point averaged power spectrum. The
 * held pitch comes from PitchHz, and decay and tail from a 1 ms energy envelope. FormatFingerprint
 * writes key=value words that ParseFingerprint reads back in any order, and the table functions
 * add a name, " | " and "#" heading lines. CompareFingerprints returns one message for each figure
 * out of tolerance, and an empty list when all match.
 */
#include "tests/support/SoundFingerprint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

#include "core/dsp/RealFft.h"

namespace fent::harness {
namespace {

// A 4096-sample window: bins about 11.7 Hz apart at 48000 Hz.
constexpr int kLog2Window = 12;
constexpr int kWindow = 1 << kLog2Window;
// The floor applies to every figure that ToDb gives, while band shares are clamped higher, at -60
// dB.
constexpr float kFloorDb = -120.0f;
constexpr float kBandFloorDb = -60.0f;
// Upper edges of the first seven bands; the eighth takes the rest.
constexpr double kBandEdgesHz[kFingerprintBands - 1] = {88.4, 176.8, 353.6, 707.1,
                                                        1414.2, 2828.4, 5656.9};

// How far each figure may move before a row fails. A tenth more or less of a
// gain moves the level by 0.8 dB; of a cut-off, the brightness by several
// percent; of a tuning constant, the pitch by far more than a few cents.
constexpr float kRmsToleranceDb = 0.4f;
// A message is added only when a difference is strictly greater than its tolerance.
constexpr float kPeakToleranceDb = 1.0f;
constexpr float kCentroidTolerance = 0.03f;  // relative
constexpr float kPitchToleranceCents = 5.0f;
// Width may move by 0.005 plus 3 % of the expected width; for an expected 0.5, that is 0.02.
constexpr float kWidthToleranceAbs = 0.005f;
constexpr float kWidthToleranceRel = 0.03f;
// Fall times may move by 0.003 s plus 5 %; for an expected 0.4 s, that is 0.023 s.
constexpr float kDecayToleranceRel = 0.05f;
constexpr float kDecayToleranceAbs = 0.003f;
// A fall found this late in a take may as well not have been found.
constexpr float kLateFallS = 0.30f;
// Each band edge is twice the one before, so every band but the first and last spans an octave;
// the last runs up to half the rate.
constexpr float kBandToleranceDb = 1.0f;
// Bands this far below the whole on both sides are too faint to compare.
constexpr float kBandCompareFloorDb = -30.0f;

// Takes a power, so it uses 10 * log10; zero or negative input gives the -120 dB floor.
float ToDb(double x) {
  return x > 0.0 ? std::max(kFloorDb, static_cast<float>(10.0 * std::log10(x))) : kFloorDb;
}

// Mean of the channels; its length follows the left channel.
std::vector<float> Mid(const Recording& take) {
  std::vector<float> mid(take.left.size());
  for (size_t i = 0; i < mid.size(); ++i) mid[i] = 0.5f * (take.left[i] + take.right[i]);
  return mid;
}

// Power per bin (0..kWindow/2) averaged over half-overlapping Hann windows.
std::vector<double> AveragePowerSpectrum(const std::vector<float>& x) {
  std::vector<double> power(kWindow / 2 + 1, 0.0);
  // A take shorter than one window gives an all-zero spectrum, which later yields a centroid of 0
  // and every band at the floor.
  if (x.size() < static_cast<size_t>(kWindow)) return power;
  auto fft = std::make_unique<RealFft>();
  fft->Init();
  std::vector<float> in(kWindow), out(kWindow);
  int windows = 0;
  // Windows advance by half their length: 9600 samples give windows at 0, 2048 and 4096, because
  // one at 6144 would run past the end.
  for (size_t start = 0; start + kWindow <= x.size(); start += kWindow / 2) {
    for (int i = 0; i < kWindow; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kWindow);
      in[i] = static_cast<float>(x[start + i] * w);
    }
    // The loops below read the output as DC at 0, Nyquist at kWindow/2, and bin k's real and
    // imaginary parts at k and kWindow/2 + k.
    fft->ForwardAnySize(in.data(), out.data(), kLog2Window);
    power[0] += static_cast<double>(out[0]) * out[0];
    power[kWindow / 2] += static_cast<double>(out[kWindow / 2]) * out[kWindow / 2];
    for (int k = 1; k < kWindow / 2; ++k) {
      const double re = out[k], im = out[kWindow / 2 + k];
      power[k] += re * re + im * im;
    }
    ++windows;
  }
  // windows is at least 1 here, since the length check above guarantees one full window.
  for (double& p : power) p /= windows;
  return power;
}

// The lowest strong spectral peak of the held note, kept only where it lies
// within a semitone of an octave of the note (otherwise it is a partial or
// noise, not the pitch a listener hums).
float HeldFundamental(const std::vector<float>& mid, int held_frames, int note, double rate) {
  // Only the held part before release is read; a negative held_frames counts as 0.
  const size_t held = std::min(mid.size(), static_cast<size_t>(std::max(0, held_frames)));
  if (held < 4096) return 0.0f;
  const double hz = PitchHz(std::span<const float>(mid.data(), held), rate);
  if (hz <= 0.0) return 0.0f;
  if (note < 0) return static_cast<float>(hz);
  const double octaves = std::log2(hz / NoteHz(note));
  // Distance from the nearest whole octave of the note: for note 60 (261.6 Hz), 523 Hz sits 0
  // cents off and is kept, while 392 Hz sits about 0.585 octave up, 498 cents from the nearest
  // octave, and is dropped.
  if (std::fabs(octaves - std::round(octaves)) * 1200.0 > 100.0) return 0.0f;
  return static_cast<float>(hz);
}

// Energy of 10 ms windows read every millisecond.
std::vector<double> EnergyEnvelope(const std::vector<float>& mid, double rate) {
  // At 48000 Hz, this gives 480-sample windows every 48 samples.
  const size_t window = static_cast<size_t>(rate / 100.0);
  const size_t hop = static_cast<size_t>(rate / 1000.0);
  std::vector<double> energy;
  if (mid.size() < window || hop == 0) return energy;
  // Prefix sums of squares turn each window's energy into one subtraction.
  std::vector<double> prefix(mid.size() + 1, 0.0);
  for (size_t i = 0; i < mid.size(); ++i) prefix[i + 1] = prefix[i] + static_cast<double>(mid[i]) * mid[i];
  for (size_t at = 0; at + window <= mid.size(); at += hop) energy.push_back(prefix[at + window] - prefix[at]);
  return energy;
}

// Seconds from reading `from` of the envelope until it first falls 20 dB
// below that reading, placed between two readings; -1 when it never does
// (or there was nothing to fall from).
float FallTime(const std::vector<double>& energy, size_t from, double rate) {
  if (from >= energy.size() || energy[from] <= 1e-12) return -1.0f;
  // The hop is truncated as in EnergyEnvelope so that readings convert to the same seconds.
  const double hop_s = static_cast<double>(static_cast<size_t>(rate / 1000.0)) / rate;
  // One hundredth of the energy is 20 dB down.
  const double target = energy[from] * 0.01;
  for (size_t i = from + 1; i < energy.size(); ++i) {
    if (energy[i] > target) continue;
    const double before = energy[i - 1], after = energy[i];
    // Linear interpolation between the two readings: before 0.02, after 0.005 and target 0.01 give
    // a fraction of 0.667.
    const double fraction = before > after ? (before - target) / (before - after) : 1.0;
    // Reading i - 1 lies i - from - 1 hops after from, and the fraction adds the part of the last
    // hop.
    return static_cast<float>((static_cast<double>(i - from - 1) + fraction) * hop_s);
  }
  return -1.0f;
}

bool ParseFloat(std::string_view text, float& value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // The whole text must parse and be finite: "1.5x" and "inf" both fail.
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

std::string Differs(const char* figure, float expected, float measured, float tolerance,
                    const char* unit) {
  // snprintf cuts off anything longer than 159 characters.
  char line[160];
  std::snprintf(line, sizeof line, "%s expected %.3f measured %.3f (tolerance %.3f%s)", figure,
                expected, measured, tolerance, unit);
  return line;
}

// A fall that never reached 20 dB within the take matches one that reaches
// it only at its very end; otherwise the two times compare directly.
void CompareFall(const char* figure, float expected, float measured, std::vector<std::string>& out) {
  // When exactly one side found no fall, the pair fails only if the found fall came before 0.30 s:
  // an expected -1 against a measured 0.5 passes, while against 0.2 it fails.
  if ((expected < 0.0f) != (measured < 0.0f)) {
    if (std::max(expected, measured) < kLateFallS) out.push_back(Differs(figure, expected, measured, 0.0f, " s"));
    return;
  }
  // Both sides found no fall, so the two match.
  if (expected < 0.0f) return;
  const float tolerance = kDecayToleranceAbs + kDecayToleranceRel * expected;
  if (std::fabs(expected - measured) > tolerance) {
    out.push_back(Differs(figure, expected, measured, tolerance, " s"));
  }
}

}  // namespace

SoundFingerprint Fingerprint(const Recording& take, int held_frames, int note, double rate) {
  SoundFingerprint f;
  const std::vector<float> mid = Mid(take);
  // An empty take gives the default fingerprint.
  if (mid.empty()) return f;
  double mid_sum = 0.0, side_sum = 0.0;
  float peak = 0.0f;
  for (size_t i = 0; i < mid.size(); ++i) {
    // Width is the square root of side energy over mid energy, so a mono take gives 0.
    const double side = 0.5 * (static_cast<double>(take.left[i]) - take.right[i]);
    mid_sum += static_cast<double>(mid[i]) * mid[i];
    side_sum += side * side;
    // The peak is taken over both channels, not over the mid signal.
    peak = std::max({peak, std::fabs(take.left[i]), std::fabs(take.right[i])});
  }
  f.rms_db = ToDb(mid_sum / static_cast<double>(mid.size()));
  f.peak_db = ToDb(static_cast<double>(peak) * peak);
  f.width = mid_sum > 0.0 ? static_cast<float>(std::sqrt(side_sum / mid_sum)) : 0.0f;
  // The cap keeps a nearly silent mid with a loud side from giving a huge width.
  f.width = std::min(f.width, 10.0f);

  const std::vector<double> power = AveragePowerSpectrum(mid);
  double total = 0.0, magnitude_sum = 0.0, weighted = 0.0;
  std::array<double, kFingerprintBands> band{};
  for (size_t k = 0; k < power.size(); ++k) {
    // Bin k lies at k * rate / 4096 Hz: at 48000 Hz, bin 10 is 117 Hz and lands in band 1.
    const double hz = static_cast<double>(k) * rate / kWindow;
    int b = 0;
    while (b < kFingerprintBands - 1 && hz >= kBandEdgesHz[b]) ++b;
    band[b] += power[k];
    total += power[k];
    // DC counts toward the bands and the total but not toward the centroid; the centroid weighs
    // magnitudes, as SpectralCentroidHz does.
    if (k > 0) {
      const double m = std::sqrt(power[k]);
      magnitude_sum += m;
      weighted += m * hz;
    }
  }
  f.centroid_hz = magnitude_sum > 0.0 ? static_cast<float>(weighted / magnitude_sum) : 0.0f;
  for (int b = 0; b < kFingerprintBands; ++b) {
    // Each band is its share of the total power in dB, clamped at -60 dB.
    f.bands_db[b] = total > 0.0 ? std::max(kBandFloorDb, ToDb(band[b] / total)) : kBandFloorDb;
  }
  f.f0_hz = HeldFundamental(mid, held_frames, note, rate);
  const std::vector<double> energy = EnergyEnvelope(mid, rate);
  if (!energy.empty()) {
    // Decay is timed from the loudest reading of the envelope.
    const size_t loudest =
        static_cast<size_t>(std::max_element(energy.begin(), energy.end()) - energy.begin());
    f.decay_s = FallTime(energy, loudest, rate);
    // Readings come one per hop, so at 48000 Hz, 9600 held frames divided by 48 give reading 200,
    // the note-off point; when that lies past the envelope, the tail is -1.
    const size_t release = static_cast<size_t>(std::max(0, held_frames)) / static_cast<size_t>(rate / 1000.0);
    f.tail_s = FallTime(energy, release, rate);
  }
  return f;
}

std::string FormatFingerprint(const SoundFingerprint& f) {
  char text[512];
  int n = std::snprintf(text, sizeof text,
                        "rms=%.2f peak=%.2f centroid=%.1f f0=%.2f width=%.3f decay=%.3f tail=%.3f "
                        "bands=",
                        f.rms_db, f.peak_db, f.centroid_hz, f.f0_hz, f.width, f.decay_s, f.tail_s);
  // The loop stops once a write fails or the buffer is full, leaving the text truncated.
  for (int b = 0; b < kFingerprintBands && n > 0 && n < static_cast<int>(sizeof text); ++b) {
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), b ? ",%.1f" : "%.1f",
                       f.bands_db[b]);
  }
  return text;
}

std::optional<SoundFingerprint> ParseFingerprint(std::string_view text) {
  SoundFingerprint f;
  int seen = 0;
  std::istringstream words{std::string(text)};
  std::string word;
  // Words are split on whitespace and may come in any order; a repeated key overwrites its value
  // and is counted again.
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = word.substr(0, eq);
    const std::string_view value = std::string_view(word).substr(eq + 1);
    float* target = nullptr;
    if (key == "rms") target = &f.rms_db;
    else if (key == "peak") target = &f.peak_db;
    else if (key == "centroid") target = &f.centroid_hz;
    else if (key == "f0") target = &f.f0_hz;
    else if (key == "width") target = &f.width;
    else if (key == "decay") target = &f.decay_s;
    else if (key == "tail") target = &f.tail_s;
    if (target != nullptr) {
      if (!ParseFloat(value, *target)) return std::nullopt;
      ++seen;
      continue;
    }
    if (key != "bands") return std::nullopt;
    size_t from = 0;
    for (int b = 0; b < kFingerprintBands; ++b) {
      const size_t comma = value.find(',', from);
      const bool last = b == kFingerprintBands - 1;
      // There must be exactly kFingerprintBands comma-separated values: a comma must be missing
      // only after the last one.
      if (last != (comma == std::string_view::npos)) return std::nullopt;
      const std::string_view part =
          value.substr(from, last ? std::string_view::npos : comma - from);
      if (!ParseFloat(part, f.bands_db[b])) return std::nullopt;
      from = comma + 1;
    }
    ++seen;
  }
  // Eight accepted words: seven single figures plus the bands.
  if (seen != 8) return std::nullopt;
  return f;
}

std::vector<std::string> CompareFingerprints(const SoundFingerprint& e, const SoundFingerprint& m) {
  std::vector<std::string> out;
  if (std::fabs(e.rms_db - m.rms_db) > kRmsToleranceDb) {
    out.push_back(Differs("rms_db", e.rms_db, m.rms_db, kRmsToleranceDb, " dB"));
  }
  if (std::fabs(e.peak_db - m.peak_db) > kPeakToleranceDb) {
    out.push_back(Differs("peak_db", e.peak_db, m.peak_db, kPeakToleranceDb, " dB"));
  }
  // Centroid tolerance is 3 % plus 1 Hz: 31 Hz for an expected 1000 Hz.
  const float centroid_tolerance = kCentroidTolerance * e.centroid_hz + 1.0f;
  if (std::fabs(e.centroid_hz - m.centroid_hz) > centroid_tolerance) {
    out.push_back(Differs("centroid_hz", e.centroid_hz, m.centroid_hz, centroid_tolerance, " Hz"));
  }
  if ((e.f0_hz > 0.0f) != (m.f0_hz > 0.0f)) {
    out.push_back(Differs("f0_hz", e.f0_hz, m.f0_hz, 0.0f, " (pitched against unpitched)"));
  } else if (e.f0_hz > 0.0f) {
    // Cents of the measured pitch relative to the expected one; a positive result means sharp.
    const float cents = static_cast<float>(Cents(m.f0_hz, e.f0_hz));
    if (std::fabs(cents) > kPitchToleranceCents) {
      out.push_back(Differs("f0_hz", e.f0_hz, m.f0_hz, kPitchToleranceCents, " cents"));
    }
  }
  const float width_tolerance = kWidthToleranceAbs + kWidthToleranceRel * e.width;
  if (std::fabs(e.width - m.width) > width_tolerance) {
    out.push_back(Differs("width", e.width, m.width, width_tolerance, ""));
  }
  CompareFall("decay_s", e.decay_s, m.decay_s, out);
  CompareFall("tail_s", e.tail_s, m.tail_s, out);
  for (int b = 0; b < kFingerprintBands; ++b) {
    // Bands below -30 dB in both prints are skipped, since their shares are too faint to compare.
    if (e.bands_db[b] < kBandCompareFloorDb && m.bands_db[b] < kBandCompareFloorDb) continue;
    if (std::fabs(e.bands_db[b] - m.bands_db[b]) > kBandToleranceDb) {
      char figure[32];
      std::snprintf(figure, sizeof figure, "band%d_db", b);
      out.push_back(Differs(figure, e.bands_db[b], m.bands_db[b], kBandToleranceDb, " dB"));
    }
  }
  return out;
}

std::string FormatFingerprintTable(const std::vector<FingerprintRow>& rows,
                                   std::string_view heading) {
  std::string text;
  std::istringstream lines{std::string(heading)};
  std::string line;
  while (std::getline(lines, line)) text += "# " + line + "\n";
  for (const FingerprintRow& row : rows) text += row.name + " | " + FormatFingerprint(row.print) + "\n";
  return text;
}

std::optional<std::vector<FingerprintRow>> ReadFingerprintTable(const std::string& path,
                                                                std::string* error) {
  std::ifstream file(path);
  if (!file) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::vector<FingerprintRow> rows;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    const std::string trimmed = Trim(line);
    // Blank lines and lines starting with "#" are skipped, but they still advance the line number
    // used in errors.
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const size_t bar = trimmed.find(" | ");
    std::optional<SoundFingerprint> print;
    // Splits at the first " | ": the trimmed name comes before it and the fingerprint after it; a
    // line without one is rejected.
    if (bar != std::string::npos) print = ParseFingerprint(trimmed.substr(bar + 3));
    if (!print) {
      if (error) *error = path + ":" + std::to_string(number) + ": not a fingerprint row";
      return std::nullopt;
    }
    rows.push_back({Trim(std::string_view(trimmed).substr(0, bar)), *print});
  }
  return rows;
}

}  // namespace fent::harness

// Codes the speech model's word banks: reads the spoken words (WAV files made
// by tools/word_banks/speak_words.sh from tools/word_banks/words.txt),
// analyses each 25 ms frame by linear prediction (ten reflection
// coefficients, energy, pitch and voicing), quantizes to the coded word
// format and writes the C++ source that embeds the five banks.
//
//   bash tools/word_banks/speak_words.sh /tmp/words
//   fent_make_word_banks tools/word_banks/words.txt /tmp/words
//       modules/plaits/speech/LpcWordBanksData.cpp
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/speech/LpcFrame.h"
#include "modules/plaits/speech/LpcSpeechSynth.h"
#include "modules/plaits/speech/LpcWordBank.h"
#include "modules/plaits/speech/LpcWordWriter.h"

using namespace fent::plaits;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 8000;
constexpr int kFrame = 200;   // 25 ms
constexpr int kWindow = 400;  // analysis window, centred on the frame
constexpr int kOrder = 10;

bool ReadWav(const std::string& path, std::vector<double>* samples, int* rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
  auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
  auto u16 = [&](size_t at) { return b[at] | b[at + 1] << 8; };
  size_t at = 12;
  int channels = 1, bits = 16;
  while (at + 8 <= b.size()) {
    const uint32_t size = u32(at + 4);
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      channels = u16(at + 10);
      *rate = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      if (bits != 16) return false;
      const size_t n = std::min<size_t>(size, b.size() - at - 8) / (2 * channels);
      for (size_t i = 0; i < n; ++i) {
        samples->push_back(static_cast<int16_t>(u16(at + 8 + i * 2 * channels)) / 32768.0);
      }
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// Windowed-sinc resampling to 8 kHz with a cutoff at 3.6 kHz.
std::vector<double> Resample(const std::vector<double>& x, int rate) {
  const double step = static_cast<double>(rate) / kRate;
  const double cutoff = 3600.0 / rate;
  const int taps = 48;
  std::vector<double> y;
  for (double t = 0.0; t < x.size(); t += step) {
    const int centre = static_cast<int>(t);
    double sum = 0.0;
    for (int i = centre - taps; i <= centre + taps; ++i) {
      if (i < 0 || i >= static_cast<int>(x.size())) continue;
      const double d = i - t;
      const double sinc = d == 0.0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * d) / (kPi * d);
      const double w = 0.5 + 0.5 * std::cos(kPi * d / (taps + 1));
      sum += x[i] * sinc * w;
    }
    y.push_back(sum);
  }
  return y;
}

template <typename T, size_t N>
int Nearest(const T (&table)[N], double value, int first = 0) {
  int best = first;
  for (int i = first; i < static_cast<int>(N); ++i) {
    if (std::fabs(table[i] - value) < std::fabs(table[best] - value)) best = i;
  }
  return best;
}

struct Analysis {
  double rms = 0.0;
  bool hiss = false;  // a fricative, mostly above what 8 kHz can carry
  double k[kOrder] = {};
  double prediction_gain = 1.0;  // product of (1 - k^2)
  int period = 0;                // samples; 0 = unvoiced
};

Analysis Analyse(const std::vector<double>& x, int frame) {
  Analysis a;
  const int start = frame * kFrame + kFrame / 2 - kWindow / 2;
  std::vector<double> w(kWindow);
  double energy = 0.0;
  for (int i = 0; i < kWindow; ++i) {
    const int j = start + i;
    const double v = j >= 0 && j < static_cast<int>(x.size()) ? x[j] : 0.0;
    w[i] = v * (0.54 - 0.46 * std::cos(2.0 * kPi * i / (kWindow - 1)));
    if (i >= (kWindow - kFrame) / 2 && i < (kWindow + kFrame) / 2) energy += v * v;
  }
  a.rms = std::sqrt(energy / kFrame);

  double r[kOrder + 1];
  for (int lag = 0; lag <= kOrder; ++lag) {
    r[lag] = 0.0;
    for (int i = lag; i < kWindow; ++i) r[lag] += w[i] * w[i - lag];
    // A little lag window keeps the formants from getting needle-sharp.
    r[lag] *= std::exp(-0.5 * std::pow(2.0 * kPi * 40.0 * lag / kRate, 2.0));
  }
  r[0] = r[0] * 1.0001 + 1e-12;

  // Levinson-Durbin: reflection coefficients of the prediction-error
  // filter 1 + sum a_i z^-i, with the sign the synthesis lattice expects.
  double coefficients[kOrder + 1] = {1.0};
  double error = r[0];
  for (int m = 1; m <= kOrder; ++m) {
    double acc = r[m];
    for (int i = 1; i < m; ++i) acc += coefficients[i] * r[m - i];
    const double k = std::clamp(-acc / error, -0.995, 0.995);
    double next[kOrder + 1];
    for (int i = 0; i <= kOrder; ++i) next[i] = coefficients[i];
    for (int i = 1; i < m; ++i) next[i] = coefficients[i] + k * coefficients[m - i];
    next[m] = k;
    std::memcpy(coefficients, next, sizeof(next));
    error *= 1.0 - k * k;
    a.k[m - 1] = k;
  }

  // Pitch: the normalised autocorrelation of the low-passed frame, between
  // periods of 20 (400 Hz) and 160 (50 Hz) samples.
  std::vector<double> lp(kWindow);
  double state = 0.0;
  for (int i = 0; i < kWindow; ++i) {
    const int j = start + i;
    const double v = j >= 0 && j < static_cast<int>(x.size()) ? x[j] : 0.0;
    state += (v - state) * 0.35;
    lp[i] = state;
  }
  double best = 0.0;
  int best_lag = 0;
  for (int lag = 20; lag <= 160; ++lag) {
    double num = 0.0, e0 = 0.0, e1 = 0.0;
    for (int i = lag; i < kWindow; ++i) {
      num += lp[i] * lp[i - lag];
      e0 += lp[i] * lp[i];
      e1 += lp[i - lag] * lp[i - lag];
    }
    const double c = num / std::sqrt(e0 * e1 + 1e-18);
    // Prefer the shortest period among near-equal peaks (no octave drops).
    if (c > best * 1.08) {
      best = c;
      best_lag = lag;
    }
  }
  a.period = best > 0.45 ? best_lag : 0;
  return a;
}

// The RMS of the synthesizer's excitation for energy 1 (before the 1.5
// gain): the glottal pulse spread over a period, or full-scale noise.
double ExcitationRms(int period) {
  if (period == 0) return 1.0;
  double sum = 0.0;
  for (int i = 0; i < kLpcExcitationSize; i += 32) {
    const double v = kLpcExcitation.v[i] / 128.0;
    sum += v * v;
  }
  return std::sqrt(sum / period);
}

struct Coded {
  int energy = 0;
  int pitch = 0;
  int k[kOrder] = {};
};

// Codes one spoken word with its loudest frame at the given energy; returns
// its frame count.
int CodeWord(const std::vector<double>& speech, int rate, double loudest_energy,
             LpcWordWriter* out) {
  // Trim the silence around the word.
  double peak = 0.0;
  for (double v : speech) peak = std::max(peak, std::fabs(v));
  int first = 0, last = static_cast<int>(speech.size()) - 1;
  while (first < last && std::fabs(speech[first]) < 0.02 * peak) ++first;
  while (last > first && std::fabs(speech[last]) < 0.02 * peak) --last;
  first = std::max(0, first - kFrame * rate / kRate / 2);
  const std::vector<double> original(speech.begin() + first, speech.begin() + last + 1);
  const std::vector<double> x = Resample(original, rate);
  const int frames = static_cast<int>(x.size()) / kFrame + 1;

  std::vector<Analysis> analyses;
  double loudest = 0.0;
  for (int f = 0; f < frames; ++f) {
    Analysis a = Analyse(x, f);
    // Fricatives from the full-rate signal: many zero crossings (energy
    // mostly above 4 kHz), and their level as heard there.
    const int from = f * kFrame * rate / kRate;
    const int to = std::min<int>((f + 1) * kFrame * rate / kRate, original.size());
    int crossings = 0;
    double energy = 0.0;
    for (int i = std::max(from, 1); i < to; ++i) {
      crossings += (original[i] >= 0.0) != (original[i - 1] >= 0.0);
      energy += original[i] * original[i];
    }
    if (to - from > 1 && crossings > 0.3 * (to - from)) {
      a.hiss = true;
      a.period = 0;
      a.rms = std::sqrt(energy / (to - from));
    }
    analyses.push_back(a);
    loudest = std::max(loudest, a.rms);
  }
  // A lone voiced or unvoiced frame between two of the other kind is an
  // analysis slip: follow the neighbours.
  for (int f = 1; f + 1 < frames; ++f) {
    const bool a = analyses[f - 1].period != 0, b = analyses[f].period != 0,
               c = analyses[f + 1].period != 0;
    if (a == c && b != a) {
      analyses[f].period = a ? (analyses[f - 1].period + analyses[f + 1].period) / 2 : 0;
    }
  }

  std::vector<Coded> coded;
  std::vector<double> wanted;  // excitation level each frame asks for
  double most = 0.0;
  for (const Analysis& a : analyses) {
    Coded c;
    c.pitch = a.period == 0 ? 0 : Nearest(kLpcPitch, a.period, 1);
    // A fricative's spectrum lies mostly beyond 4 kHz: give it the hiss of
    // the built-in consonant frame instead of the band-limited remains.
    const LpcFrame& hiss = kLpcPhonemeFrames[6];
    c.k[0] = Nearest(kLpcK1, a.hiss ? hiss.k1 : a.k[0] * 32768.0);
    c.k[1] = Nearest(kLpcK2, a.hiss ? hiss.k2 : a.k[1] * 32768.0);
    c.k[2] = Nearest(kLpcK3, a.hiss ? hiss.k[0] : a.k[2] * 128.0);
    c.k[3] = Nearest(kLpcK4, a.hiss ? hiss.k[1] : a.k[3] * 128.0);
    c.k[4] = Nearest(kLpcK5, a.k[4] * 128.0);
    c.k[5] = Nearest(kLpcK6, a.k[5] * 128.0);
    c.k[6] = Nearest(kLpcK7, a.k[6] * 128.0);
    c.k[7] = Nearest(kLpcK8, a.k[7] * 128.0);
    c.k[8] = Nearest(kLpcK9, a.k[8] * 128.0);
    c.k[9] = Nearest(kLpcK10, a.k[9] * 128.0);
    // The residual the quantized filter leaves, as an excitation level.
    const double quantized[kOrder] = {
        kLpcK1[c.k[0]] / 32768.0, kLpcK2[c.k[1]] / 32768.0, kLpcK3[c.k[2]] / 128.0,
        kLpcK4[c.k[3]] / 128.0,   kLpcK5[c.k[4]] / 128.0,   kLpcK6[c.k[5]] / 128.0,
        kLpcK7[c.k[6]] / 128.0,   kLpcK8[c.k[7]] / 128.0,   kLpcK9[c.k[8]] / 128.0,
        kLpcK10[c.k[9]] / 128.0};
    double gain = 1.0;
    for (int i = 0; i < (c.pitch != 0 ? kOrder : 4); ++i) gain *= 1.0 - quantized[i] * quantized[i];
    const double level = a.rms * std::sqrt(gain) / ExcitationRms(a.period);
    wanted.push_back(a.rms < 0.02 * loudest ? 0.0 : level);
    most = std::max(most, wanted.back());
    coded.push_back(c);
  }
  // The loudest frame of every word gets the same energy.
  for (size_t f = 0; f < coded.size(); ++f) {
    const double energy = most > 0.0 ? wanted[f] / most * loudest_energy : 0.0;
    coded[f].energy = energy <= 0.0 ? 0 : std::max(1, Nearest(kLpcEnergy, energy));
    if (coded[f].energy == 15) coded[f].energy = 14;  // 15 ends the word
  }

  const Coded* previous = nullptr;
  for (const Coded& c : coded) {
    if (c.energy == 0) {
      out->Silence();
      continue;
    }
    const bool voiced = c.pitch != 0;
    const bool repeat = previous != nullptr && previous->energy != 0 &&
                        (previous->pitch != 0) == voiced &&
                        std::equal(c.k, c.k + (voiced ? kOrder : 4), previous->k);
    out->Frame(c.energy, repeat, c.pitch, c.k);
    previous = &c;
  }
  out->Silence();  // the held last frame
  out->EndWord();
  return static_cast<int>(coded.size()) + 1;
}

// The loudest sample the synthesizer makes of a coded word, played at its
// own pitch, frame by frame as the word player does.
double RenderedPeak(const std::vector<uint8_t>& word) {
  static LpcFrame frames[LpcWordBank::kMaxFrames];
  static int32_t starts[LpcWordBank::kMaxWords + 1];
  PlaitsBufferAllocator allocator;
  alignas(16) static uint8_t memory[sizeof(frames) + sizeof(starts) + 64];
  allocator.Init(memory, sizeof(memory));
  const LpcWordBankData data{word.data(), word.size()};
  LpcWordBank bank;
  bank.Init(&data, 1, &allocator);
  bank.LoadBank(0);
  LpcSpeechSynth synth;
  synth.Init();
  double peak = 0.0;
  for (int f = 0; f < bank.frame_count(); ++f) {
    const LpcFrame& a = bank.frames()[f];
    const LpcFrame& b = bank.frames()[std::min(f + 1, bank.frame_count() - 1)];
    synth.InterpolateFrames(a, b, 0.0f);
    float e[kFrame], s[kFrame];
    synth.Render(e, s, kFrame, 1.0f, 1.0f);
    for (float v : s) peak = std::max(peak, std::fabs(static_cast<double>(v)));
  }
  return peak;
}

// Codes a word as loud as it can be without the synthesizer's output
// reaching its clamp.
int CodeWordWithHeadroom(const std::vector<double>& speech, int rate, LpcWordWriter* out) {
  double energy = 190.0;
  LpcWordWriter word;
  int frames = 0;
  for (int attempt = 0; attempt < 12; ++attempt) {
    word = LpcWordWriter();
    frames = CodeWord(speech, rate, energy, &word);
    if (RenderedPeak(word.bytes()) < 1.2) break;
    energy *= 0.8;
  }
  out->Append(word);
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s words.txt <wav folder> out.cpp\n", argv[0]);
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::vector<std::string>> banks;
  std::string line;
  while (std::getline(list, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    if (line == "bank") {
      banks.emplace_back();
    } else if (!banks.empty()) {
      banks.back().push_back(line);
    }
  }
  if (banks.size() != 5) {
    std::fprintf(stderr, "the list holds %zu banks, not 5\n", banks.size());
    return 1;
  }

  std::string source =
      "// Made by tools/MakeWordBanks.cpp from the words in tools/word_banks/words.txt;\n"
      "// run it again rather than editing these bytes.\n"
      "#include \"modules/plaits/speech/LpcWordBanks.h\"\n\n"
      "#include <cstdint>\n\n"
      "namespace fent::plaits {\n"
      "namespace {\n\n";
  std::string table = "const LpcWordBankData kLpcWordBanks[kLpcWordBankCount] = {\n";
  for (size_t b = 0; b < banks.size(); ++b) {
    LpcWordWriter writer;
    int frames = 0;
    source += "// Bank " + std::to_string(b + 1) + ":";
    for (size_t w = 0; w < banks[b].size(); ++w) {
      char path[512];
      std::snprintf(path, sizeof(path), "%s/bank%zu_%02zu.wav", argv[2], b + 1, w + 1);
      std::vector<double> samples;
      int rate = 0;
      if (!ReadWav(path, &samples, &rate) || rate <= 0) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
      }
      frames += CodeWordWithHeadroom(samples, rate, &writer);
      source += " " + banks[b][w];
    }
    if (frames > LpcWordBank::kMaxFrames) {
      std::fprintf(stderr, "bank %zu needs %d frames, more than %d\n", b + 1, frames,
                   LpcWordBank::kMaxFrames);
      return 1;
    }
    std::printf("bank %zu: %zu words, %d frames, %zu bytes\n", b + 1, banks[b].size(), frames,
                writer.bytes().size());
    source += "\nconst uint8_t kBank" + std::to_string(b + 1) + "[" +
              std::to_string(writer.bytes().size()) + "] = {";
    for (size_t i = 0; i < writer.bytes().size(); ++i) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "0x%02X,", writer.bytes()[i]);
      source += (i % 16 == 0 ? "\n    " : " ") + std::string(hex);
    }
    source += "\n};\n\n";
    table += "    {kBank" + std::to_string(b + 1) + ", sizeof(kBank" + std::to_string(b + 1) +
             ")},\n";
  }
  source += "}  // namespace\n\n" + table + "};\n\n}  // namespace fent::plaits\n";
  FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  std::fwrite(source.data(), 1, source.size(), f);
  std::fclose(f);
  return 0;
}

#include "modules/elements/ElementsEngine.h"

#include <cmath>
#include <cstring>
#include <new>

namespace fent {

const char* const kElementsModelNames[4] = {"MODAL", "STRING", "STRINGS", "OMINOUS"};

namespace {

const ParamDesc kParams[kElementsParamCount] = {
    {"RESONATOR", "MODEL", kParamList, 0.0f, 4, kElementsModelNames},
    {"CONTOUR", "CONTR", kParamPercent, 1.0f, 0, nullptr},
    {"BOW", "BOW", kParamPercent, 0.0f, 0, nullptr},
    {"BLOW", "BLOW", kParamPercent, 0.0f, 0, nullptr},
    {"STRIKE", "STRIK", kParamPercent, 0.8f, 0, nullptr},
    {"BOW TIMBRE", "B.TMB", kParamPercent, 0.5f, 0, nullptr},
    {"FLOW", "FLOW", kParamPercent, 0.5f, 0, nullptr},
    {"BLOW TIMBRE", "W.TMB", kParamPercent, 0.5f, 0, nullptr},
    {"MALLET", "MALLT", kParamPercent, 0.5f, 0, nullptr},
    {"STRIKE TMBR", "S.TMB", kParamPercent, 0.5f, 0, nullptr},
    {"GEOMETRY", "GEOM", kParamPercent, 0.3f, 0, nullptr},
    {"BRIGHTNESS", "BRITE", kParamPercent, 0.5f, 0, nullptr},
    {"DAMPING", "DAMP", kParamPercent, 0.35f, 0, nullptr},
    {"POSITION", "POS", kParamPercent, 0.3f, 0, nullptr},
    {"SPACE", "SPACE", kParamPercent, 0.35f, 0, nullptr},
    {"TUNE", "TUNE", kParamSemitones, 0.5f, 0, nullptr},
};

const char kHelp[] =
    "MODEL|RESONATOR / STRING / OMINOUS\n"
    "CONTR|ENVELOPE SHAPE OF THE EXCITERS\n"
    "BOW|BOW LEVEL; B.TMB = BOW TEXTURE\n"
    "BLOW|BREATH LEVEL; FLOW, W.TMB = TONE\n"
    "STRIK|MALLET LEVEL; MALLT, S.TMB = TONE\n"
    "GEOM|SHAPE OF THE VIRTUAL OBJECT\n"
    "BRITE|BRIGHTNESS OF THE OBJECT\n"
    "DAMP|HOW LONG THE OBJECT RINGS\n"
    "POS|WHERE THE OBJECT IS EXCITED\n"
    "SPACE|BUILT-IN REVERB AND STEREO";

constexpr uint32_t kSeed[3] = {0x01234567u, 0x89abcdefu, 0x2468ace0u};

// Ceiling of the module's output. The loudest ordinary playing peaks near
// 1.1; only knob corners reach it.
constexpr float kPeakCeiling = 1.8f;
constexpr float kRackRate = 48000.0f;

}  // namespace

const ParamDesc* ElementsParams() { return kParams; }

int ElementsModelIndex(float knob) {
  if (!std::isfinite(knob)) return 0;
  const float v = std::floor(knob * 3.0f + 0.5f);
  if (v < 0.0f) return 0;
  if (v > 3.0f) return 3;
  return static_cast<int>(v);
}

const char* ElementsEngine::Name() { return "ELEMENTS"; }
const char* ElementsEngine::Subtitle() { return "MODAL SYNTHESIZER"; }
const char* ElementsEngine::Description() { return "BOW, BLOW AND STRIKE A VIRTUAL\nOBJECT. BUILT-IN SPACE REVERB"; }
EngineIdentity ElementsEngine::Identity() { return EngineIdentity{0x7CC4FF, "elements"}; }
const char* ElementsEngine::Help() { return kHelp; }
int ElementsEngine::ParamCount() { return kElementsParamCount; }
const ParamDesc* ElementsEngine::Params() { return kParams; }

void ElementsEngine::Init() {
  std::memset(reverb_memory_, 0, sizeof(reverb_memory_));
  // A second Init reuses the part it made the first time.
  if (!part_) part_.reset(new (std::nothrow) elements::ElementsPart());
  if (part_) {
    part_->Init(reverb_memory_);
    part_->Seed(kSeed, 3);
  }
  Resampler32To48 design;
  design.Init();
  for (int p = 0; p < kUpPhases; ++p) {
    const int next = (p + 2) % kUpPhases;
    for (int t = 0; t < kUpTaps; ++t) {
      const float c = design.coef(p, t);
      const float d = design.coef(next, t);
      up_coef_[p][t] = Float4{c, c, d, d};
    }
  }
  std::memset(up_line_, 0, sizeof(up_line_));
  std::memset(up_twice_, 0, sizeof(up_twice_));
  up_newest_ = kUpTaps - 1;
  up_phase_ = 0;
  block_position_ = 0;
  block_size_ = 0;
  samples_pulled_ = 0;
  peak_guard_.Init(kPeakCeiling, kRackRate);
  for (int i = 0; i < kElementsParamCount; ++i) knobs_[i] = kParams[i].default_value;
}

void ElementsEngine::NoteOn(int, float velocity) {
  gate_ = true;
  strength_ = std::isfinite(velocity) ? velocity : 0.8f;
}

void ElementsEngine::NoteOff() { gate_ = false; }

void ElementsEngine::Render(const float* params, float* left, float* right, int frames, float pitch) {
  if (params == nullptr || left == nullptr) return;
  if (!part_) {
    // Init could not make the part: stay silent.
    for (int j = 0; j < frames; ++j) left[j] = 0.0f;
    if (right != nullptr) {
      for (int j = 0; j < frames; ++j) right[j] = 0.0f;
    }
    return;
  }
  for (int i = 0; i < kElementsParamCount; ++i) {
    knobs_[i] = std::isfinite(params[i]) ? params[i] : kParams[i].default_value;
  }
  pitch_ = std::isfinite(pitch) ? pitch : 60.0f;
  for (int done = 0; done < frames; done += kUpPiece) {
    const int n = frames - done < kUpPiece ? frames - done : kUpPiece;
    UpsamplePiece(left + done, right != nullptr ? right + done : nullptr, n);
  }
  peak_guard_.Process(left, right, frames);
}

void ElementsEngine::UpsamplePiece(float* left, float* right, int frames) {
  // Every output frame reads the 16 newest inputs at its phase, then moves
  // the phase on by 2 of 3, taking one more input when it wraps. First the
  // inputs the whole piece takes...
  int end_phase = up_phase_;
  int pulls = 0;
  for (int j = 0; j < frames; ++j) {
    end_phase += 2;
    if (end_phase >= kUpPhases) {
      end_phase -= kUpPhases;
      ++pulls;
    }
  }
  // The line fills up over several pieces; when the next would not fit,
  // its 16 newest inputs move back to the start.
  if (up_newest_ + 1 + pulls > kUpLine) {
    const int oldest = up_newest_ + 1 - kUpTaps;
    std::memmove(up_line_, up_line_ + 2 * oldest, sizeof(float) * 2 * kUpTaps);
    std::memmove(up_twice_, up_twice_ + oldest, sizeof(Float4) * kUpTaps);
    up_newest_ = kUpTaps - 1;
  }
  PullSamples(up_line_ + 2 * (up_newest_ + 1), pulls);
  for (int k = up_newest_ + 1; k < up_newest_ + 1 + pulls; ++k) {
    const float l = up_line_[2 * k];
    const float r = up_line_[2 * k + 1];
    up_twice_[k] = Float4{l, r, l, r};
  }
  // ...then the frames two at a time, each lane summing its taps newest
  // first as a single interpolator would. The second frame of a pair takes
  // one input more than the first unless the first is at phase 0; the last
  // pair may run one frame past the piece, on inputs already pulled.
  int phase = up_phase_;
  int newest = up_newest_;
  for (int j = 0; j < frames; j += 2) {
    // The pair's inputs at each tap: two neighbours in the line, or at
    // phase 0 the same input twice.
    Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
    if (phase != 0) {
      const Float4* c = up_coef_[phase];
      const float* h = up_line_ + 2 * newest;
      for (int t = 0; t < kUpTaps; ++t) {
        Float4 x;
        std::memcpy(&x, h - 2 * t, sizeof(Float4));
        acc += c[t] * x;
      }
    } else {
      const Float4* c = up_coef_[0];
      const Float4* h = up_twice_ + newest;
      for (int t = 0; t < kUpTaps; ++t) acc += c[t] * h[-t];
    }
    // Two frames move the phase on by 4 = 1 of 3; each wrap takes an input.
    const int second = phase == 0 ? 2 : phase - 1;
    newest += (phase != 0 ? 1 : 0) + (second != 0 ? 1 : 0);
    phase = phase == kUpPhases - 1 ? 0 : phase + 1;
    left[j] = acc[0];
    if (right != nullptr) right[j] = acc[1];
    if (j + 1 < frames) {
      left[j + 1] = acc[2];
      if (right != nullptr) right[j + 1] = acc[3];
    }
  }
  up_phase_ = end_phase;
  up_newest_ += pulls;
}

void ElementsEngine::PullSamples(float* dst, int count) {
  for (int k = 0; k < count; ++k) {
    if (block_position_ >= block_size_) RenderPartBlock();
    dst[2 * k] = block_out_[block_position_];
    dst[2 * k + 1] = block_aux_[block_position_];
    ++block_position_;
  }
  samples_pulled_ += count;
}

void ElementsEngine::RenderPartBlock() {
  const float* k = knobs_;
  const int m = ElementsModelIndex(k[kElementsModel]);
  part_->set_ominous(m > 2);
  if (m <= 2) part_->set_resonator_model(m);

  elements::ElementsPatch* p = part_->mutable_patch();
  p->exciter_envelope_shape = k[kElementsContour];
  p->exciter_bow_level = k[kElementsBow];
  p->exciter_bow_timbre = k[kElementsBowTimbre];
  p->exciter_blow_level = k[kElementsBlow];
  p->exciter_blow_meta = k[kElementsFlow];
  p->exciter_blow_timbre = k[kElementsBlowTimbre];
  p->exciter_strike_level = k[kElementsStrike];
  p->exciter_strike_meta = k[kElementsMallet];
  p->exciter_strike_timbre = k[kElementsStrikeTimbre];
  p->resonator_geometry = k[kElementsGeometry];
  p->resonator_brightness = k[kElementsBrightness];
  p->resonator_damping = k[kElementsDamping];
  p->resonator_position = k[kElementsPosition];
  p->space = 2.0f * k[kElementsSpace];

  elements::ElementsPerformanceState performance;
  performance.gate = gate_;
  performance.note = k[kElementsTune] * 48.0f + pitch_ - 24.0f;
  performance.modulation = 0.0f;
  performance.strength = strength_;

  static const float kSilence[elements::kBlockSize] = {};
  part_->Process(performance, kSilence, kSilence, block_out_, block_aux_, elements::kBlockSize);
  block_size_ = elements::kBlockSize;
  block_position_ = 0;
}

std::string ElementsEngine::DisplayText(const float* params) {
  if (params == nullptr) return kElementsModelNames[0];
  return kElementsModelNames[ElementsModelIndex(params[kElementsModel])];
}

Engine* CreateElementsEngine() { return new ElementsEngine(); }

}  // namespace fent

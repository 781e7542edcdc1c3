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
  resampler_.Init();
  block_position_ = 0;
  block_size_ = 0;
  samples_pulled_ = 0;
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
  for (int j = 0; j < frames; ++j) {
    float l, r;
    resampler_.Read(l, r);
    left[j] = l;
    if (right != nullptr) right[j] = r;
    const int pulls = resampler_.Advance();
    for (int p = 0; p < pulls; ++p) PullSample();
  }
}

void ElementsEngine::PullSample() {
  if (block_position_ >= block_size_) RenderPartBlock();
  const float out = block_out_[block_position_];
  const float aux = block_aux_[block_position_];
  ++block_position_;
  ++samples_pulled_;
  resampler_.Push(out, aux);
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

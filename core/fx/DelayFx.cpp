// Tape-style stereo echo at 48 kHz: a tempo-synced delay time that glides
// (so tempo and note-value changes bend the pitch like tape), soft-clipped
// feedback, a tone control, ping-pong cross-feed and a slow wow. Wet only.
// Audio thread only, after Init.
#include <cmath>
#include <memory>
#include <new>

#include "core/module/ParamDesc.h"
#include "core/dsp/SoftClip.h"
#include "core/fx/DelayTimeBeats.h"
#include "core/fx/FxFactories.h"
#include "core/fx/FxParams.h"

namespace fent {
namespace {

constexpr float kSampleRate = 48000.0f;
constexpr float kMinDelay = 32.0f;
constexpr float kMaxDelay = 143936.0f;  // just under 3 s
constexpr float kMaxWowDepth = 0.004f;
// The line holds the longest delay stretched by the deepest wow plus the two
// interpolation taps, so the modulated read never reaches the newest audio.
constexpr int kLineLength = static_cast<int>(kMaxDelay * (1.0f + kMaxWowDepth)) + 3;
constexpr float kGlide = 0.0005f;
constexpr float kWowIncrement = 1.25e-5f;  // 0.6 Hz
constexpr float kWowWrap = 0.9999875f;
constexpr float kTwoPi = 6.28318530717959f;

class DelayFx final : public Effect {
 public:
  void Init() override {
    line_left_.reset(new (std::nothrow) float[kLineLength]());
    line_right_.reset(new (std::nothrow) float[kLineLength]());
    if (!line_left_ || !line_right_) {
      line_left_.reset();
      line_right_.reset();
    }
    write_index_ = 0;
  }

  void Process(const float* params, const float* in_left, const float* in_right, float* out_left,
               float* out_right, int frames, float bpm) override {
    if (!line_left_) {
      for (int n = 0; n < frames; ++n) out_left[n] = out_right[n] = 0.0f;
      return;
    }
    // A non-finite tempo counts as the slowest one.
    const float tempo = std::isfinite(bpm) && bpm > 20.0f ? bpm : 20.0f;
    float target = DelayTimeBeats(params[kDelayTime]) * (60.0f * kSampleRate) / tempo;
    target = target < kMinDelay ? kMinDelay : (target > kMaxDelay ? kMaxDelay : target);

    const float fb = ClampUnit(params[kDelayFeedback]) * 0.95f;
    const float ping = ClampUnit(params[kDelayPingPong]);
    const float straight = (1.0f - ping) * fb;
    const float cross = ping * fb;
    // Outside 0..1 the tone filters would turn unstable.
    const float tone = ClampUnit(params[kDelayTone]);
    const float u = 2.0f * tone - 1.0f;
    const float a_lp = u < 0.0f ? 0.08f + 1.8f * tone : 0.98f;
    const float a_hp = u > 0.0f ? 0.002f + 0.08f * u : 0.002f;
    const float depth = ClampUnit(params[kDelayWow]) * kMaxWowDepth;

    float* line_l = line_left_.get();
    float* line_r = line_right_.get();
    int i = write_index_;
    double delay = delay_;
    float wow = wow_phase_;
    float lp_l = lp_state_[0], lp_r = lp_state_[1];
    float hp_l = hp_state_[0], hp_r = hp_state_[1];
    const float dry = 1.0f - ping;

    // A piece at a time, the read offsets first: the wow and the glide do not
    // depend on the audio, and the sine's library calls then stay out of the
    // audio loop.
    float offsets[kMaxFrames];
    for (int start = 0; start < frames; start += kMaxFrames) {
      const int piece = frames - start < kMaxFrames ? frames - start : kMaxFrames;
      for (int m = 0; m < piece; ++m) {
        wow = wow + kWowIncrement >= 1.0f ? wow - kWowWrap : wow + kWowIncrement;
        delay += (target - delay) * kGlide;
        offsets[m] = static_cast<float>(delay) * (1.0f + depth * std::sin(kTwoPi * wow));
      }
      const float* in_l_piece = in_left + start;
      const float* in_r_piece = in_right + start;
      float* out_l_piece = out_left + start;
      float* out_r_piece = out_right + start;
      for (int m = 0; m < piece; ++m) {
        // Read offset behind the write position, split into whole samples
        // and a fraction so the index stays inside the line at any float
        // rounding.
        const float offset = offsets[m];
        const int whole = static_cast<int>(offset);
        const float frac = offset - static_cast<float>(whole);
        int k = i - whole - 1;
        if (k < 0) k += kLineLength;
        const int k1 = k + 1 == kLineLength ? 0 : k + 1;
        const float phi = 1.0f - frac;
        const float tap_l = line_l[k] + (line_l[k1] - line_l[k]) * phi;
        const float tap_r = line_r[k] + (line_r[k1] - line_r[k]) * phi;

        lp_l += (tap_l - lp_l) * a_lp;
        lp_r += (tap_r - lp_r) * a_lp;
        hp_l += (lp_l - hp_l) * a_hp;
        hp_r += (lp_r - hp_r) * a_hp;
        const float y_l = lp_l - hp_l;
        const float y_r = lp_r - hp_r;

        const float in_l = in_l_piece[m];
        const float in_r = in_r_piece[m];
        line_l[i] =
            0.5f * ping * (in_l + in_r) + dry * in_l + SoftClip(cross * y_r + straight * y_l);
        line_r[i] = SoftClip(straight * y_r + cross * y_l) + dry * in_r;

        out_l_piece[m] = y_l;
        out_r_piece[m] = y_r;
        i = i + 1 == kLineLength ? 0 : i + 1;
      }
    }

    write_index_ = i;
    delay_ = delay;
    wow_phase_ = wow;
    lp_state_[0] = lp_l;
    lp_state_[1] = lp_r;
    hp_state_[0] = hp_l;
    hp_state_[1] = hp_r;
  }

 private:
  std::unique_ptr<float[]> line_left_;
  std::unique_ptr<float[]> line_right_;
  int write_index_ = 0;
  // Smoothed delay time in samples. A new delay starts short and glides to
  // its time. Kept in double: in float the glide step falls below the
  // rounding step a few samples short of the target (up to 16 samples at
  // 3 s), so the echo would never land on the beat.
  double delay_ = 12000.0;
  float lp_state_[2] = {0.0f, 0.0f};
  float hp_state_[2] = {0.0f, 0.0f};
  float wow_phase_ = 0.0f;
};

static_assert(kLineLength > static_cast<int>(kMaxDelay * (1.0f + kMaxWowDepth)) + 1);

}  // namespace

Effect* CreateDelayFx() { return new (std::nothrow) DelayFx(); }

}  // namespace fent

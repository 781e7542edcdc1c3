/*
 * Computes the modulation routes' sources: LFO shape values, tempo-synced divisions with their
 * labels, rates in Hz, the rate text a route shows, and the engine's per-control-step update of
 * every route of a voice. UpdateModSources caches each LFO route's Hz rate and recomputes it only
 * when the knob, sync flag or synced tempo changes. It then advances the phase, drawing a new
 * random value at every cycle crossed, and shapes the phase. Other sources read this step's
 * marbles, image, stick or plug-in outputs instead.
 */
#include "core/engine/LfoRoutes.h"

#include <cmath>
#include <cstdio>

#include "core/engine/AudioEngine.h"
#include "core/module/ParamDesc.h"
#include "core/project/SharedValue.h"

namespace fent {
namespace {

struct SyncDivision {
  const char* label;
  // Length of one cycle in quarter notes: 1 BAR is 4, 1/8T is a third.
  float beats;
};

const SyncDivision kSyncDivisions[kLfoSyncDivisionCount] = {
    {"16 BAR", 64.0f}, {"8 BAR", 32.0f},       {"4 BAR", 16.0f}, {"2 BAR", 8.0f},
    {"1 BAR", 4.0f},   {"1/2", 2.0f},          {"1/4", 1.0f},    {"1/4T", 2.0f / 3.0f},
    {"1/8", 0.5f},     {"1/8T", 1.0f / 3.0f},  {"1/16", 0.25f},  {"1/16T", 1.0f / 6.0f},
    {"1/32", 0.125f},
};

constexpr float kTwoPi = 6.28318530717958647692f;

// Clamps into 0..12 so any division index reads a table entry: -3 gives 16 BAR, 20 gives 1/32.
int HoldDivision(int division) {
  return division < 0 ? 0 : (division >= kLfoSyncDivisionCount ? kLfoSyncDivisionCount - 1 : division);
}

}  // namespace

float LfoShapeValue(int shape, float q, float previous, float current) {
  switch (shape) {
    case 0:
      return std::sin(kTwoPi * q);
    case 1:
      // Triangle from -1 at q 0 up to 1 at q 0.5 and back to -1 at q 1.
      return q < 0.5f ? 4.0f * q - 1.0f : 3.0f - 4.0f * q;
    case 2:
      return 2.0f * q - 1.0f;
    case 3:
      return 1.0f - 2.0f * q;
    case 4:
      return q < 0.5f ? 1.0f : -1.0f;
    case kLfoSampleHold:
      return current;
    case kLfoSmoothRandom:
      // Smoothstep ease: q 0.5 gives the midpoint, and the slope is zero at both ends so cycles
      // join without a kink.
      return previous + (current - previous) * (q * q * (3.0f - 2.0f * q));
    default:
      return 0.0f;
  }
}

int LfoSyncDivision(float rate) { return OptionIndex(rate, kLfoSyncDivisionCount); }

const char* LfoSyncLabel(int division) { return kSyncDivisions[HoldDivision(division)].label; }

float LfoSyncBeats(int division) { return kSyncDivisions[HoldDivision(division)].beats; }

float LfoRateHz(const LfoRoute& route, float bpm) {
  if (route.sync) {
    if (!std::isfinite(bpm)) bpm = 120.0f;
    // At 120 BPM a 1/4 division runs at 2 Hz and a 1 BAR division at 0.5 Hz.
    return (bpm / 60.0f) / LfoSyncBeats(LfoSyncDivision(route.rate));
  }
  // 2000^rate as 2^(rate log2 2000): every route asks for it every control
  // step, and exp2 costs a fraction of pow.
  constexpr float kLog2TwoThousand = 10.965784284662087f;
  return 0.02f * std::exp2(ClampUnit(route.rate) * kLog2TwoThousand);
}

std::string LfoRateText(const LfoRoute& route) {
  if (route.source >= kRouteSourceStick0 && route.source < kRouteSourceStick0 + 4) return "STICK";
  if (route.sync) return LfoSyncLabel(LfoSyncDivision(route.rate));
  // A free rate does not depend on the tempo, so 120 only fills the argument.
  const float f = LfoRateHz(route, 120.0f);
  char text[32];
  if (f < 1.0f) {
    std::snprintf(text, sizeof text, "%.2fHz", static_cast<double>(f));
  } else if (f < 10.0f) {
    std::snprintf(text, sizeof text, "%.1fHz", static_cast<double>(f));
  } else {
    std::snprintf(text, sizeof text, "%dHz", static_cast<int>(f + 0.5f));
  }
  return text;
}

// Runs inside voice v's job: touches only that voice's LfoStates and reads
// the block's modulation source outputs (computed before the jobs start), the
// project's routes and the stick values, each as a whole value.
void AudioEngine::UpdateModSources(int v, int s, float dt, float bpm, unsigned shaped_routes) {
  // The sources after the LFO shapes tile 7..33, so the last branch below is
  // the plug-in's outputs.
  static_assert(kRouteSourceOwnImageLane == kRouteSourceMarbles0 + 4 &&
                kRouteSourceStick0 == kRouteSourceOwnImageLane + 1 &&
                kRouteSourceImageBand0 == kRouteSourceStick0 + 4 &&
                kRouteSourcePlugin0 == kRouteSourceImageBand0 + kImageBandCount &&
                kRouteSourceCount == kRouteSourcePlugin0 + kModPluginOutputs);
  VoiceState& vs = voices[v];
  for (int r = 0; r < kRouteCount; ++r) {
    const LfoRoute& route = project_.voice[v].lfo[r];
    LfoState& lfo = vs.lfo[r];
    const int source = SharedLoad(route.source);
    float value = 0.0f;
    float pitch_value;
    // LFO shapes first, the commonest sources (unknown sources give 0 but
    // still run their phase).
    if (source < kRouteSourceMarbles0 || source >= kRouteSourceCount) {
      const uint8_t sync = SharedLoad(route.sync);
      const float rate = SharedLoad(route.rate);
      // Recomputing only on a change keeps the exp2 out of most control steps.
      if (rate != lfo.rate_knob || sync != lfo.rate_sync || (sync && bpm != lfo.rate_bpm)) {
        LfoRoute copy = {};
        copy.sync = sync;
        copy.rate = rate;
        lfo.rate_hz = LfoRateHz(copy, bpm);
        lfo.rate_knob = rate;
        lfo.rate_sync = sync;
        lfo.rate_bpm = bpm;
      }
      float phase = lfo.phase + lfo.rate_hz * dt;
      // Capping the phase below 64 bounds the draw loop to at most 64 iterations.
      if (!(phase >= 0.0f && phase < 64.0f)) phase = 0.0f;  // NaN-safe, bounded loop
      if (phase >= 1.0f) {
        // If several cycles pass in one step, previous ends as the second-to-last draw; if one
        // passes, it is the old current value.
        float previous = lfo.rnd_cur;
        float current = lfo.rnd_cur;
        do {
          phase -= 1.0f;
          lfo.seed = XorShift32(lfo.seed);
          previous = current;
          current = XorShiftBipolar(lfo.seed);
        } while (phase >= 1.0f);
        lfo.rnd_prev = previous;
        lfo.rnd_cur = current;
      }
      SharedStore(lfo.phase, phase);
      // Routes outside the shaped mask still advance phase and random state, so they stay in step
      // when they return.
      if ((shaped_routes >> r & 1u) == 0) continue;  // value and pitch value kept
      float q = ClampUnit(SharedLoad(route.phase)) + phase;
      // The offset is at most 1 and the phase below 1, so one subtraction brings q back below 1.
      if (q >= 1.0f) q -= 1.0f;
      value = LfoShapeValue(source, q, lfo.rnd_prev, lfo.rnd_cur);
      pitch_value = value;
    } else if (source < kRouteSourceMarbles0 + 4) {
      value = marbles_out[s].scaled[source - kRouteSourceMarbles0];
      pitch_value = marbles_out[s].values[source - kRouteSourceMarbles0];
    } else if (source == kRouteSourceOwnImageLane) {
      // Voice v reads band v; voices beyond the last band share the last one.
      value = image_out[s][v < kImageBandCount - 1 ? v : kImageBandCount - 1];
      pitch_value = value;
    } else if (source >= kRouteSourceStick0 && source < kRouteSourceStick0 + 4) {
      float target = stick[source - kRouteSourceStick0].load(std::memory_order_relaxed);
      if (!std::isfinite(target)) target = 0.0f;
      // Moves a tenth of the way to the stick each control step, smoothing jumps; a non-finite
      // stick value pulls toward 0.
      value = lfo.value + (target - lfo.value) * 0.1f;
      pitch_value = value;
    } else if (source >= kRouteSourceImageBand0 && source < kRouteSourceImageBand0 + kImageBandCount) {
      value = image_out[s][source - kRouteSourceImageBand0];
      pitch_value = value;
    } else {  // kRouteSourcePlugin0 .. kRouteSourceCount - 1
      // Without a plug-in its sources give 0.
      value = mod_plugin_ != nullptr ? mod_outputs[s][source - kRouteSourcePlugin0] : 0.0f;
      pitch_value = value;
    }
    SharedStore(lfo.value, value);
    lfo.pitch_value = pitch_value;
  }
}

}  // namespace fent

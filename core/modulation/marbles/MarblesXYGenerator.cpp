/*
 * Runs the three X channels and the Y channel for one block, clocked by the T generator's ramps.
 * clock_source picks which ramps drive X1..X3. The Y clock is derived by dividing the divider
 * source by the y group's ratio, and that ramp is written into ramps.external. Each channel then
 * takes its group's settings, with bump or tilt mirroring them across X1..X3, and draws from its
 * own sequence. On a shared clock, X2 and X3 replay X1's values of the same block.
 */
#include "core/modulation/marbles/MarblesXYGenerator.h"

#include <cmath>

namespace fent {
namespace {

// Replay hashes of X1, X2, X3: X2 and X3 replay X1's values scrambled.
constexpr uint32_t kReplayHash[3] = {0u, 0xbeca55e5u, 0xf0cacc1au};

struct VoltageRange {
  float scale;
  float offset;
};
constexpr VoltageRange kVoltageRanges[3] = {{2.0f, 0.0f}, {5.0f, 0.0f}, {10.0f, -5.0f}};

float Frac(float x) { return x - std::floor(x); }

}  // namespace

void MarblesXYGenerator::Init(MarblesRandomStream* stream, float rate_hz) {
  for (int k = 0; k < kMarblesChannels; ++k) {
    sequences_[k].Init(stream);
    channels_[k].Init();
  }
  external_clock_.Init(8000.0f / rate_hz);
  divider_ = YDivider{0.0f, 0.0f, 1.0f, 0.99999f, 1, 0};
  external_clock_countdown_ = 16;
  for (uint8_t& r : resync_) r = 0;
}

void MarblesXYGenerator::Process(int clock_source, const MarblesGroupSettings& x,
                                 const MarblesGroupSettings& y, bool& reset,
                                 const uint8_t* external_gate_flags, const MarblesRamps& ramps,
                                 float* out, int n) {
  (void)external_gate_flags;  // the idle external clock's input
  if (n < 1) return;
  // Any value outside 0..3 falls back to the separate per-channel clocks.
  if (clock_source < 0 || clock_source > 3) clock_source = 0;

  const float* clocks[kMarblesChannels];
  const float* divider_source;
  if (clock_source == 0) {
    clocks[0] = ramps.slave[0];
    clocks[1] = ramps.master;
    clocks[2] = ramps.slave[1];
    divider_source = ramps.master;
  } else {
    const float* source =
        clock_source == 1 ? ramps.slave[0] : (clock_source == 2 ? ramps.master : ramps.slave[1]);
    clocks[0] = clocks[1] = clocks[2] = source;
    divider_source = source;
  }
  external_clock_countdown_ = 16;

  // Y clock: the source divided by the y group's ratio, restarted in step
  // with the source every `divide` of its cycles.
  if (reset) divider_.restart_pending = 1;
  const int p = y.ratio.multiply > 0 ? y.ratio.multiply : 1;
  const int q = y.ratio.divide > 0 ? y.ratio.divide : 1;
  float* y_ramp = ramps.external;
  for (int i = 0; i < n; ++i) {
    const float source = divider_source[i];
    float d = source - divider_.previous;
    if (d < 0.0f) {
      // The Y ramp is realigned to the source every q source cycles, or at once after a reset.
      // Zeroing d keeps the wrap from adding a step.
      if (divider_.restart_pending || divider_.countdown - 1 <= 0) {
        d = 0.0f;
        divider_.phase = source;
        divider_.countdown = q;
        // The ratio is p/q times 0.9999 so the ramp stays just below its wrap at max_phase: p = 1,
        // q = 3 rises once across three source cycles, and p = 2, q = 1 rises twice per cycle.
        divider_.ratio = 0.9999f * static_cast<float>(p) / static_cast<float>(q);
        divider_.max_phase = static_cast<float>(q);
        divider_.restart_pending = 0;
      } else {
        --divider_.countdown;
        d += 1.0f;
      }
    }
    divider_.phase += d;
    if (divider_.phase > divider_.max_phase) divider_.phase = divider_.max_phase;
    y_ramp[i] = Frac(divider_.ratio * divider_.phase);
    divider_.previous = source;
  }
  clocks[3] = y_ramp;

  for (int k = 0; k < kMarblesChannels; ++k) {
    const MarblesGroupSettings& g = k < 3 ? x : y;
    MarblesOutputChannel& channel = channels_[k];
    const int range = g.voltage_range < 0 ? 0 : (g.voltage_range > 2 ? 2 : g.voltage_range);
    channel.scale = kVoltageRanges[range].scale;
    channel.offset = kVoltageRanges[range].offset;

    // Bump flips X1 and X3 about 0.5 and leaves X2; tilt gives factors -1, 0 and 1 for X1..X3.
    float l = 1.0f;
    if (g.control_mode == kXModeBump) {
      l = k == 1 ? 1.0f : -1.0f;
    } else if (g.control_mode == kXModeTilt) {
      l = static_cast<float>(k - 1);
    }
    // Reflects each setting about 0.5: bias 0.7 with factor -1 becomes 0.3, and with factor 0
    // becomes 0.5.
    channel.spread = (g.spread - 0.5f) * l + 0.5f;
    channel.bias = (g.bias - 0.5f) * l + 0.5f;
    channel.steps = (g.steps - 0.5f) * l + 0.5f;
    channel.scale_index = g.scale_index;
    channel.register_mode = g.register_mode;
    channel.register_value = g.register_value;

    MarblesRandomSequence& own = sequences_[k];
    own.StopReplay();
    // Marks where this block's values start in the history, which is where X2 and X3 replay from.
    own.replay_start = own.history_head();
    if (g.length >= 1 && g.length <= kMarblesLoopSize) own.SetLength(g.length);
    own.set_deja_vu(g.deja_vu);
    if (reset) own.Restart();

    MarblesRandomSequence* sequence = &own;
    // X1 is processed first, so its values of this block exist before X2 and X3 replay them.
    if (clock_source != 0 && (k == 1 || k == 2)) {
      // On a shared clock X2 and X3 take X1's values of this block, each
      // scrambled into a different one.
      sequence = &sequences_[0];
      sequence->Replay(sequences_[0].replay_start, 0, kReplayHash[k]);
    }
    // Outputs are interleaved with a stride of kMarblesChannels, each channel writing from its own
    // offset.
    channel.Process(*sequence, clocks[k], out + k, n, kMarblesChannels);
  }
}

}  // namespace fent

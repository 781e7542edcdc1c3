// The digital oscillator of the braids voice: 34 shapes in 16-bit integer
// arithmetic at 96 kHz (oscillators, formants, FM, physical models, drums,
// noise and wavetables), one object with a common header and a block of
// state that each shape uses in its own way. The shapes are implemented by
// family in the Braids*Shapes.cpp files beside this one.
#pragma once

#include <cstdint>

#include "modules/braids/digital/BraidsSvf.h"

namespace fent {

enum BraidsDigitalShape : int32_t {
  kDigitalRing = 0,
  kDigitalSawSwarm,
  kDigitalComb,
  kDigitalToy,
  kDigitalZeroLpf,
  kDigitalZeroPkf,
  kDigitalZeroBpf,
  kDigitalZeroHpf,
  kDigitalVosim,
  kDigitalVowel,
  kDigitalVowelFof,
  kDigitalHarmonics,
  kDigitalFm,
  kDigitalFeedbackFm,
  kDigitalChaoticFm,
  kDigitalPlucked,
  kDigitalBowed,
  kDigitalBlown,
  kDigitalFluted,
  kDigitalStruckBell,
  kDigitalStruckDrum,
  kDigitalKick,
  kDigitalCymbal,
  kDigitalSnare,
  kDigitalWavetables,
  kDigitalWaveMap,
  kDigitalWaveLine,
  kDigitalWavePara,
  kDigitalFilteredNoise,
  kDigitalTwinPeaks,
  kDigitalClockedNoise,
  kDigitalGranular,
  kDigitalParticles,
  kDigitalDigiMod,
  kDigitalShapeCount,
};

namespace braids {

struct RingState { uint32_t phase[2]; };
struct SwarmState { uint32_t phase[6]; int32_t lp, bp; };
struct CombState { int16_t line[8192]; int32_t write; int32_t tuning; };
struct ToyState { int32_t counter; uint8_t held; };
struct ZeroState { uint32_t carrier_phase, half_phase, carrier_increment; int32_t integrator; bool sign; };
struct VosimState {
  uint32_t phase[2];
  int32_t dc_in, dc_out;  // the output's DC blocker
};
struct VowelState {
  uint32_t phase[3], increment[3];
  int32_t level[3];
  int32_t consonant_blocks;
  int32_t noise;
};
struct FofState { uint32_t phase; int32_t next_sample; int32_t lp[5], bp[5]; int32_t previous; };
struct HarmonicsState { uint32_t phase; int32_t amplitude[12]; int32_t previous; };
struct FmState { uint32_t modulator_phase; int32_t previous; };
struct BellState {
  uint32_t phase[11], increment[11];
  int32_t amplitude[11];
  int32_t next;
  int32_t previous;
};
struct PluckedString {
  int32_t length, shift, mask;
  uint32_t phase, increment, limit;
  int32_t position, countdown;
};
struct PluckedState {
  PluckedString strings[3];
  int16_t line[3][1025];
  int32_t next_string;  // plucked by the next strike
  int32_t struck;       // plucked by the last strike
  int32_t previous;
};
struct BowedState {
  int8_t neck[4096];
  int8_t bridge[1024];
  uint32_t counter;
  int32_t envelope;
  int32_t reflection;
  int32_t y1, y2;
  int32_t previous;
};
struct BlownState { int16_t line[2048]; uint32_t position; int32_t previous_x; int32_t output; };
struct FlutedState {
  int8_t bore[4096];
  int8_t jet[1024];
  uint32_t position;
  int32_t breath;
  int32_t loss, dc, previous_loss;
  int32_t previous;
};
struct DrumState {
  uint32_t phase[6], increment[6];
  int32_t amplitude[6], target[6];
  int32_t ya, yb, yc;
  int32_t previous;
};
struct KickState { BraidsExciter pulse[3]; BraidsSvf svf; int32_t smoothed; };
struct CymbalState { BraidsSvf svf[2]; uint32_t phase[6]; uint32_t clock; uint32_t rng; };
struct SnareState { BraidsExciter pulse[4]; BraidsSvf svf[3]; };
struct WavetableState { int32_t colour; };
struct WaveLineState { int32_t position; };
struct ParaState { uint32_t phase[4]; };
struct NoiseFilterState { int32_t lp, bp; };
struct TwinPeaksState { int32_t y1[2], y2[2]; };
struct ClockedNoiseState {
  int32_t timbre, colour;
  uint32_t seed, rng;
  uint32_t sample_clock, sequence;
  int32_t held;
};
struct GranularState { uint32_t phase[4], frequency[4], envelope[4], envelope_increment[4]; };
struct ParticlesState { int32_t y1[3], y2[3], a1[3], gain[3]; int32_t envelope; };
struct DigiModState { uint32_t symbol_phase; uint16_t counter; uint8_t byte; int32_t smoothed; };

union ShapeState {
  RingState ring;
  SwarmState swarm;
  CombState comb;
  ToyState toy;
  ZeroState zero;
  VosimState vosim;
  VowelState vowel;
  FofState fof;
  HarmonicsState harmonics;
  FmState fm;
  BellState bell;
  PluckedState plucked;
  BowedState bowed;
  BlownState blown;
  FlutedState fluted;
  DrumState drum;
  KickState kick;
  CymbalState cymbal;
  SnareState snare;
  WavetableState wavetable;
  WaveLineState wave_line;
  ParaState para;
  NoiseFilterState noise;
  TwinPeaksState twin;
  ClockedNoiseState clocked;
  GranularState granular;
  ParticlesState particles;
  DigiModState digi;
};

}  // namespace braids

class BraidsDigitalCore {
 public:
  // Cleared state, strike and init raised, as on a new note of a new shape.
  void Init();
  // Renders size samples of `shape` into out (the comb filter processes out
  // in place). sync_in is accepted for symmetry and ignored.
  void Render(const uint8_t* sync_in, int16_t* out, int size);

  uint32_t phase = 0;
  uint32_t phase_increment = 1;
  uint32_t delay = 0;
  int16_t timbre = 0;
  int16_t colour = 0;
  int16_t previous_timbre = 0;
  int16_t pitch = 7680;
  bool init = true;
  bool strike = true;
  int32_t shape = 0;
  int32_t previous_shape = 0;
  braids::ShapeState state;

 private:
  // SAW SWARM's seven increments depend only on pitch and timbre; they are
  // kept with the pair they were computed for and reused while it holds.
  int32_t swarm_pitch_ = -1;
  int32_t swarm_timbre_ = -1;
  uint32_t swarm_increments_[7] = {};

  void ClearState();
  // Timbre ramp of the FM shapes at sample k (1..size).
  int32_t RampedTimbre(int k, int size) const;

  void RenderRing(int16_t* out, int size);
  void RenderSawSwarm(int16_t* out, int size);
  void RenderComb(int16_t* out, int size);
  void RenderToy(int16_t* out, int size);
  void RenderDigiMod(int16_t* out, int size);
  void RenderZero(int16_t* out, int size);
  void RenderVosim(int16_t* out, int size);
  void RenderVowel(int16_t* out, int size);
  void RenderVowelFof(int16_t* out, int size);
  void RenderHarmonics(int16_t* out, int size);
  void RenderFm(int16_t* out, int size);
  void RenderFeedbackFm(int16_t* out, int size);
  void RenderChaoticFm(int16_t* out, int size);
  void RenderStruckBell(int16_t* out, int size);
  void RenderPlucked(int16_t* out, int size);
  void RenderBowed(int16_t* out, int size);
  void RenderBlown(int16_t* out, int size);
  void RenderFluted(int16_t* out, int size);
  void RenderStruckDrum(int16_t* out, int size);
  void RenderKick(int16_t* out, int size);
  void RenderCymbal(int16_t* out, int size);
  void RenderSnare(int16_t* out, int size);
  void RenderWavetables(int16_t* out, int size);
  void RenderWaveMap(int16_t* out, int size);
  void RenderWaveLine(int16_t* out, int size);
  void RenderWavePara(int16_t* out, int size);
  void RenderFilteredNoise(int16_t* out, int size);
  void RenderTwinPeaks(int16_t* out, int size);
  void RenderClockedNoise(int16_t* out, int size);
  void RenderGranular(int16_t* out, int size);
  void RenderParticles(int16_t* out, int size);
};

}  // namespace fent

// The three effect slots inside the audio engine: each takes its send bus,
// and its wet output, scaled by the slot's return level, is added to the mix.
//
// Threads:
// - Init, Destroy, Swap and SyncToProject run on the main thread; Swap and
//   SyncToProject with the engine mutex held, so an effect is never replaced
//   while it processes. New effects are made and initialised (allocating)
//   outside the audio thread.
// - Process runs on the audio thread inside the block renderer, under the
//   engine mutex. It reads the project's knob values and return levels whole
//   (SharedLoad), as the interface may write them meanwhile.
// - The interface reads `meter` (relaxed atomics written once per block by
//   the audio thread) and follows `effect`/`type` without the lock: only the
//   main thread replaces them.
#pragma once

#include <atomic>

#include "core/fx/Effect.h"

namespace fent {

struct FxSlotState;

class FxRack {
 public:
  static constexpr int kSlots = 3;
  static constexpr int kMaxFrames = Effect::kMaxFrames;

  FxRack() = default;
  ~FxRack() { Destroy(); }
  FxRack(const FxRack&) = delete;
  FxRack& operator=(const FxRack&) = delete;

  // Fills the slots with clouds, delay and reverb, each initialised.
  void Init();
  // Deletes every effect, slot 0 first.
  void Destroy();
  // Puts an initialised effect of registry row type into slot, zeroes the
  // slot's meter and returns the previous effect for the caller to delete
  // (after releasing the engine mutex). With a slot or type out of range
  // nothing changes and effect itself comes back.
  Effect* Swap(int slot, int type, Effect* effect);
  // Gives every slot the effect its project id names (the slot's default
  // when the id names none); slots already running that type keep their
  // effect and its state.
  void SyncToProject(const FxSlotState* slots);
  // Runs the three effects on their sends and adds their outputs, times
  // returns[i], into the mix. A non-finite output frame is silenced (both
  // channels) before it reaches the mix or the meter. frames is at most 192.
  void Process(const FxSlotState* slots, const float* returns, const float* const send_left[kSlots],
               const float* const send_right[kSlots], float* mix_left, float* mix_right, int frames,
               float bpm);

  std::atomic<float> meter[kSlots] = {};  // output level per slot (0 and up)
  Effect* effect[kSlots] = {};            // owned
  int type[kSlots] = {-1, -1, -1};        // registry row of each slot's effect

 private:
  float out_left_[kMaxFrames];
  float out_right_[kMaxFrames];
  // The second of the two 32 kHz effects that share a conversion pass.
  float pair_left_[kMaxFrames];
  float pair_right_[kMaxFrames];
};

}  // namespace fent

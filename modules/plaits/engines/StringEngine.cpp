/*
 * Plays three string voices in turn. Each rising edge retires the active voice and moves on to the
 * next one. The retired voice gets the pitch from a 16-entry history of per-block note
 * frequencies, read from kHistoryDelay blocks back. Every block, the active voice follows the
 * current note, while retired voices keep their frozen f0_. All voices render every block.
 */
#include "modules/plaits/engines/StringEngine.h"

#include <cstring>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"

namespace fent::plaits {

void StringEngine::Init(PlaitsBufferAllocator* allocator) {
  work_ = allocator->Allocate<float>(kPlaitsBlockSize);
  for (int i = 0; i < kVoiceCount; ++i) {
    voices_[i].Init(allocator);
    // A nonzero starting pitch is kept if a voice is struck before any history exists.
    f0_[i] = 0.01f;
  }
  f0_history_ = allocator->Allocate<float>(kHistorySize);
  if (f0_history_ != nullptr) std::memset(f0_history_, 0, kHistorySize * sizeof(float));
  history_write_position_ = 0;
  // Starting on the last voice makes the first strike land on voice 0.
  active_voice_ = kVoiceCount - 1;
}

void StringEngine::Reset() {
  if (f0_history_ != nullptr) std::memset(f0_history_, 0, kHistorySize * sizeof(float));
  history_write_position_ = 0;
  for (PlaitsStringVoice& v : voices_) v.Reset();
}

void StringEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                          size_t size, bool*) {
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  // The outputs are already zeroed, so missing buffers give silence.
  if (work_ == nullptr || f0_history_ == nullptr) return;

  const bool strike = (parameters.trigger & kTriggerRisingEdge) != 0;
  const bool unpatched = (parameters.trigger & kTriggerUnpatched) != 0;
  if (strike) {
    // The string that rang on keeps the pitch it was struck at. Nothing was
    // written that far back right after a reset: keep its pitch then.
    const float held =
        f0_history_[(history_write_position_ + kHistoryDelay) & (kHistorySize - 1)];
    // Zeros from Init or Reset mean nothing was written that far back, and then the voice keeps
    // its current pitch.
    if (held > 0.0f) f0_[active_voice_] = held;
    active_voice_ = (active_voice_ + 1) % kVoiceCount;
  }

  const float f0 = PlaitsNoteToFrequency(parameters.note);
  f0_[active_voice_] = f0;
  f0_history_[history_write_position_] = f0;
  history_write_position_ = (history_write_position_ - 1) & (kHistorySize - 1);

  // Squaring gives TIMBRE finer control near zero: 0.5 gives brightness 0.25.
  const float brightness = parameters.timbre * parameters.timbre;
  for (int i = 0; i < kVoiceCount; ++i) {
    const bool active = i == active_voice_;
    // Only the active voice gets the sustain and strike flags. All voices share the work_ block
    // and the zeroed out and aux.
    voices_[i].Render(unpatched && active, strike && active, parameters.accent, f0_[i],
                      parameters.harmonics, brightness, parameters.morph, work_, out, aux, size);
  }
}

}  // namespace fent::plaits

// The contract every plaits model follows. The plaits voice owns one object of
// each model class and drives the selected one 24 samples at a time; models
// are never deleted through this base, so it has no virtual destructor.
//
// Threads: Init runs where the owning module is initialised; Reset,
// LoadUserData and Render run on the thread that renders the voice, one call
// at a time. Nothing here is shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

// Largest number of samples a model renders per call.
constexpr size_t kPlaitsBlockSize = 24;
// The rate the models' pitch and time constants were designed for. The rack
// runs them unchanged at 48 kHz, so they play about 4.6 cents sharp.
constexpr float kPlaitsSampleRate = 47872.34f;
// Working memory shared by all models of one voice.
constexpr size_t kPlaitsSharedBufferSize = 16384;

class PlaitsBufferAllocator;

// Bits of PlaitsEngineParameters::trigger. 0 means patched and low.
enum PlaitsTriggerFlags : int32_t {
  kTriggerRisingEdge = 1,  // the trigger went high in this call
  kTriggerUnpatched = 2,   // no trigger in use (drone); set alone
  kTriggerHigh = 4,        // the trigger is high
};

struct PlaitsEngineParameters {
  int32_t trigger;  // PlaitsTriggerFlags
  float note;       // semitones on the MIDI scale, -119..120
  float timbre;     // 0..1
  float morph;      // 0..1
  float harmonics;  // 0..1
  float accent;     // 0..1
  // Set when nobody listens to aux (OUT/AUX at 0): a model may then leave
  // aux unwritten and skip the work that only feeds it.
  bool aux_unused = false;
};

// How the voice's output stage treats a model. A negative gain sends that
// channel through the limiter with the magnitude as pre-gain.
struct PlaitsPostProcessingSettings {
  float out_gain;
  float aux_gain;
  bool already_enveloped;  // the model shapes its own amplitude: no gate
};

class Engine {
 public:
  // Sets every member to its starting state and takes working memory.
  virtual void Init(PlaitsBufferAllocator* allocator) = 0;
  // Called on every switch to this model, after LoadUserData: rebuilds
  // whatever the model keeps in the shared working memory.
  virtual void Reset() = 0;
  // A model-specific data block, or null.
  virtual void LoadUserData(const uint8_t* data) = 0;
  // Writes exactly size (at most kPlaitsBlockSize) samples into out and aux
  // (aux may be left alone when parameters.aux_unused), full scale about +-1. *already_enveloped arrives holding the model's
  // setting and may be changed.
  virtual void Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                      size_t size, bool* already_enveloped) = 0;

  // Written by the voice; the models never read it.
  PlaitsPostProcessingSettings post_processing_settings{};

 protected:
  ~Engine() = default;
};

}  // namespace fent::plaits

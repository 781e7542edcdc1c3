// A stand-in for the front end while it does not exist: the program's start-up
// and shutdown order for the pieces that stand, then a few seconds of a fresh
// project rendered through the audio engine into memory, with a report of
// what happened.
//
// Threads: the main thread plays both the interface (pushing note events) and
// the audio device (calling AudioEngine::Process); the engine's worker
// threads render voices. No audio device is opened.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "core/project/SharedValue.h"

namespace {

constexpr int kDeviceFrames = 512;  // the audio device's buffer
constexpr float kSeconds = 3.0f;

// Worker threads: none on one hardware thread (or when unknown), else one
// fewer than the hardware threads, at most three.
int WorkerCount(unsigned cores) { return cores <= 1 ? 0 : static_cast<int>(std::min(cores - 1, 3u)); }

}  // namespace

int main() {
  using namespace fent;

  // Registry with the built-in modules (plug-ins would be loaded into it here).
  const int module_types = static_cast<int>(List().size());
  std::printf("[fentrola] %d module type(s) registered\n", module_types);

  // Settings with their defaults, then the one project record: zero bytes,
  // then constructed.
  Settings settings;
  void* memory = ::operator new(sizeof(ProjectState));
  std::memset(memory, 0, sizeof(ProjectState));
  ProjectState* project = new (memory) ProjectState();

  // The audio engine, started with its workers, then the first project reset
  // under the engine mutex.
  AudioEngine* engine = new AudioEngine(*project, settings);
  const unsigned cores = std::thread::hardware_concurrency();
  const int workers = WorkerCount(cores);
  engine->Start(workers);
  std::printf("[fentrola] %u cores, %d audio workers\n", cores, workers);
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    ResetProject(*project, *engine);
  }
  std::printf("[fentrola] project \"%s\" at %.0f bpm, %zu bytes\n", project->name,
              static_cast<double>(SharedLoad(project->bpm)), sizeof(ProjectState));

  // Middle C on every voice, as the interface would send it, and the
  // transport running; then the device pulls 512 frames at a time.
  for (int v = 0; v < kVoiceCount; ++v) {
    engine->PushEvent(AudioEvent{kNoteOn, static_cast<uint8_t>(v), 60, 110, 0});
  }
  engine->PushEvent(AudioEvent{kPlay, 0, 0, 0, 0});
  const int frames = static_cast<int>(kSeconds * kSampleRate);
  std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
  float voice_peak[kVoiceCount] = {};
  for (int at = 0; at < frames; at += kDeviceFrames) {
    const int n = std::min(kDeviceFrames, frames - at);
    engine->Process(&out[static_cast<size_t>(at) * 2], n);
    for (int v = 0; v < kVoiceCount; ++v) {
      voice_peak[v] = std::fmax(voice_peak[v], SharedLoad(engine->voices[v].meter));
    }
  }
  engine->PushEvent(AudioEvent{kAllNotesOff, 0, 0, 0, 0});
  engine->PushEvent(AudioEvent{kStop, 0, 0, 0, 0});
  std::vector<float> tail(static_cast<size_t>(kDeviceFrames) * 2);
  engine->Process(tail.data(), kDeviceFrames);

  float mix_peak = 0.0f;
  int non_finite = 0;
  for (float x : out) {
    if (!std::isfinite(x)) ++non_finite;
    mix_peak = std::fmax(mix_peak, std::fabs(x));
  }
  for (int v = 0; v < kVoiceCount; ++v) {
    Engine* module = engine->voices[v].engine;
    std::printf("[fentrola] V%-2d %-8s %-14s peak %.3f\n", v + 1, project->module_id[v],
                module != nullptr ? module->Name() : "(none)", static_cast<double>(voice_peak[v]));
  }
  std::printf("[fentrola] rendered %d frames (%.1f s) through the engine, %.1f ticks, load %.2f\n",
              frames, static_cast<double>(kSeconds), engine->tick(),
              static_cast<double>(engine->cpu_load.load()));
  std::printf("[fentrola] mix peak %.3f, %d non-finite sample(s)\n", static_cast<double>(mix_peak),
              non_finite);

  // Shutdown, in order: the engine (its workers first, then the modules),
  // then the project record.
  delete engine;
  project->~ProjectState();
  ::operator delete(memory);
  std::printf("[fentrola] done\n");
  return non_finite == 0 ? 0 : 1;
}

// A stand-in for the front end while it does not exist: the program's start-up
// and shutdown order for the pieces that stand, then a few seconds of a fresh
// project rendered into memory, with a report of what happened.
//
// Threads: everything runs on the main thread; no audio device is opened.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/Engine.h"
#include "core/EngineRegistry.h"
#include "core/ProjectState.h"
#include "core/Settings.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr int kControlFrames = 24;
constexpr float kSeconds = 3.0f;

struct VoiceRun {
  fent::Engine* module = nullptr;
  float peak = 0.0f;
  bool finite = true;
};

}  // namespace

int main() {
  using namespace fent;

  // Registry with the built-in modules (plug-ins would be loaded into it here).
  const int module_types = static_cast<int>(List().size());
  std::printf("[fentrola] %d module type(s) registered\n", module_types);

  // Settings with their defaults, then the one project record: zero bytes,
  // constructed, reset.
  Settings settings;
  void* memory = ::operator new(sizeof(ProjectState));
  std::memset(memory, 0, sizeof(ProjectState));
  ProjectState* project = new (memory) ProjectState();
  ResetProjectData(*project);
  std::printf("[fentrola] project \"%s\" at %.0f bpm, %zu bytes\n", project->name,
              static_cast<double>(project->bpm), sizeof(ProjectState));

  // Each voice's module made, initialised and struck with middle C.
  VoiceRun voices[kVoiceCount];
  for (int v = 0; v < kVoiceCount; ++v) {
    const int index = VoiceModuleIndex(*project, v);
    const RegistryEntry& entry = List()[static_cast<size_t>(index)];
    voices[v].module = entry.factory ? entry.factory() : nullptr;
    if (voices[v].module == nullptr) continue;
    voices[v].module->Init();
    voices[v].module->NoteOn(60, 0.8f);
  }

  // Render 24 frames at a time into memory, as the engine drives a voice.
  const int frames = static_cast<int>(kSeconds * kSampleRate);
  std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  std::vector<float> mix(static_cast<size_t>(frames) * 2, 0.0f);
  for (int v = 0; v < kVoiceCount; ++v) {
    Engine* module = voices[v].module;
    if (module == nullptr) continue;
    for (int at = 0; at < frames; at += kControlFrames) {
      module->Render(project->voice[v].values, &left[static_cast<size_t>(at)],
                     &right[static_cast<size_t>(at)], kControlFrames, 60.0f);
    }
    for (int n = 0; n < frames; ++n) {
      const float l = left[static_cast<size_t>(n)], r = right[static_cast<size_t>(n)];
      if (!std::isfinite(l) || !std::isfinite(r)) {
        voices[v].finite = false;
        continue;
      }
      voices[v].peak = std::fmax(voices[v].peak, std::fmax(std::fabs(l), std::fabs(r)));
      mix[static_cast<size_t>(2 * n)] += l * 0.1f;
      mix[static_cast<size_t>(2 * n + 1)] += r * 0.1f;
    }
  }

  float mix_peak = 0.0f;
  for (float x : mix) mix_peak = std::fmax(mix_peak, std::fabs(x));
  for (int v = 0; v < kVoiceCount; ++v) {
    Engine* module = voices[v].module;
    std::printf("[fentrola] V%-2d %-8s %-14s peak %.3f%s\n", v + 1, project->module_id[v],
                module != nullptr ? module->Name() : "(none)",
                static_cast<double>(voices[v].peak), voices[v].finite ? "" : " NON-FINITE");
  }
  std::printf("[fentrola] rendered %d frames (%.1f s) per voice, mix peak %.3f\n", frames,
              static_cast<double>(kSeconds), static_cast<double>(mix_peak));

  // Shutdown: modules, then the project record.
  for (VoiceRun& run : voices) delete run.module;
  project->~ProjectState();
  ::operator delete(memory);
  std::printf("[fentrola] done\n");
  return 0;
}

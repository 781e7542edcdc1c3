// The whole-project operations that must also bring the audio engine's
// voices and effect slots in line with the project's ids. Interface thread,
// engine mutex held by the caller.
#include "core/engine/AudioEngine.h"
#include "core/project/DemoProject.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectState.h"

namespace fent {
namespace {

void SyncEngineToProject(ProjectState& project, AudioEngine& engine) {
  // The place the last song stood at means nothing in this one.
  engine.RewindTransport();
  engine.SyncEnginesToProject();
  engine.fx_rack.SyncToProject(project.fx);
}

}  // namespace

void ResetProject(ProjectState& project, AudioEngine& engine) {
  ResetProjectData(project);
  SyncEngineToProject(project, engine);
}

bool LoadProjectText(const char* text, ProjectState& project, AudioEngine& engine) {
  if (!ReadProjectText(text, project)) return false;
  SyncEngineToProject(project, engine);
  return true;
}

void LoadDemoProject(ProjectState& project, AudioEngine& engine) {
  // The demo keeps the default modules and effects: the reset's
  // synchronisation is all it needs.
  BuildDemoProject(project);
  SyncEngineToProject(project, engine);
}

}  // namespace fent

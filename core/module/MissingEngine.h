// The placeholder module for a module id no loaded code provides (typically a
// plug-in that is not installed). It stands in on a voice, shows the id as
// its name, explains how to install the plug-in, owns no knobs and renders
// silence. The registry's placeholder entries and, until their own modules
// are built, the built-in entries make it.
//
// Threads: made on the main thread; Render, NoteOn and NoteOff (audio side)
// touch no state; Name and DisplayText (interface thread) read only the
// strings fixed at construction.
#pragma once

#include <string>

#include "core/module/Engine.h"

namespace fent {

class MissingEngine : public Engine {
 public:
  // A null id gives an empty id and name.
  explicit MissingEngine(const char* id);

  const std::string& id() const { return id_; }

  const char* Name() override;
  const char* Subtitle() override;
  const char* Description() override;
  EngineIdentity Identity() override;
  const char* Help() override;
  int ParamCount() override;
  const ParamDesc* Params() override;
  void Init() override;
  void NoteOn(int note, float velocity) override;
  void NoteOff() override;
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  std::string DisplayText(const float* params) override;

 private:
  std::string id_;
  std::string name_;  // id_ with a..z in upper case
};

}  // namespace fent

#include "core/module/MissingEngine.h"

#include <cstring>

namespace fent {
namespace {

// Help text with newline-separated lines, each split by '|'. Lines that begin with '|' have
// nothing before the bar. The test in MissingEngine_test.cpp checks this exact layout.
const char kHelp[] =
    "MISSING|THIS TRACK'S MODULE IS A PLUGIN\n"
    "|THAT IS NOT INSTALLED ON THIS DEVICE\n"
    "GET IT|FREE FROM THE PLUGINS PAGE\n"
    "|OF THE FENTROLA WEB SITE\n"
    "INSTALL|COPY ITS FOLDER INTO ports/fentrola/plugins\n"
    "|THEN RESTART FENTROLA\n"
    "KEPT|ITS SETTINGS AND STEPS STAY IN THE PROJECT\n"
    "A|ON THE NAME: CHOOSE ANOTHER MODULE";

}  // namespace

// A null id is stored as an empty string. name_ is built from id_, which is correct only because
// id_ is declared before name_ in the class.
MissingEngine::MissingEngine(const char* id) : id_(id != nullptr ? id : ""), name_(id_) {
  for (char& c : name_) {
    // Only ASCII a..z change; digits, punctuation and upper case stay as they are. For example,
    // "MiXed_9z" becomes "MIXED_9Z".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// The returned pointer stays valid for the engine's lifetime, because name_ is never changed after
// construction.
const char* MissingEngine::Name() { return name_.c_str(); }
const char* MissingEngine::Subtitle() { return "PLUGIN NOT INSTALLED"; }
const char* MissingEngine::Description() {
  return "THIS PROJECT USES A PLUGIN\nTHAT IS NOT IN plugins/";
}
// The colour and the id "missing" are the same for every instance, whatever module id it stands in
// for.
EngineIdentity MissingEngine::Identity() { return EngineIdentity{0x6F7B9C, "missing"}; }
const char* MissingEngine::Help() { return kHelp; }
int MissingEngine::ParamCount() { return 0; }
const ParamDesc* MissingEngine::Params() { return nullptr; }
void MissingEngine::Init() {}
void MissingEngine::NoteOn(int, float) {}
void MissingEngine::NoteOff() {}

// The params and pitch arguments are ignored. Returning early on zero or negative frames keeps a
// negative count from being cast to a huge size_t length.
void MissingEngine::Render(const float*, float* left, float* right, int frames, float) {
  if (frames <= 0) return;
  std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
  std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
}

std::string MissingEngine::DisplayText(const float*) { return "NOT INSTALLED"; }

}  // namespace fent

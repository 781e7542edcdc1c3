#include "core/ProjectModPlugin.h"

namespace fent {

// HOOK(plug-ins): until the plug-in loader is in the tree no modulation
// plug-in is ever loaded. When it lands, answer from ModulationPlugin() and
// ModulationPluginId(), holding SectionCount to 8 and SectionParamCount to 18
// and treating a null SectionParams table as 0 parameters.
bool ProjectModPluginLoaded() { return false; }
const char* ProjectModPluginId() { return ""; }
int ProjectModSectionCount() { return 0; }
int ProjectModSectionParamCount(int) { return 0; }
const ParamDesc* ProjectModSectionParams(int) { return nullptr; }

}  // namespace fent

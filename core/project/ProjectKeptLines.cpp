/*
 * Empties the kept-lines store and hands out the one instance of it that the program shares.
 */
#include "core/project/ProjectKeptLines.h"

namespace fent {

void ProjectKeptLines::Clear() {
  // Each voice slot stays in place; only its lines go.
  for (std::vector<std::string>& lines : kept_voice_lines) lines.clear();
  kept_mod_lines.clear();
  for (std::string& id : missing_module_ids) id.clear();
}

ProjectKeptLines& KeptProjectLines() {
  static ProjectKeptLines store;
  return store;
}

}  // namespace fent

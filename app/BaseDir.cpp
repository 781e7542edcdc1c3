#include "app/BaseDir.h"

namespace fent {

std::string ChooseBaseDir(const char* home_env, const char* program_folder) {
  // An empty FENTROLA_HOME would put every file at the root of the file
  // system ("/projects", "/settings.cfg"); it counts as not set.
  if (home_env && home_env[0] != '\0') return std::string(home_env);
  std::string dir = program_folder ? program_folder : "./";
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (dir.empty()) dir = ".";
  return dir;
}

}  // namespace fent

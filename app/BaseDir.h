// The base directory below which every file of the program lies.
#pragma once

#include <string>

namespace fent {

// FENTROLA_HOME when set and not empty, its text unchanged. Otherwise the
// program's folder as SDL reports it (or "./" when it reports none) with its
// trailing '/' and '\' removed; "." when nothing is left.
std::string ChooseBaseDir(const char* home_env, const char* program_folder);

}  // namespace fent

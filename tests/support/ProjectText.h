// Small helpers for tests that read a project file as text: a record reset
// as a new project, and a file's text cut into its lines.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/project/ProjectState.h"

namespace fent::testing {

inline std::unique_ptr<ProjectState> FreshProject() {
  auto p = std::make_unique<ProjectState>();
  ResetProjectData(*p);
  return p;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace fent::testing

#include "ui/widgets/FileNameField.h"

#include <cstring>

namespace fent {

bool FileNameFits(const std::string& name) {
  return name.size() < kFileNameFieldSize && name.find('\0') == std::string::npos;
}

bool StoreFileName(char (&field)[kFileNameFieldSize], const std::string& name) {
  if (!FileNameFits(name)) return false;
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), name.size());
  return true;
}

}  // namespace fent

#include "ui/widgets/FileNameField.h"

#include <cstring>

#include "core/text/NameText.h"

namespace fent {

bool FileNameFits(const std::string& name) {
  return name.size() < kFileNameFieldSize && name.find('\0') == std::string::npos;
}

std::optional<FileNameRefusal> RefuseFileName(const std::string& name) {
  // The control character first: the message then names the file, and
  // says what no shorter name would mend.
  if (HoldsControlCharacter(name)) {
    return FileNameRefusal{"CAN'T USE ", ShowControlCharacters(name),
                           HoldsLineBreak(name) ? " - NAME HOLDS A LINE BREAK" : " - NAME HOLDS A CONTROL CHARACTER"};
  }
  if (!FileNameFits(name)) return FileNameRefusal{kFileNameTooLongMessage, "", ""};
  return std::nullopt;
}

bool StoreFileName(char (&field)[kFileNameFieldSize], const std::string& name) {
  if (RefuseFileName(name)) return false;
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), name.size());
  return true;
}

}  // namespace fent

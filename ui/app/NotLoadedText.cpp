#include "ui/app/NotLoadedText.h"

namespace fent {

std::string FilesNotLoaded::Text(bool as_files) const {
  if (Count() == 0) return "";
  if (as_files) return std::to_string(Count()) + (Count() == 1 ? " FILE NOT LOADED" : " FILES NOT LOADED");
  std::string text;
  if (samples > 0) text = std::to_string(samples) + (samples == 1 ? " SAMPLE" : " SAMPLES");
  if (picture) text += text.empty() ? "PICTURE" : " + PICTURE";
  return text + " NOT LOADED";
}

std::string WithNotLoaded(const std::string& said, const FilesNotLoaded& missed, bool as_files) {
  const std::string words = missed.Text(as_files);
  if (words.empty()) return said;
  if (said.empty()) return words;
  return said + (said.find(" - ") == std::string::npos ? " - " : ", ") + words;
}

}  // namespace fent

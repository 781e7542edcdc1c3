#include "ui/app/NotLoadedText.h"

namespace fent {

std::string FilesNotLoaded::Text() const {
  if (Count() == 0) return "";
  std::string text;
  if (samples > 0) text = std::to_string(samples) + (samples == 1 ? " SAMPLE" : " SAMPLES");
  if (picture) text += text.empty() ? "PICTURE" : " + PICTURE";
  return text + " NOT LOADED";
}

std::string WithNotLoaded(const std::string& said, const FilesNotLoaded& missed) {
  const std::string words = missed.Text();
  if (words.empty()) return said;
  if (said.empty()) return words;
  return said + (said.find(" - ") == std::string::npos ? " - " : ", ") + words;
}

}  // namespace fent

/*
 * Builds the not-loaded wording: Text joins the nonzero counts and appends " NOT LOADED", and
 * WithNotLoaded attaches that wording to a status message after a dash, or after a comma when the
 * message already has one.
 */
#include "ui/app/NotLoadedText.h"

namespace fent {

namespace {

std::string Counted(int n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

}  // namespace

std::string FilesNotLoaded::Text(bool as_files) const {
  if (Count() == 0) return "";
  std::string text;
  // Only a part after the first gets the " + " separator, so 1 module and 2 samples give "1 MODULE
  // + 2 SAMPLES".
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " + ") + part; };
  if (modules > 0) add(Counted(modules, " MODULE", " MODULES"));
  if (as_files) {
    if (Files() > 0) add(Counted(Files(), " FILE", " FILES"));
  } else {
    if (samples > 0) add(Counted(samples, " SAMPLE", " SAMPLES"));
    if (picture) add("PICTURE");
  }
  return text + " NOT LOADED";
}

std::string WithNotLoaded(const std::string& said, const FilesNotLoaded& missed, bool as_files) {
  const std::string words = missed.Text(as_files);
  if (words.empty()) return said;
  if (said.empty()) return words;
  return said + (said.find(" - ") == std::string::npos ? " - " : ", ") + words;
}

}  // namespace fent

// What a load says of what its project names but could not put in use (a
// sample or picture missing, unreadable, or under a name this program
// refuses; a module that is not installed): how many, never which. The
// VOICE, RACK and IMAGE pages say which and why.
#pragma once

#include <string>

namespace fent {

struct FilesNotLoaded {
  int samples = 0;       // sample files not loaded: voices naming one file count it once
  bool picture = false;  // the scanner left without the picture named
  int modules = 0;       // module ids named that no installed module has, each once

  int Files() const { return samples + (picture ? 1 : 0); }
  int Count() const { return Files() + modules; }
  // "1 SAMPLE NOT LOADED", "2 SAMPLES NOT LOADED", "PICTURE NOT LOADED",
  // "1 SAMPLE + PICTURE NOT LOADED", "1 MODULE NOT LOADED", "1 MODULE + 2
  // SAMPLES NOT LOADED"; or, as_files, the shorter "1 FILE NOT LOADED", "3
  // FILES NOT LOADED", "1 MODULE + 3 FILES NOT LOADED". Empty when
  // everything loaded.
  std::string Text(bool as_files = false) const;
};

// said followed by what was not loaded: after a dash ("LOADED SLOT 01 - 1
// SAMPLE NOT LOADED"), or after a comma where said already has a dash
// ("SLOT 01 IS CUT SHORT - LOADED IN PART, 1 SAMPLE NOT LOADED"). said alone
// when everything loaded; the words alone when said is empty. as_files
// counts the samples and picture as files, for a said that leaves little
// room in the bar.
std::string WithNotLoaded(const std::string& said, const FilesNotLoaded& missed, bool as_files = false);

}  // namespace fent

// What a load says of the files its project names but could not put in use
// (a sample or picture missing, unreadable, or under a name this program
// refuses): how many, never which. The VOICE and IMAGE pages say which file
// and why.
#pragma once

#include <string>

namespace fent {

struct FilesNotLoaded {
  int samples = 0;       // sampler voices left without the sample they name
  bool picture = false;  // the scanner left without the picture named

  int Count() const { return samples + (picture ? 1 : 0); }
  // "1 SAMPLE NOT LOADED", "2 SAMPLES NOT LOADED", "PICTURE NOT LOADED",
  // "1 SAMPLE + PICTURE NOT LOADED"; empty when every file loaded.
  std::string Text() const;
};

// said followed by what was not loaded: after a dash ("LOADED SLOT 01 - 1
// SAMPLE NOT LOADED"), or after a comma where said already has a dash
// ("SLOT 01 IS CUT SHORT - LOADED IN PART, 1 SAMPLE NOT LOADED"). said alone
// when every file loaded; the words alone when said is empty.
std::string WithNotLoaded(const std::string& said, const FilesNotLoaded& missed);

}  // namespace fent

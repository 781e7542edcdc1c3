// Makes the files the demo project names (samples/glass_bell.wav,
// samples/chord_pad.wav, images/horizon.png) below the base directory given
// as the argument; the run command puts them into the program's base
// directory. Files that already exist are left alone unless --force is given.
//
//   fent_make_demo_assets <base directory> [--force]
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/DemoAssets.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "[fentrola] usage: %s <base directory> [--force]\n", argv[0]);
    return 2;
  }
  const bool force = argc > 2 && std::strcmp(argv[2], "--force") == 0;
  return fent::WriteDemoAssets(argv[1], force) == 0 ? 0 : 1;
}

#!/usr/bin/env bash
# Installs what is missing, builds in release mode and starts the program.
set -euo pipefail
# An unchanged tree starts no helper program before the instrument itself,
# each process start being time before the first frame.
case "$0" in
  */*) cd "${0%/*}/.." ;;
  *) cd .. ;;
esac
# Set-up and build only when a source, script or asset is newer than the last
# successful build: an unchanged tree starts at once.
stamp=build/release/.built
if [ ! -f "$stamp" ] || [ ! -x build/release/fent_make_demo_assets ] ||
   [ -n "$(find CMakeLists.txt cmake core modules ui app tools assets scripts -newer "$stamp" -print -quit 2>/dev/null)" ]; then
  bash scripts/setup.sh
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFENT_NATIVE=ON >/dev/null
  mkdir -p build/release
  touch build/release/.building  # edits made during the build count for the next run
  cmake --build build/release -j"$(nproc)"
  mv build/release/.building "$stamp"
fi

# The base directory: the folders the program reads and writes, and the demo
# project's samples and picture from our own generator (kept when present).
export FENTROLA_HOME="${FENTROLA_HOME:-$PWD/build/home}"
for folder in projects samples images recordings plugins; do
  [ -d "$FENTROLA_HOME/$folder" ] || mkdir -p "$FENTROLA_HOME/$folder"
done
# (the generator's and scripts/fonts.sh's files, checked here first)
if [ ! -f "$FENTROLA_HOME/samples/glass_bell.wav" ] || [ ! -f "$FENTROLA_HOME/samples/chord_pad.wav" ] ||
   [ ! -f "$FENTROLA_HOME/images/horizon.png" ]; then
  build/release/fent_make_demo_assets "$FENTROLA_HOME"
fi
# The interface fonts (from the set-up's cache) and our controller mappings;
# a mappings file already there is the user's and is kept.
fonts="$FENTROLA_HOME/assets/fonts"
if [ ! -s "$fonts/ChakraPetch-Medium.ttf" ] || [ ! -s "$fonts/ChakraPetch-SemiBold.ttf" ] ||
   [ ! -s "$fonts/ShareTechMono-Regular.ttf" ]; then
  bash scripts/fonts.sh "$FENTROLA_HOME" || echo "[run] fonts missing; text is drawn as plain bars" >&2
fi
[ -f "$FENTROLA_HOME/gamecontrollerdb.txt" ] || cp assets/gamecontrollerdb.txt "$FENTROLA_HOME/"

if [ -x build/release/fentrola ]; then
  exec build/release/fentrola "$@"
fi
exec build/release/fentrola_headless "$@"

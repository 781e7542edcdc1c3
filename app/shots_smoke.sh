#!/usr/bin/env bash
# The whole screenshot tour of the real program, headless (SDL's dummy video
# driver, the disk audio driver), in a scratch base directory: it must exit
# cleanly after writing all 77 pictures as 1024x768 BMP files, show a page on
# every one (the modulation plug-in's scenes excepted), write nothing into the
# base directory, and match the reference pictures in app/shots_reference
# within a small tolerance. Takes about half a minute (the tour runs at the
# program's 30 frames a second), so it is not part of the test suite.
#   bash app/shots_smoke.sh path/to/fentrola [FONTS_DIR] [--update]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"
fonts="${2:-$here/../build/home/assets/fonts}"
update="${3:-}"
if [ ! -f "$fonts/ShareTechMono-Regular.ttf" ]; then
  echo "SKIP: interface fonts missing in $fonts (run scripts/fonts.sh)"
  exit 0
fi
scratch="$(mktemp -d /tmp/fentrola_shots.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/base/assets/fonts" "$scratch/shots"
cp "$fonts"/*.ttf "$scratch/base/assets/fonts/"

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/audio.raw" \
  FENTROLA_HOME="$scratch/base" FENTROLA_SHOTS="$scratch/shots" \
  "$program" >"$scratch/log.txt" 2>&1
status=$?
if [ $status -ne 0 ]; then
  cat "$scratch/log.txt"
  echo "FAIL: exit status $status"
  exit 1
fi
grep -q "\[fentrola\] shutting down" "$scratch/log.txt" || { echo "FAIL: no orderly shutdown"; exit 1; }
written="$(find "$scratch/base" -type f ! -path "*/assets/fonts/*")"
if [ -n "$written" ]; then
  echo "FAIL: a screenshot run wrote files:"
  echo "$written"
  exit 1
fi
args=("$scratch/shots" "$here/shots_reference")
[ "$update" = "--update" ] && args+=(--update)
python3 "$here/shots_check.py" "${args[@]}"

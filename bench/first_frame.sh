#!/usr/bin/env bash
# Start-up time of the real program: from main's start to its first frame on
# screen, as the program logs it ("[fentrola] first frame after N ms"). Runs
# it headless (SDL's dummy video and audio drivers) in a scratch base
# directory holding the interface fonts and the demo's samples and picture,
# and quits it after the first frame. Two cases, each run RUNS times (median
# and minimum): the first start (no autosave: the demo project loads) and a
# later start (the autosave the first run left loads).
#   bash bench/first_frame.sh path/to/fentrola [RUNS] [FONTS_DIR]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
program="$1"
runs="${2:-7}"
fonts="${3:-$here/../build/home/assets/fonts}"
scratch="$(mktemp -d /tmp/fentrola_start.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
base="$scratch/base"
mkdir -p "$base"/{projects,samples,images,recordings,plugins,assets/fonts}
if [ -f "$fonts/ShareTechMono-Regular.ttf" ]; then
  cp "$fonts"/*.ttf "$base/assets/fonts/"
else
  echo "note: interface fonts missing in $fonts (scripts/fonts.sh): text is drawn as bars"
fi
assets="$(dirname "$program")/fent_make_demo_assets"
if [ -x "$assets" ]; then
  "$assets" "$base" >/dev/null
else
  echo "note: $assets missing: the demo starts without its samples and picture"
fi

# One start; prints the logged milliseconds.
start_once() {
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy FENTROLA_HOME="$base" FENTROLA_QUIT_AFTER_FIRST_FRAME=1 \
    "$program" >"$scratch/log.txt" 2>&1
  local ms
  ms="$(sed -n 's/^\[fentrola\] first frame after \([0-9]*\) ms$/\1/p' "$scratch/log.txt")"
  if [ -z "$ms" ]; then
    cat "$scratch/log.txt" >&2
    echo "FAIL: no first frame logged" >&2
    exit 1
  fi
  echo "$ms"
}

# "label" then the figures of RUNS starts.
report() {
  local label="$1"
  shift
  local sorted
  sorted="$(printf '%s\n' "$@" | sort -n)"
  local median min
  median="$(echo "$sorted" | sed -n "$(((${#@} + 1) / 2))p")"
  min="$(echo "$sorted" | head -1)"
  echo "$label: median $median ms, min $min ms over ${#@} starts ($*)"
}

first=()
for ((i = 0; i < runs; ++i)); do
  rm -f "$base/projects/autosave.mrd" "$base/settings.cfg"
  first+=("$(start_once)") || exit 1
done
later=()
for ((i = 0; i < runs; ++i)); do
  later+=("$(start_once)") || exit 1
done
[ -f "$base/projects/autosave.mrd" ] || echo "note: no autosave was written; the later starts loaded the demo too"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
report "first start (demo project)" "${first[@]}"
report "later start (autosave)" "${later[@]}"

#!/usr/bin/env bash
# Starts the real program headless (SDL's dummy video driver, the disk audio
# driver) in a scratch base directory, fuzzes it for a few hundred frames with
# module and effect swaps, and checks that it exits cleanly, that it played
# sound with no sample that is not a finite number, and that it wrote none of
# the user's files. Words after the program name are the command that runs it
# (an emulator for a cross-built program).
#   bash app/fuzz_smoke.sh path/to/fentrola [runner...]
set -u
program="$1"
shift
home="$(mktemp -d /tmp/fentrola_smoke.XXXXXX)"
trap 'rm -rf "$home"' EXIT
audio="$home/audio.raw"

# A budget of 161 swaps a module or an effect in the first frame and every
# 40th after it.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" \
  FENTROLA_HOME="$home/base" FENTROLA_FUZZ=161 FENTROLA_FUZZ_SWAP=1 \
  "$@" "$program" >"$home/log.txt" 2>&1
status=$?
cat "$home/log.txt"
if [ $status -ne 0 ]; then
  echo "FAIL: exit status $status"
  exit 1
fi
grep -q "\[fentrola\] shutting down" "$home/log.txt" || { echo "FAIL: no orderly shutdown"; exit 1; }
saved="$(find "$home/base" -type f 2>/dev/null)"
if [ -n "$saved" ]; then
  echo "FAIL: a fuzz run wrote files:"
  echo "$saved"
  exit 1
fi
if [ ! -s "$audio" ]; then
  echo "FAIL: no audio was written through the disk driver"
  exit 1
fi
# Any byte other than 0 means a sample that is not silence.
if [ "$(tr -d '\000' <"$audio" | head -c 1 | wc -c)" -eq 0 ]; then
  echo "FAIL: the audio written is all silence"
  exit 1
fi
# The device takes 32-bit floats: none may be NaN or infinite.
bad="$(od -An -v -tf4 "$audio" | grep -c -i -E 'nan|inf')"
if [ "$bad" -ne 0 ]; then
  echo "FAIL: $bad line(s) of the audio hold a sample that is not finite"
  exit 1
fi
echo "OK: $(stat -c %s "$audio") bytes of finite audio, nothing saved"

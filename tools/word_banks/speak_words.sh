#!/bin/bash
# Speaks every word of words.txt into a WAV file (bank1_01.wav, ...) in the
# folder given, with espeak-ng. Only the word bank generator needs this; the
# program and its build use the coded banks committed in the repository.
#
#   bash tools/word_banks/speak_words.sh /tmp/words
set -euo pipefail
out="${1:?usage: speak_words.sh <output folder>}"
list="$(dirname "$0")/words.txt"
command -v espeak-ng >/dev/null || { echo "espeak-ng is not installed (apt-get install espeak-ng)" >&2; exit 1; }
mkdir -p "$out"
bank=0
word=0
while IFS= read -r line; do
  line="${line%%#*}"
  [ -z "${line// }" ] && continue
  if [ "$line" = "bank" ]; then
    bank=$((bank + 1))
    word=0
    continue
  fi
  word=$((word + 1))
  file=$(printf '%s/bank%d_%02d.wav' "$out" "$bank" "$word")
  # A steady male voice at a moderate pace, a little low so the pitch
  # periods fit the coder's range comfortably.
  espeak-ng -v en-us -s 130 -p 40 -w "$file" -- "$line"
done < "$list"

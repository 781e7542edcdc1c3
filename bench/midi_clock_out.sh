#!/usr/bin/env bash
# MIDI clock out as a device on the cable sees it, through a pseudo-terminal
# standing in for the raw-MIDI node (the program's own MIDI layer and audio
# engine, headless; see tools/MidiClockProbe.cpp). Four runs of SECONDS each:
# the rack without other load, the pseudo-terminal alone (the floor under
# the rack's figures), then both again with two busy threads per hardware
# thread. The load average is printed beside each run. Last, how often the
# MIDI thread wakes with the transport stopped and the port open.
#   bash bench/midi_clock_out.sh path/to/fent_midi_clock_probe [SECONDS=20] [BUFFER=512]
set -u
probe="$1"
seconds="${2:-20}"
buffer="${3:-512}"
load=$(( 2 * $(nproc) ))
for threads in 0 "$load"; do
  "$probe" "$seconds" "$threads" "$buffer" | grep -v '^\[fentrola\]'
  echo
  "$probe" "$seconds" "$threads" "$buffer" pty | grep -v '^\[fentrola\]'
  echo
done
"$probe" 5 0 "$buffer" idle | grep 'stopped'

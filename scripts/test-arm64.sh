#!/usr/bin/env bash
# Cross-builds the program and the test suite for 64-bit Arm Linux (the
# handheld) with Debian's cross compiler and arm64 libraries, runs the tests
# under qemu user-mode emulation, and starts the arm64 program headless (dummy
# video, disk audio) on the demo project, which must exit cleanly with sound
# and no sample that is not finite. Installs what is missing first.
#   bash scripts/test-arm64.sh          # every test program
#   bash scripts/test-arm64.sh --ci     # the engine, one module per family,
#                                       # project files and the program, less
#                                       # the longest renders (what CI runs)
# FENT_JOBS sets the build's parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${FENT_JOBS:-$(nproc)}"
build=build/arm64

# Debian multiarch: the arm64 libraries install beside the host's own.
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
source scripts/install-missing.sh
install_missing arm64 cmake make pkg-config libstb-dev crossbuild-essential-arm64 qemu-user-static \
  libsdl2-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/arm64-toolchain.cmake \
  -DCMAKE_BUILD_TYPE=Release -DFENT_TESTS=ON >/dev/null

if [ "${1:-}" = "--ci" ]; then
  # The subset: the engine and its threads, the project files, one module of
  # each family (macro oscillator, resonator, modulation/drums, cross-modulator)
  # and the program itself.
  targets=(fentrola fentrola_headless fent_make_demo_assets fent_dsp_tests fent_core_engine_tests fent_core_project_tests
           fent_plaits_tests fent_rings_tests fent_peaks_tests fent_warps_tests)
  cmake --build "$build" -j"$jobs" --target "${targets[@]}"
  programs="$(IFS='|'; echo "${targets[*]:3}")"
  # Emulation runs these some 25 times slower than the processor would: the
  # tests that render many seconds of audio each (song and sequencer runs
  # over many bars, knob sweeps over every model) are left to the full run.
  long=(Sequencer.SongStartRowIsHeldToTheSongAndRowsLastTheirRepeatsInBars
        Sequencer.ProbabilityPassesAboutHalfAndRatchetsPassOrFailTogether
        Sequencer.MidiNotesOutFollowTheGateAndTheScale
        BlockRenderer.ASongWithoutLoopStopsAtTheEndOfItsLastRow
        BlockRenderer.IncomingClockTempoEstimate
        BlockRenderer.AQueuedPatternTakesEffectAtTheNextBarLine
        BlockRenderer.MidiClockOutSends24PerQuarterOnlyWhilePlayingAndNotFollowing
        ModulationSourceRoutes.SequencerClockedMarblesMoveOnlyWhilePlaying
        EngineSources.MarblesOnItsOwnClockFeedsRouteSourcesSevenToTen
        NoiseAndDrumModels.StayFiniteAndInRangeAtTheEndsOfEveryKnob
        OscillatorModels.PlayInTuneAcrossTheKeyboard
        OscillatorModels.FiniteBoundedAndRepeatableOverTheKnobGrid
        SpeechEngine.VowelsAreVoicedAtTheNoteWithTheirFormants
        RingsStringSynth.EnvelopeFinishesAndHoldsSilenceUnlessSustained)
  skip="$(IFS='|'; echo "${long[*]}")"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" -L "^($programs)\$" -E "^($skip)\$"
  ctest --test-dir "$build" --output-on-failure -R '^fentrola_fuzz_smoke$'
else
  cmake --build "$build" -j"$jobs"
  ctest --test-dir "$build" --output-on-failure -j"$jobs"
fi

# A fresh project rendered for a few seconds through the arm64 engine, every
# voice playing; it fails on a sample that is not finite.
qemu-aarch64-static "$build/fentrola_headless"

# The folder to copy to the handheld: the program beside its base directory's
# folders, the demo project's samples and picture, the fonts and the
# controller mappings.
device="$build/handheld"
mkdir -p "$device"/{projects,samples,images,recordings,plugins}
cp "$build/fentrola" "$device/"
qemu-aarch64-static "$build/fent_make_demo_assets" "$device"
bash scripts/fonts.sh "$device" || echo "[arm64] fonts missing; text is drawn as plain bars" >&2
[ -f "$device/gamecontrollerdb.txt" ] || cp assets/gamecontrollerdb.txt "$device/"
echo "[arm64] all passed; copy $device/ to the handheld and start its fentrola"

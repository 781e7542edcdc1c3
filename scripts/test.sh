#!/usr/bin/env bash
# Installs what is missing, builds with tests and runs the suite twice: once
# optimised, once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# the audio engine's threaded tests once more under ThreadSanitizer; then the
# handheld's arm64 build with a representative part of the suite under
# emulation (FENT_SKIP_ARM64=1 leaves that out; scripts/test-arm64.sh alone
# runs every test there).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="$(nproc)"

# Optimised without debug information: the quickest build of the three.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DFENT_TESTS=ON -DFENT_BENCH=ON >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

# Light optimisation and line tables only keep the sanitized build quick while
# reports still name the file and line.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DFENT_TESTS=ON -DFENT_SANITIZE=ON >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

# The engine's threads (worker pool, the late worker against the claim
# deadline, event and MIDI-out queues, the device pull against the engine
# mutex, the allocation check with workers, song rows moved while they play),
# the MIDI thread and the recorder's writer and hand-off threads under
# ThreadSanitizer; only the three test programs they live in are built.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DFENT_TESTS=ON -DFENT_TSAN=ON >/dev/null
cmake --build build/tsan -j"$jobs" --target fent_core_engine_tests fent_alloc_tests fent_core_io_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j"$jobs" \
  -R '^(WorkerPool|AudioEventQueue|MidiOutQueue|AudioEngine|AudioThreadAllocations|MidiIoTest|MixRecorder|WavWriter)\.|^BlockRenderer\.AWorkerLater|^SongPlayback\.NothingReads'

if [ "${FENT_SKIP_ARM64:-0}" != 1 ]; then
  bash scripts/test-arm64.sh --ci
fi

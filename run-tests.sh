#!/bin/sh
# Installs what the build needs, then builds and runs every test twice: in a
# normal build and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; last, when clang is there, a short fuzz run of
# every input reader and of the argument parsing.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
JOBS=$(nproc 2>/dev/null || echo 2)
# The window's tests draw on Qt's offscreen platform: no display needed.
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS")

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVARNOCK_SANITIZE=ON -DVARNOCK_BENCHMARKS=OFF
cmake --build build-sanitize -j "$JOBS"
# The genome test's 100-family calibration is statistics, checked in the
# normal build; under the sanitizers its other parts run.
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    VARNOCK_SKIP_CALIBRATION=1 ctest --output-on-failure -j "$JOBS")

if command -v clang++ > /dev/null 2>&1; then
    # A fixed number of runs from a fixed seed: the same inputs every time.
    FUZZ_RUNS=20000 fuzz/run.sh
else
    echo "clang++ not found: the short fuzz run is skipped" >&2
fi

#!/bin/sh
# Builds the fuzz targets with clang and runs each one in turn for SECONDS
# (default 60). Usage: fuzz/run.sh [SECONDS] [TARGET...]
# With FUZZ_RUNS=N each target instead makes N runs from a fixed seed, so the
# outcome repeats exactly (the short run of the test command uses that).
# The checked-in seeds in fuzz/corpus/<name> are read, never written: new
# inputs go to build-fuzz/corpus/<name>, and crashing inputs to
# build-fuzz/artifacts/. Exits 1 when any target finds something.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=${*:-"pedigree panel map children genotype reference cli prepare_vcf"}
BUILD=${VARNOCK_FUZZ_BUILD:-build-fuzz}
ROOT=$(pwd)

mkdir -p "$BUILD"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOCK_FUZZ=ON \
    -DVARNOCK_BENCHMARKS=OFF > "$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 1; }
for t in $TARGETS; do
    cmake --build "$BUILD" -j 2 --target "fuzz_$t"
done

status=0
for t in $TARGETS; do
    case $t in
        cli) max_len=512 ;;
        *) max_len=8192 ;;
    esac
    mkdir -p "$BUILD/corpus/$t" "$BUILD/artifacts"
    echo "== fuzz_$t"
    # Absolute paths: the targets work in a directory of their own. Standard
    # input is empty: an argument list of fuzz_cli may read it ('-').
    if [ -n "${FUZZ_RUNS:-}" ]; then
        limit="-runs=$FUZZ_RUNS -seed=1"
    else
        limit="-max_total_time=$SECONDS_EACH"
    fi
    # shellcheck disable=SC2086
    if ! "$BUILD/fuzz/fuzz_$t" $limit -max_len="$max_len" -rss_limit_mb=2048 \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$ROOT/$BUILD/artifacts/$t-" \
        "$ROOT/$BUILD/corpus/$t" "$ROOT/fuzz/corpus/$t" < /dev/null > "$BUILD/fuzz_$t.log" 2>&1; then
        echo "fuzz_$t found a problem; the input is in $BUILD/artifacts/:" >&2
        tail -40 "$BUILD/fuzz_$t.log" >&2
        status=1
    fi
    grep -E "^stat::number_of_executed_runs|^#[0-9]+.*DONE" "$BUILD/fuzz_$t.log" | tail -2 || true
done
exit $status

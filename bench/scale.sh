#!/bin/sh
# Whole compute runs across panel sizes, fast against literal detection.
#
#   bench/scale.sh [SIZE ...]        SIZE = HAPLOTYPESxSNPS, e.g. 2000x116414
#
# For each size it generates a dataset from the bundled example's real
# haplotypes (varnock-make-dataset; run ./run-example.sh once first), times
# `wc -l` over the five input files, then `varnock --seed 7 compute` with the
# fast detection (best of RUNS, default 3) and once with --plain-detection,
# and prints one Markdown table row per size: wall time and peak memory of
# the whole run, and the time of its first detection pass (the summary's
# "detection" stage). The literal detection grows with the square of the
# panel; panels above PLAIN_MAX haplotypes (default 2000) skip it.
#
# Environment: VARNOCK, MAKE_DATASET (programs), SOURCE (default
# example-data), WORK (scratch directory, default a new one under /tmp;
# needs about 2 x haplotypes x SNPs bytes), RUNS, PLAIN_MAX, THREADS
# (--threads of the runs, default all cores).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VARNOCK=${VARNOCK:-$ROOT/build/cli/varnock}
MAKE_DATASET=${MAKE_DATASET:-$ROOT/build/bench/varnock-make-dataset}
SOURCE=${SOURCE:-$ROOT/example-data}
RUNS=${RUNS:-3}
PLAIN_MAX=${PLAIN_MAX:-2000}
THREADS=${THREADS:-0}
[ $# -gt 0 ] || set -- 340x116414 1000x116414 2000x116414 5000x116414 340x1000000
for program in "$VARNOCK" "$MAKE_DATASET"; do
    [ -x "$program" ] || { echo "$0: $program is missing; build first" >&2; exit 2; }
done
[ -r "$SOURCE/haplotype.phased" ] || { echo "$0: no dataset in $SOURCE; run ./run-example.sh first" >&2; exit 2; }
WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
trap 'rm -rf "$WORK/data" "$WORK/time" "$WORK/summary.json"' EXIT

# seconds and peak MB of one run of "$@" (output discarded)
measure() {
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" > /dev/null 2> "$WORK/stderr" || {
        cat "$WORK/stderr" >&2
        exit 1
    }
    read -r seconds kb < "$WORK/time"
    echo "$seconds $((kb / 1024))"
}
# the first detection pass of the last run, from its summary
detection() {
    python3 -c 'import json,sys; print("%.3f" % json.load(open(sys.argv[1]))["commands"][0]["stage_seconds"]["detection"])' \
        "$WORK/summary.json"
}
# best of RUNS: prints "seconds peakMB detectionSeconds"
best() {
    best_line=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        line="$(measure "$@") $(detection)"
        if [ -z "$best_line" ] || [ "$(echo "$line $best_line" | awk '{print ($1 < $4)}')" = 1 ]; then
            best_line=$line
        fi
        i=$((i + 1))
    done
    echo "$best_line"
}

echo "| haplotypes | SNPs | input | wc -l | compute (fast) | detection (fast) | peak (fast) | compute (literal) | detection (literal) | peak (literal) |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for size in "$@"; do
    haplotypes=${size%x*}
    snps=${size#*x}
    rm -rf "$WORK/data"
    "$MAKE_DATASET" --source "$SOURCE" --haplotypes "$haplotypes" --snps "$snps" "$WORK/data" 2> "$WORK/stderr" || {
        cat "$WORK/stderr" >&2
        exit 1
    }
    cd "$WORK/data"
    inputs="pedigree.ped haplotype.phased genetic_map.txt children.ped hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
    megabytes=$(du -cLm $inputs | tail -1 | cut -f1)
    wc_seconds=$(i=0; while [ $i -lt 3 ]; do measure wc -l $inputs; i=$((i + 1)); done | sort -n | head -1 | cut -d' ' -f1)
    set -- $(best "$VARNOCK" --quiet --threads "$THREADS" --seed 7 --summary "$WORK/summary.json" compute)
    fast="| $1 s | $3 s | $2 MB"
    if [ "$haplotypes" -le "$PLAIN_MAX" ]; then
        set -- $(measure "$VARNOCK" --quiet --threads "$THREADS" --seed 7 --plain-detection \
            --summary "$WORK/summary.json" compute) $(detection)
        plain="| $1 s | $3 s | $2 MB"
    else
        plain="| - | - | -"
    fi
    cd - > /dev/null
    printf "| %s | %s | %s MB | %s s %s %s |\n" "$haplotypes" "$snps" "$megabytes" "$wc_seconds" "$fast" "$plain"
done

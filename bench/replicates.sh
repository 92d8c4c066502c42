#!/bin/sh
# Replicates in one process against separate processes, on a data directory:
# the wall time and peak memory of K replicates with --replicates, of K
# separate `varnock --seed S+r compute` runs (run two at a time, as a
# workflow on two cores would), of one compute run, and the cost of one
# replicate by stage.
#
#   bench/replicates.sh [DATA_DIR] [K] [BUILD_DIR]   (defaults: /tmp/ex, 100, build)
#   K_SEPARATE=20 bench/replicates.sh ...            (separate runs timed; scaled to K)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DATA=${1:-/tmp/ex}
K=${2:-100}
BUILD=${3:-$ROOT/build}
VARNOCK=$BUILD/cli/varnock
STAGES=$BUILD/bench/varnock-replicate-stages
K_SEPARATE=${K_SEPARATE:-20}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Prints "seconds peak-MB" of a command.
measure() {
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" > /dev/null 2>&1
    read -r seconds kb < "$WORK/time"
    echo "$seconds $((kb / 1024))"
}

echo "data: $DATA, $(nproc) cores"
set -- $(measure "$VARNOCK" --quiet --dir "$DATA" --out "$WORK/one" --seed 1 compute)
one_s=$1 one_mb=$2
printf "%-52s %8s s %6s MB\n" "one compute run" "$one_s" "$one_mb"
for threads in 1 2; do
    set -- $(measure "$VARNOCK" --quiet --dir "$DATA" --seed 1 --threads $threads --replicates "$K" \
        --table "$WORK/rows$threads.tsv" compute)
    printf "%-52s %8s s %6s MB\n" "$K replicates in one process, --threads $threads" "$1" "$2"
    in_one=$1
    in_one_mb=$2
done
cmp -s "$WORK/rows1.tsv" "$WORK/rows2.tsv" || echo "  the tables of 1 and 2 threads differ!"

# K_SEPARATE separate processes, two at a time (each with one thread).
start=$(date +%s.%N)
seq 1 "$K_SEPARATE" | xargs -P 2 -I{} "$VARNOCK" --quiet --threads 1 --dir "$DATA" --out "$WORK/sep{}" --seed {} \
    compute > /dev/null 2>&1
end=$(date +%s.%N)
separate=$(echo "$end - $start" | bc -l)
scaled=$(echo "$separate * $K / $K_SEPARATE" | bc -l)
printf "%-52s %8.2f s\n" "$K_SEPARATE separate processes, 2 at a time" "$separate"
printf "%-52s %8.2f s\n" "  scaled to $K" "$scaled"
printf "%-52s %8.1f x\n" "speed-up of --replicates (--threads 2)" "$(echo "$scaled / $in_one" | bc -l)"
printf "%-52s %8.2f x\n" "peak memory against one compute run" "$(echo "$in_one_mb / $one_mb" | bc -l)"
echo
"$STAGES" "$DATA" 20 1

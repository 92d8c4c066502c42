#!/bin/sh
# Replicates in one process against separate processes, on a data directory:
# the wall time and peak memory of K replicates with --replicates, of K
# separate `varnock --seed S+r compute` runs (run two at a time, as a
# workflow on two cores would), of one compute run, and the cost of one
# replicate by stage.
#
#   bench/replicates.sh [DATA_DIR] [K] [BUILD_DIR]   (defaults: example-data, 100, build)
#   K_SEPARATE=20 bench/replicates.sh ...            (separate runs timed; scaled to K)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DATA=${1:-$ROOT/example-data}
K=${2:-100}
BUILD=${3:-$ROOT/build}
[ -s "$DATA/haplotype.phased" ] || { echo "bench: $DATA holds no haplotype.phased (run ./run-example.sh once)" >&2; exit 2; }
case $K in '' | *[!0-9]* | 0) echo "bench: K must be a number of replicates, 1 or more, got '$K'" >&2; exit 2 ;; esac
VARNOCK=$BUILD/cli/varnock
STAGES=$BUILD/bench/varnock-replicate-stages
K_SEPARATE=${K_SEPARATE:-20}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Prints "wall-seconds peak-MB cpu-seconds" of a command (CPU: user and
# system time of it and every process it waited for; on a shared machine it
# varies less than the wall time).
measure() {
    /usr/bin/time -f "%e %M %U %S" -o "$WORK/time" "$@" > /dev/null 2>&1
    read -r seconds kb user system < "$WORK/time"
    echo "$seconds $((kb / 1024)) $(echo "$user + $system" | bc -l)"
}

echo "data: $DATA, $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
printf "%-48s %9s %9s %7s\n" "" "wall" "CPU" "peak"
set -- $(measure "$VARNOCK" --quiet --dir "$DATA" --out "$WORK/one" --seed 1 compute)
one_mb=$2
printf "%-48s %7.2f s %7.2f s %4s MB\n" "one compute run" "$1" "$3" "$2"
for threads in 1 2; do
    set -- $(measure "$VARNOCK" --quiet --dir "$DATA" --seed 1 --threads $threads --detector window --replicates "$K" \
        --table "$WORK/rows$threads.tsv" compute)
    printf "%-48s %7.2f s %7.2f s %4s MB\n" "$K replicates in one process, --threads $threads" "$1" "$3" "$2"
    eval "wall$threads=$1 cpu$threads=$3 mb$threads=$2"
done
cmp -s "$WORK/rows1.tsv" "$WORK/rows2.tsv" || echo "  the tables of 1 and 2 threads differ!"

# K_SEPARATE separate processes, two at a time (each with one thread).
set -- $(measure sh -c "seq 1 $K_SEPARATE | xargs -P 2 -I{} '$VARNOCK' --quiet --threads 1 --dir '$DATA' \
    --out '$WORK/sep{}' --seed {} compute")
printf "%-48s %7.2f s %7.2f s\n" "$K_SEPARATE separate processes, 2 at a time" "$1" "$3"
sep_wall=$(echo "$1 * $K / $K_SEPARATE" | bc -l)
sep_cpu=$(echo "$3 * $K / $K_SEPARATE" | bc -l)
printf "%-48s %7.2f s %7.2f s\n" "  scaled to $K" "$sep_wall" "$sep_cpu"
printf "speed-up of one process (--threads 2) over separate ones: %.1fx wall, %.1fx CPU\n" \
    "$(echo "$sep_wall / $wall2" | bc -l)" "$(echo "$sep_cpu / $cpu2" | bc -l)"
printf "peak memory against one compute run: %.2fx (--threads 1), %.2fx (--threads 2)\n" \
    "$(echo "$mb1 / $one_mb" | bc -l)" "$(echo "$mb2 / $one_mb" | bc -l)"
echo
"$STAGES" "$DATA" 20 1

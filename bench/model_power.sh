#!/bin/sh
# What penetrance and phenocopies cost in power: the same seeded replicates
# of one compute run at every (F, R, K) of a grid, and the share of them
# whose detected segments hold the disease SNP (the table's
# position_in_segment) with its 95 % Wilson interval. A replicate that
# detected nothing counts as not found.
#
#   bench/model_power.sh [DATA_DIR] [N] [BUILD_DIR]   (defaults: example-data, 100, build)
#   THREADS=2 bench/model_power.sh ...                (replicates side by side; default 1)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DATA=${1:-$ROOT/example-data}
N=${2:-100}
BUILD=${3:-$ROOT/build}
THREADS=${THREADS:-1}
[ -s "$DATA/haplotype.phased" ] || { echo "bench: $DATA holds no haplotype.phased (run ./run-example.sh once)" >&2; exit 2; }
case $N in '' | *[!0-9]* | 0) echo "bench: N must be a number of replicates, 1 or more, got '$N'" >&2; exit 2 ;; esac
VARNOCK=$BUILD/cli/varnock
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "data: $DATA, $N replicates per setting (seeds 1 to $N), compute with its defaults"
# found: the disease SNP inside a detected segment; precision: the mean
# overlap_precision (share of the detected SNPs inside the true region) and
# longest: the mean longest segment in SNPs, both over the replicates that
# detected something.
printf "%-5s %-5s %-3s %-10s %-14s %-10s %-8s %s\n" "F" "R" "K" "found" "95% Wilson" "precision" "longest" "seconds"
for F in 1 0.8 0.6; do
    for R in 0 0.02; do
        for K in 0 1; do
            start=$(date +%s.%N)
            "$VARNOCK" --quiet --dir "$DATA" --seed 1 --threads "$THREADS" --replicates "$N" \
                --penetrance "$F" --phenocopy "$R" --max-missing-affected "$K" \
                --table "$WORK/t.tsv" compute > /dev/null 2> "$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
            seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
            awk -F'\t' -v F="$F" -v R="$R" -v K="$K" -v s="$seconds" '
                NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; next }
                {
                    n++
                    if ($col["position_in_segment"] == "1") found++
                    if ($col["segments"] > 0) { detected++; precision += $col["overlap_precision"]; longest += $col["longest_snps"] }
                }
                END {
                    z = 1.96; p = found / n; d = 1 + z * z / n
                    c = (p + z * z / (2 * n)) / d; h = z * sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / d
                    printf "%-5s %-5s %-3s %3d/%-6d [%.2f, %.2f]   %-10.2f %-8.0f %.0f\n", F, R, K, found, n, c - h, c + h,
                        detected ? precision / detected : 0, detected ? longest / detected : 0, s
                }' "$WORK/t.tsv"
        done
    done
done

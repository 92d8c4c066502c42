#!/bin/sh
# What penetrance and phenocopies cost in power: the same seeded replicates
# of one compute run at every (F, R, K) of a grid, and the share of them
# whose detected segments hold the disease SNP (the table's
# position_in_segment) with its 95 % Wilson interval. A replicate that
# detected nothing counts as not found. Beside it, as the workflow's
# settings.tsv gives them: the share that detected any segment, and the
# median widths of the longest segment in bp and cM.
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
# found: the disease SNP inside a detected segment; any: some segment
# detected anywhere; precision: the mean overlap_precision (share of the
# detected SNPs inside the true region) over the replicates that detected
# something; longest: the median width of the longest segment over those
# replicates, in Mb and cM; region: the true region's median width (cM).
printf "%-5s %-5s %-3s %-10s %-14s %-5s %-10s %-12s %-12s %-11s %s\n" "F" "R" "K" "found" "95% Wilson" "any" \
    "precision" "longest(Mb)" "longest(cM)" "region(cM)" "seconds"
for F in 1 0.8 0.6; do
    for R in 0 0.02; do
        for K in 0 1; do
            start=$(date +%s.%N)
            "$VARNOCK" --quiet --dir "$DATA" --seed 1 --threads "$THREADS" --replicates "$N" \
                --penetrance "$F" --phenocopy "$R" --max-missing-affected "$K" \
                --table "$WORK/t.tsv" compute > /dev/null 2> "$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
            seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
            awk -F'\t' -v F="$F" -v R="$R" -v K="$K" -v s="$seconds" '
                # The median of v[1..n] (sorted in place; n is at most a few hundred).
                function median(v, n,    i, j, t) {
                    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
                    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
                }
                NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; next }
                {
                    n++
                    if ($col["position_in_segment"] == "1") found++
                    region[n] = $col["region_end_cM"] - $col["region_start_cM"]
                    if ($col["segments"] > 0) {
                        detected++
                        precision += $col["overlap_precision"]
                        bp[detected] = $col["longest_end_bp"] - $col["longest_start_bp"] + 1
                        cM[detected] = $col["longest_end_cM"] - $col["longest_start_cM"]
                    }
                }
                END {
                    z = 1.96; p = found / n; d = 1 + z * z / n
                    c = (p + z * z / (2 * n)) / d; h = z * sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / d
                    printf "%-5s %-5s %-3s %3d/%-6d [%.2f, %.2f]   %-5.2f %-10.2f %-12.2f %-12.2f %-11.2f %.0f\n", F, R, K, found, n,
                        c - h, c + h, detected / n, detected ? precision / detected : 0,
                        detected ? median(bp, detected) / 1e6 : 0, detected ? median(cM, detected) : 0, median(region, n), s
                }' "$WORK/t.tsv"
        done
    done
done

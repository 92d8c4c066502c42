#!/bin/sh
# Crossovers per transmitted haplotype and the true region's width at three
# marker densities of one chromosome, for both crossover models: the bundled
# example (./run-example.sh unpacks it into example-data/) thinned to every
# 8th and every 32nd SNP.
#
#   bench/meiosis_density.sh [VARNOCK] [REPLICATES]
set -eu
VARNOCK=${1:-build/cli/varnock}
REPLICATES=${2:-200}
DATA=example-data
[ -s "$DATA/genetic_map.txt" ] || { echo "run ./run-example.sh first (it unpacks $DATA/)" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
REFERENCE=hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased
printf 'model\tevery\tsnps\tmap_cM\tmeioses\tcrossovers_per_haplotype\tregion_median_cM\n'
for every in 1 8 32; do
    dir="$WORK/every$every"
    mkdir -p "$dir"
    cp "$DATA/pedigree.ped" "$DATA/children.ped" "$dir/"
    # Header kept, then every N-th SNP line, in the panel and the map alike.
    awk -v n="$every" 'NR == 1 || (NR - 2) % n == 0' "$DATA/haplotype.phased" > "$dir/haplotype.phased"
    awk -v n="$every" 'NR == 1 || (NR - 2) % n == 0' "$DATA/genetic_map.txt" > "$dir/genetic_map.txt"
    ln -s haplotype.phased "$dir/$REFERENCE"
    snps=$(($(wc -l < "$dir/haplotype.phased") - 1))
    position=$((100000 / every))
    for model in interval map; do
        "$VARNOCK" --quiet --dir "$dir" --seed 1 --meiosis "$model" --replicates "$REPLICATES" \
            --table "$WORK/table.tsv" --breakpoints "$WORK/bp.tsv" compute --position "$position" 2> /dev/null
        # Members minus founders, two meioses each, per replicate.
        children=$(awk '$2 != "0" && $2 != "" { c++ } END { print c }' "$dir/pedigree.ped")
        awk -v every="$every" -v snps="$snps" -v model="$model" -v children="$children" -v reps="$REPLICATES" '
            FNR == 1 { file++ }
            file == 1 && FNR > 1 { cM[FNR - 2] = $3; last = FNR - 2 }
            file == 2 && FNR > 1 { crossovers++ }
            file == 3 && FNR > 1 { widths[++n] = cM[$10] - cM[$9] }
            END {
                # The median by insertion sort (a few hundred values).
                for (i = 2; i <= n; i++) { v = widths[i]; for (j = i - 1; j >= 1 && widths[j] > v; j--) widths[j + 1] = widths[j]; widths[j + 1] = v }
                median = n % 2 ? widths[(n + 1) / 2] : (widths[n / 2] + widths[n / 2 + 1]) / 2
                meioses = 2 * children * reps
                printf "%s\t%d\t%d\t%.3f\t%d\t%.4f\t%.2f\n", model, every, snps, cM[last] - cM[0], meioses, crossovers / meioses, median
            }' "$dir/genetic_map.txt" "$WORK/bp.tsv" "$WORK/table.tsv"
    done
done

#!/bin/sh
# The demo: installs what is needed, builds varnock, unpacks the bundled
# example (real chromosome 20 haplotypes and map, a 50-member pedigree) and
# runs one simulated experiment on it.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$JOBS"

DATA=example-data
if [ ! -s "$DATA/genetic_map.txt" ]; then
    echo "unpacking the example into $DATA/" >&2
    mkdir -p "$DATA"
    cp examples/pedigree.ped examples/children.ped "$DATA/"
    xz -dc examples/chr20/haplotype.phased.xz > "$DATA/haplotype.phased.part"
    mv "$DATA/haplotype.phased.part" "$DATA/haplotype.phased"
    # The reference panel is the very panel the founders are drawn from.
    ln -sf haplotype.phased "$DATA/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
    xz -dc examples/chr20/genetic_map.txt.xz > "$DATA/genetic_map.txt"
fi
# The chromosome's name for the BED files and the summary, as varnock
# prepare records it.
cp examples/chr20/chromosome.txt "$DATA/"

SEED=${SEED:-15}
build/cli/varnock --dir "$DATA" --seed "$SEED" --svg "$DATA/view.svg" --summary "$DATA/summary.json" compute "$@"

echo
echo "Results in $DATA/:"
echo "  linked_region_10f.txt   the detected region after each stage and its evaluation"
echo "  linked_region_10f.bed   the segments of each stage, as BED (chromosome 20, base pairs, cM)"
echo "  diseased_region.bed     the true diseased region, as BED"
echo "  test_of_meiosis.txt     every member's simulated haplotypes"
echo "  genotype.txt            the genotypes of the input individuals"
echo "  view.svg                the chromosome view (green: diseased region, red: detected segments)"
echo "  summary.json            seed, parameters, segments per stage with coordinates, precision, recall, metrics, timings"
grep -A1 '^diseased region' "$DATA/linked_region_10f.txt" | tail -1 |
    awk -F'\t' '{ printf "Diseased region %s, detected %s: precision %s, recall %s\n", $1, $3, $5, $6 }'

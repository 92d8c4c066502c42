#!/bin/sh
# Writes a small genome directory: the test panel laid over four
# chromosomes (1 to 4, in subdirectories d1 to d4) with maps STRETCH times
# as long (default 32: about 210 cM each, so chance sharing is common but
# rarely spans a whole chromosome); the test pedigree and three affected
# half-siblings and one unaffected as the genotyped members.
#
#   small_genome.sh DIR [STRETCH]
set -eu
DIR=$1
STRETCH=${2:-32}
DATA=$(cd "$(dirname "$0")/../golden/data" && pwd)
for c in 1 2 3 4; do
    mkdir -p "$DIR/d$c"
    cp "$DATA/haplotype.phased" "$DIR/d$c/"
    ln -sf haplotype.phased "$DIR/d$c/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
    awk -v s="$STRETCH" 'NR == 1 { print; next } { printf "%s %.4f %.6f\n", $1, $2 * s, $3 * s }' "$DATA/genetic_map.txt" \
        > "$DIR/d$c/genetic_map.txt"
    echo "$c" > "$DIR/d$c/chromosome.txt"
done
cp "$DATA/pedigree.ped" "$DIR/"
printf 'm20\t1\t0\nm22\t1\t0\nm24\t1\t0\nm21\t1\t1\n' > "$DIR/children.ped"

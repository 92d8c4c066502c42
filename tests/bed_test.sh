#!/bin/sh
# Every BED file a run writes must be read by bedtools: sorted without loss,
# and intersected with the true region (diseased_region.bed), where the
# compute run's segments around the disease position must overlap it.
#
#   bed_test.sh VARNOCK
set -eu
VARNOCK=$1
HERE=$(cd "$(dirname "$0")" && pwd)
if ! command -v bedtools > /dev/null; then
    echo "bedtools is not installed; skipping" >&2
    exit 77
fi
REFERENCE=hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/data"
cp "$HERE"/golden/data/* "$WORK/data/"
cp "$HERE/golden/data/haplotype.phased" "$WORK/data/$REFERENCE"

"$VARNOCK" --quiet --dir "$WORK/data" --out "$WORK/out" --chrom chr1 --seed 9 compute --position 1200 merge extend \
    gap-match --from 400 --to 1600 --times 2 > "$WORK/stdout" 2> "$WORK/stderr" || { cat "$WORK/stderr"; exit 1; }

status=0
fail() {
    echo "bed_test: $*" >&2
    status=1
}
count() { grep -vc '^#' "$1" || true; }

for name in linked_region_10f linked_region_10f_3500 linked_region_10f_extend2000 gap_result diseased_region; do
    bed="$WORK/out/$name.bed"
    [ -f "$bed" ] || { fail "$name.bed was not written"; continue; }
    lines=$(count "$bed")
    [ "$lines" -gt 0 ] || fail "$name.bed holds no region"
    bedtools sort -i "$bed" > "$WORK/sorted" || { fail "bedtools sort refused $name.bed"; continue; }
    [ "$(count "$WORK/sorted")" -eq "$lines" ] || fail "bedtools sort lost lines of $name.bed"
    bedtools intersect -a "$bed" -b "$WORK/out/diseased_region.bed" -u > "$WORK/hits" ||
        fail "bedtools intersect refused $name.bed"
    # Eight columns, the chromosome as given.
    awk -F '\t' '!/^#/ && (NF != 8 || $1 != "chr1" || $2 >= $3) { bad = 1 } END { exit bad }' "$bed" ||
        fail "$name.bed has a malformed line"
done
for stage in detected merged extended_250 extended_100; do
    bedtools intersect -a "$WORK/out/linked_region_10f.bed" -b "$WORK/out/diseased_region.bed" -u |
        cut -f 4 | grep -qx "$stage" || fail "the $stage segments miss the true region"
done
exit $status

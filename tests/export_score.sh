#!/bin/sh
# The simulated family as other tools see it: bcftools reads the exported VCF
# and its index, its calls of the genotyped members are genotype.txt's (whose
# two letters are sorted, where the VCF keeps the phase), and `varnock score`
# rates a BED file against itself as 1 and 1.
#
#   export_score.sh VARNOCK      (exit 77, skipped, without bcftools)
set -eu
VARNOCK=$1
command -v bcftools > /dev/null 2>&1 || { echo "bcftools is not installed: skipped"; exit 77; }
DATA=$(cd "$(dirname "$0")/golden/data" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$DATA"/* "$WORK/"
cp "$DATA/haplotype.phased" "$WORK/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
"$VARNOCK" --quiet --dir "$WORK" --seed 9 --export-vcf "$WORK/family.vcf.gz" compute --position 1200 > /dev/null ||
    fail "compute with --export-vcf"
[ -f "$WORK/family.vcf.gz.tbi" ] || fail "no index"
[ -f "$WORK/family.fam" ] || fail "no FAM file"

# genotype.txt's header names the genotyped members.
samples=$(head -n 1 "$WORK/genotype.txt" | cut -f 3- | tr '\t' ',')
bcftools query -s "$samples" -f '%ID\t%POS[\t%TGT]\n' "$WORK/family.vcf.gz" |
    awk -F '\t' 'BEGIN { OFS = "\t" } {
        for (i = 3; i <= NF; i++) {
            split($i, a, "|")
            if (length(a) != 2) { print "unphased call " $i > "/dev/stderr"; exit 1 }
            # genotype.txt orders the two letters by their character code.
            $i = (a[1] <= a[2]) ? a[1] a[2] : a[2] a[1]
        }
        print
    }' > "$WORK/calls.txt" || fail "bcftools query"
tail -n +2 "$WORK/genotype.txt" | cmp -s - "$WORK/calls.txt" || fail "the VCF's calls differ from genotype.txt"
# The index serves a region query.
n=$(bcftools view -H -r "unknown:2000000-2000100" "$WORK/family.vcf.gz" | wc -l)
[ "$n" -eq 3 ] || fail "region query gave $n records"

printf 'unknown\t1999999\t2040000\tregion\n' > "$WORK/truth.bed"
"$VARNOCK" score --truth "$WORK/truth.bed" --found "$WORK/truth.bed" > "$WORK/score.tsv" || fail "score"
printf 'truth_bp\tfound_bp\toverlap_bp\tprecision\trecall\n40001\t40001\t40001\t1\t1\n' | cmp -s - "$WORK/score.tsv" ||
    fail "score of a truth against itself: $(cat "$WORK/score.tsv")"
echo "export and score: all checks passed"

#!/bin/sh
# The genome-wide scan end to end on a small synthetic genome (the test
# panel laid over three or four chromosomes):
#  - varnock prepare --genome writes the genome directory from a
#    multi-contig VCF and one map per chromosome, panel for panel;
#  - compute --genome with --null N gives what slices (--null-seeds)
#    joined by varnock combine-null give, byte for byte;
#  - detect --genome masks the real data's missing calls in the null;
#  - the p-value is calibrated: families whose disease locus is not on the
#    scanned chromosomes get p <= 0.05 in 1-10 % and p <= 0.2 in 12-29 % of
#    100 families.
#
#   genome_test.sh VARNOCK
set -eu
VARNOCK=$1
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/../golden/data
command -v bcftools > /dev/null || { echo "bcftools missing: skipped"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"

# ---- prepare --genome -------------------------------------------------------
python3 "$HERE/panel_vcf.py" "$DATA/haplotype.phased" panel.vcf 1 2 3
bcftools view -Oz -o panel.vcf.gz panel.vcf
mkdir maps
for c in 1 2 3; do cp "$DATA/genetic_map.txt" "maps/chr$c.map"; done
"$VARNOCK" prepare --quiet --vcf panel.vcf.gz --map 'maps/chr{chrom}.map' --genome g || fail "prepare --genome"
for c in 1 2 3; do
    [ "$(cat "g/$c/chromosome.txt")" = "$c" ] || fail "chromosome.txt of $c"
    cmp "g/$c/haplotype.phased" "$DATA/haplotype.phased" || fail "the panel of chromosome $c differs"
done
cp "$DATA/pedigree.ped" "$DATA/children.ped" g/

# ---- compute --genome: one null against its slices ----------------------------
"$VARNOCK" --quiet --detector window --genome g --seed 3 --out one compute --disease-chrom 2 --position 1200 --window 100 --null 30 \
    2> /dev/null || fail "compute --genome --null"
head -1 one/regions.tsv | cut -f1-7 | grep -q '^chrom	start_bp	end_bp	start_cM	end_cM	length_cM	snps$' ||
    fail "regions.tsv header: $(head -1 one/regions.tsv)"
[ "$(wc -l < one/regions.tsv)" -gt 1 ] || fail "the disease chromosome gave no region"
grep -q '^2	' one/regions.tsv || fail "no region on the disease chromosome"
for slice in 0:7 7:20 20:30; do
    "$VARNOCK" --quiet --detector window --genome g --seed 3 --out "s$slice" compute --disease-chrom 2 --position 1200 --window 100 \
        --null-seeds "$slice" 2> /dev/null || fail "slice $slice"
done
"$VARNOCK" combine-null --regions s0:7/regions.tsv --out joined s20:30/null.tsv s0:7/null.tsv s7:20/null.tsv \
    2> /dev/null || fail "combine-null"
for f in regions.tsv null.tsv thresholds.tsv genome.svg evidence.bedGraph lengths.bedGraph evidence.svg; do
    cmp "one/$f" "joined/$f" || fail "$f of the joined slices differs from one process's"
done
# The window scan's genome gets the evidence along the genome too.
head -1 one/regions.tsv | grep -q '	chance_per_genome	p_fitted	p_fitted_low	p_fitted_high	lod_equivalent$' ||
    fail "regions.tsv's new columns: $(head -1 one/regions.tsv)"
for track in evidence lengths; do
    sh "$HERE/check_bedgraph.sh" "one/$track.bedGraph" 1 2 3 || fail "$track.bedGraph"
done
grep -q 'detector window, window 100, 30 null genomes' one/evidence.bedGraph || fail "evidence.bedGraph: how it was made"
# Overlapping slices are refused, with exit 2.
status=0
"$VARNOCK" combine-null --regions s0:7/regions.tsv --out bad s0:7/null.tsv s0:7/null.tsv 2> bad.err || status=$?
[ "$status" -eq 2 ] || fail "overlapping slices: exit $status"
grep -q "also in" bad.err || fail "overlap message: $(cat bad.err)"

# ---- A slice says how it was made and that it is whole ------------------------------
# combine-null refuses slices of another window or another family, naming
# what differs, and a slice cut short.
refused() {  # refused WHAT MESSAGE SLICE...
    what=$1 message=$2
    shift 2
    status=0
    "$VARNOCK" combine-null --regions s0:7/regions.tsv --out bad "$@" 2> bad.err || status=$?
    [ "$status" -eq 2 ] || fail "$what: exit $status"
    grep -q "$message" bad.err || fail "$what: $(cat bad.err)"
    [ ! -e bad/null.tsv ] || fail "$what: bad/null.tsv written"
}
grep -q '^# detector	window$' s0:7/null.tsv || fail "null.tsv names no detector"
grep -q '^# end	7 rows$' s0:7/null.tsv || fail "null.tsv has no end line"
"$VARNOCK" --quiet --detector window --genome g --seed 3 --out w200 compute --disease-chrom 2 --position 1200 --window 200 \
    --null-seeds 7:20 2> /dev/null || fail "slice of another window"
refused "another window" "window (200) differs" s0:7/null.tsv w200/null.tsv s20:30/null.tsv
cp -r g g2
printf '\n' >> g2/children.ped
"$VARNOCK" --quiet --detector window --genome g2 --seed 3 --out other compute --disease-chrom 2 --position 1200 --window 100 \
    --null-seeds 7:20 2> /dev/null || fail "slice of another children.ped"
refused "another children.ped" "genotyped" s0:7/null.tsv other/null.tsv s20:30/null.tsv
head -n -3 s7:20/null.tsv > cut.tsv
refused "a slice cut short" "cut short" s0:7/null.tsv cut.tsv s20:30/null.tsv
grep -v '^# \(version\|range\|rows\|detector\|window\|tolerance\|models\|pedigree\|genotyped\|maps\|panel\|end\)	' \
    s7:20/null.tsv > old.tsv
refused "a slice of an older version" "lacks version, range, rows, detector" s0:7/null.tsv old.tsv s20:30/null.tsv

# ---- A run writes its whole set: no stale null beside new regions -------------------
cp -r one again
"$VARNOCK" --quiet --detector window --genome g --seed 3 --out again compute --disease-chrom 2 --position 1200 --window 100 \
    2> /dev/null || fail "compute --genome without a null"
[ ! -e again/null.tsv ] && [ ! -e again/thresholds.tsv ] && [ ! -e again/evidence.bedGraph ] &&
    [ ! -e again/evidence.svg ] || fail "a run without a null left the old null or its evidence"
cp -r one sliced
"$VARNOCK" --quiet --detector window --genome g --seed 3 --out sliced compute --disease-chrom 2 --position 1200 --window 100 \
    --null-seeds 0:7 2> /dev/null || fail "a slice into a whole null's directory"
[ -e sliced/null.tsv ] && [ ! -e sliced/thresholds.tsv ] || fail "a slice left the whole null's thresholds"

# ---- --export-vcf of a genome, detected again ------------------------------------
# Every chromosome goes into the one VCF; detect --genome on it finds the
# compute run's regions.
"$VARNOCK" --quiet --detector window --genome g --seed 3 --out exported --export-vcf exported/family.vcf.gz \
    --summary exported/summary.json compute --disease-chrom 2 --position 1200 --window 100 2> /dev/null ||
    fail "compute --genome --export-vcf"
[ "$(bcftools index -s exported/family.vcf.gz | cut -f1 | tr '\n' ' ')" = "1 2 3 " ] || fail "the VCF's chromosomes"
"$VARNOCK" detect --quiet --detector window --genome g --vcf exported/family.vcf.gz --pedigree exported/family.fam \
    --children g/children.ped --window 100 --delta 12 --summary redetected.json --out redetected ||
    fail "detect --genome on the exported VCF"
# Both genome summaries say how they were made, under the keys every other
# summary uses.
python3 - exported/summary.json redetected.json << 'PY' || fail "a genome summary lacks how it was made"
import json, sys
for path, delta in zip(sys.argv[1:], (10, 12)):
    s = json.load(open(path))
    assert "varnock_version" not in s and s["version"], (path, s.keys())
    assert s["seed"] == (3 if delta == 10 else None), (path, s["seed"])
    assert (s["detector"], s["window"], s["delta"]) == ("window", "100", delta), (path, s)
    assert set(s["meiosis"]) == {"model", "interference", "error_rate", "missing_rate"}, (path, s["meiosis"])
    assert s["disease_model"] == {"penetrance": 1, "phenocopy": 0, "max_missing_affected": 0}, (path, s)
PY
# So does every row of the genome replicate table.
"$VARNOCK" --quiet --detector window --genome g --seed 3 --replicates 2 --table reps.tsv --error-rate 0.001 compute --window 100 \
    2> /dev/null || fail "compute --genome --replicates"
[ "$(head -1 reps.tsv | cut -f12-)" = "$(printf 'detector\twindow\tdelta\tmeiosis\tinterference\terror_rate\tmissing_rate\tpenetrance\tphenocopy\tmax_missing_affected\tversion')" ] ||
    fail "the genome replicate table's header: $(head -1 reps.tsv)"
[ "$(sed -n 2p reps.tsv | cut -f12-21)" = "$(printf 'window\t100\t10\tmap\t4\t0.001\t0\t1\t0\t0')" ] ||
    fail "the genome replicate table's row: $(sed -n 2p reps.tsv)"
cmp exported/regions.tsv redetected/regions.tsv || fail "detect on the exported genome found other regions"
# The same family in one VCF per chromosome ({chrom} in --vcf's name).
for c in 1 2 3; do bcftools view -r "$c" -Oz -o "exported/chr$c.vcf.gz" exported/family.vcf.gz; done
"$VARNOCK" detect --quiet --detector window --genome g --vcf 'exported/chr{chrom}.vcf.gz' --pedigree exported/family.fam \
    --children g/children.ped --window 100 --out split || fail "detect --genome on one VCF per chromosome"
cmp exported/regions.tsv split/regions.tsv || fail "one VCF per chromosome found other regions"

# ---- detect --genome: the null masks the real data's missing calls ------------
# A genome with maps 8 times as long, and three affected half-siblings with
# one unaffected: chance regions are common enough to count.
mkdir cg
for c in 1 2 3; do
    mkdir "cg/d$c"
    cp "g/$c/haplotype.phased" "cg/d$c/"
    ln -s haplotype.phased "cg/d$c/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
    awk 'NR == 1 { print; next } { printf "%s %.4f %.6f\n", $1, $2 * 8, $3 * 8 }' "$DATA/genetic_map.txt" \
        > "cg/d$c/genetic_map.txt"
    echo "$c" > "cg/d$c/chromosome.txt"
done
cp "$DATA/pedigree.ped" cg/
printf 'm20\t1\t0\nm22\t1\t0\nm24\t1\t0\nm21\t1\t1\n' > cg/children.ped
mkdir data
cp "$DATA"/* data/
ln -s haplotype.phased "data/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
for c in 1 2 3; do
    "$VARNOCK" --quiet --dir data --out "f$c" --seed $((c + 8)) --chrom "$c" --export-vcf "f$c.vcf.gz" \
        compute --position 1200 --window 100 > /dev/null 2>&1 || fail "family of chromosome $c"
done
bcftools concat -Ov -o family.vcf f1.vcf.gz f2.vcf.gz f3.vcf.gz 2> /dev/null
python3 "$HERE/mask_calls.py" family.vcf masked.vcf 2 m20 m22
for vcf in family masked; do
    "$VARNOCK" detect --quiet --detector window --genome cg --vcf "$vcf.vcf" --pedigree cg/pedigree.ped --children cg/children.ped \
        --out "d$vcf" --window 100 --null 60 --seed 5 || fail "detect --genome on $vcf"
done
# Column 4 is chromosome 2's longest region of each null genome.
count() { awk -F'\t' '$1 ~ /^[0-9]+$/ && $4 > 0 { n++ } END { print n + 0 }' "$1"; }
plain=$(count dfamily/null.tsv)
masked=$(count dmasked/null.tsv)
# Two of three affected missing on chromosome 2 leave one affected to share
# a haplotype: nearly every null genome finds a region there.
[ "$masked" -ge $((plain + 15)) ] || fail "masking: $masked of 60 null genomes with a region on 2, unmasked $plain"

# ---- calibration: 100 families of the null -------------------------------------
if [ -n "${VARNOCK_SKIP_CALIBRATION:-}" ]; then
    echo "genome: OK (calibration skipped)"
    exit 0
fi
mkdir cg/d4
cp cg/d1/* cg/d4/ 2> /dev/null || true
cp "g/1/haplotype.phased" cg/d4/
ln -sf haplotype.phased "cg/d4/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
echo 4 > cg/d4/chromosome.txt
: > p.txt
seed=1001
while [ "$seed" -le 1100 ]; do
    "$VARNOCK" --quiet --detector window --genome cg --chrom 1,2,3 --seed "$seed" --out cal compute --disease-chrom 4 --window 100 \
        --null 200 > /dev/null 2>&1 || fail "calibration family $seed"
    awk -F'\t' 'NR == 2 { print $9 } END { if (NR < 2) print 1 }' cal/regions.tsv >> p.txt
    seed=$((seed + 1))
done
awk '{ n++; if ($1 <= 0.05) a++; if ($1 <= 0.2) b++ }
     END { printf "calibration: %d families, p <= 0.05 in %.2f, p <= 0.2 in %.2f\n", n, a / n, b / n
           exit !(n == 100 && a >= 1 && a <= 10 && b >= 12 && b <= 29) }' p.txt || fail "p-values not calibrated"
echo "genome: OK"

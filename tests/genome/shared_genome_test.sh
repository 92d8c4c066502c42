#!/bin/sh
# The genome-wide scan with the shared-region detector on a small genome (the
# test panel laid over three chromosomes, maps 32 times as long, about 210
# cM each, so chance sharing is common but rarely spans a whole chromosome;
# three affected half-siblings and one unaffected):
#  - compute --genome --detector shared: its regions carry the detector's
#    evidence, the top one holds the locus, and null.tsv names the detector
#    and its error rate;
#  - slices joined by combine-null equal one process; slices or regions of
#    another detector or error rate are refused;
#  - detect --genome --detector shared on the exported family, with its null;
#  - the summary names the founders' panel individuals;
#  - a window too large for one chromosome is refused before any null runs,
#    naming it;
#  - the null is calibrated: 400 families with the disease on a chromosome
#    the scan leaves out get p <= 0.05 and p <= 0.2 at the nominal rates.
#
#   shared_genome_test.sh VARNOCK
set -eu
VARNOCK=$1
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=$HERE/../golden/data
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"

sh "$HERE/small_genome.sh" cg
SCAN="--genome cg --chrom 1,2,3 --detector shared"

# ---- one null against its slices ------------------------------------------------
"$VARNOCK" --quiet $SCAN --seed 3 --out one --summary one/summary.json compute --disease-chrom 2 --position 1200 \
    --null 30 2> /dev/null || fail "compute --genome --detector shared --null"
[ "$(head -1 one/regions.tsv)" = "$(printf 'chrom\tstart_bp\tend_bp\tstart_cM\tend_cM\tlength_cM\tsnps\tstage\tp_value\tp_low\tp_high\tchance_per_genome\tlod\taffected_lod\tunaffected_lod\tsearch_lod\tsharers\tsharer_ids\tp_fitted\tp_fitted_low\tp_fitted_high\tlod_equivalent')" ] ||
    fail "regions.tsv header: $(head -1 one/regions.tsv)"
# The top region is the disease's, shared by the three affected, with
# positive evidence.
sed -n 2p one/regions.tsv | awk -F'\t' '$1 == 2 && $8 == "shared" && $13 > 0 && $17 == 3 && $18 == "m20,m22,m24"' |
    grep -q . || fail "top region: $(sed -n 2p one/regions.tsv)"
grep -q '^2	.*	shared	' one/regions.bed || fail "regions.bed lacks the shared regions"
grep -q '^# detector	shared$' one/null.tsv || fail "null.tsv names no shared detector"
grep -q '^# detect_error_rate	0.001$' one/null.tsv || fail "null.tsv names no detect error rate"
python3 - one/summary.json << 'PY' || fail "the summary"
import json, sys
s = json.load(open(sys.argv[1]))
assert (s["detector"], s["detect_error_rate"], s["window"], s["delta"]) == ("shared", 0.001, None, None), s
assert s["disease"]["locus_rank"] == 1, s["disease"]
top = s["regions"][0]
assert top["lod"] > 0 and top["sharers"] == ["m20", "m22", "m24"], top
# The founders' panel individuals, as a single chromosome's summary names
# them: every chromosome's panel names them alike here.
assert len(s["founder_samples"]) == 10 and all(n.startswith("NA18") for n in s["founder_samples"]), s["founder_samples"]
PY
for slice in 0:12 12:30; do
    "$VARNOCK" --quiet $SCAN --seed 3 --out "s$slice" compute --disease-chrom 2 --position 1200 --null-seeds "$slice" \
        2> /dev/null || fail "slice $slice"
done
"$VARNOCK" combine-null --quiet --regions s0:12/regions.tsv --out joined s12:30/null.tsv s0:12/null.tsv ||
    fail "combine-null"
for f in regions.tsv null.tsv thresholds.tsv genome.svg evidence.bedGraph lengths.bedGraph evidence.svg; do
    cmp "one/$f" "joined/$f" || fail "$f of the joined slices differs from one process's"
done
# The evidence along the genome: tracks a genome browser and bedtools read,
# the thresholds' rows after the levels', and the regions' LOD-equivalents
# (a 30-genome null is too small for the fitted tail).
for track in evidence lengths; do
    sh "$HERE/check_bedgraph.sh" "one/$track.bedGraph" 1 2 3 || fail "$track.bedGraph"
done
grep -q 'seed 3, detector shared, 30 null genomes' one/evidence.bedGraph || fail "evidence.bedGraph: how it was made"
[ "$(cut -f1 one/thresholds.tsv | tr '\n' ' ')" = "level 0.05 0.01 significant suggestive " ] ||
    fail "thresholds.tsv rows: $(cut -f1 one/thresholds.tsv)"
awk -F'\t' 'NR > 1 && ($19 != "NA" || $20 != "NA" || $21 != "NA" || $22 !~ /^[0-9]+\.[0-9][0-9][0-9]$/) { bad = 1 }
     END { exit bad }' one/regions.tsv || fail "the fitted and LOD-equivalent columns: $(sed -n 2p one/regions.tsv)"
[ ! -e s0:12/evidence.bedGraph ] && [ -e s0:12/lengths.bedGraph ] || fail "a slice has p-values for no track"

# ---- what does not make one null is refused ------------------------------------------
refused() {  # refused WHAT MESSAGE REGIONS SLICE...
    what=$1 message=$2 regions=$3
    shift 3
    status=0
    "$VARNOCK" combine-null --regions "$regions" --out bad "$@" 2> bad.err || status=$?
    [ "$status" -eq 2 ] || fail "$what: exit $status"
    grep -q "$message" bad.err || fail "$what: $(cat bad.err)"
    [ ! -e bad/null.tsv ] || fail "$what: bad/null.tsv written"
}
"$VARNOCK" --quiet --genome cg --detector window --chrom 1,2,3 --seed 3 --out w compute --disease-chrom 2 --position 1200 \
    --null-seeds 12:30 2> /dev/null || fail "a slice of the window scan"
refused "a slice of the window scan" "detector (window) differs" s0:12/regions.tsv s0:12/null.tsv w/null.tsv
refused "the window scan's regions" "regions of the window detector" w/regions.tsv s0:12/null.tsv s12:30/null.tsv
"$VARNOCK" --quiet $SCAN --detect-error-rate 0.005 --seed 3 --out e5 compute --disease-chrom 2 --position 1200 \
    --null-seeds 12:30 2> /dev/null || fail "a slice of another error rate"
refused "another detect error rate" "detect_error_rate (0.005) differs" s0:12/regions.tsv s0:12/null.tsv e5/null.tsv

# ---- refusals of the run itself -------------------------------------------------------
status=0
"$VARNOCK" --quiet $SCAN --seed 3 --out bad compute --window 100 --null 5 2> bad.err || status=$?
[ "$status" -eq 2 ] && grep -q "window scan" bad.err || fail "--window with the shared detector: $status $(cat bad.err)"
# A window too large for one chromosome is refused before any null runs,
# naming it (the chromosomes before it would otherwise run their null first).
mkdir -p short
cp -P -r cg/d1 cg/d2 cg/pedigree.ped cg/children.ped short/
head -n 1001 "$DATA/haplotype.phased" > short/d2/haplotype.phased
status=0
"$VARNOCK" --genome short --detector window --seed 3 --out bad compute --disease-chrom 1 --position 1200 --window 1500 --null 3 \
    2> bad.err || status=$?
[ "$status" -eq 2 ] || fail "a window too large for chromosome 2: exit $status"
grep -q "chromosome 2 (short/d2): window 1500 SNPs does not fit the panel of 1000 SNPs" bad.err ||
    fail "the window refusal: $(cat bad.err)"
[ ! -e bad/regions.tsv ] || fail "a refused run wrote regions"

# ---- detect --genome on the exported family ---------------------------------------------
# With the founders the summary names dropped from the panel, as a real
# family's would be, detect sees the panel the simulation's detector saw.
"$VARNOCK" --quiet $SCAN --seed 3 --out exported --export-vcf exported/family.vcf.gz \
    --summary exported/summary.json compute --disease-chrom 2 --position 1200 2> /dev/null ||
    fail "compute --genome --export-vcf"
founders=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
    exported/summary.json)
"$VARNOCK" detect --quiet --detector shared --genome cg --chrom 1,2,3 --vcf exported/family.vcf.gz \
    --pedigree exported/family.fam --children cg/children.ped --drop-samples "$founders" --out redetected \
    --null 10 --seed 4 --summary redetected.json || fail "detect --genome --detector shared"
grep -q '^# detector	shared$' redetected/null.tsv || fail "detect's null names no shared detector"
sh "$HERE/check_bedgraph.sh" redetected/evidence.bedGraph 1 2 3 && grep -q 'seed 4, detector shared, 10 null genomes' \
    redetected/evidence.bedGraph && [ -e redetected/evidence.svg ] || fail "detect --genome's evidence along the genome"
cut -f1-8,13-18 exported/regions.tsv > a.tsv
cut -f1-8,13-18 redetected/regions.tsv > b.tsv
cmp a.tsv b.tsv || fail "detect on the exported genome found other regions: $(diff a.tsv b.tsv | head -5)"
status=0
"$VARNOCK" detect --quiet --detector shared --genome cg --vcf exported/family.vcf.gz --pedigree exported/family.fam \
    --window 100 --out bad 2> bad.err || status=$?
[ "$status" -eq 2 ] || fail "detect --genome --detector shared --window: exit $status"
# detect --genome looks at every chromosome's markers before its null too.
status=0
"$VARNOCK" detect --genome short --detector window --vcf exported/family.vcf.gz --pedigree exported/family.fam \
    --children cg/children.ped --window 1500 --null 3 --out bad 2> bad.err || status=$?
[ "$status" -eq 2 ] && grep -q "chromosome 2 (short/d2): window 1500 SNPs does not fit" bad.err ||
    fail "detect: a window too large for chromosome 2: exit $status $(cat bad.err)"

# ---- calibration: families of the null --------------------------------------------------
if [ -n "${VARNOCK_SKIP_CALIBRATION:-}" ]; then
    echo "shared genome: OK (calibration skipped)"
    exit 0
fi
# 400 families whose disease lies on chromosome 4, which the scan leaves
# out, against one null of 999 genomes: P(p <= a) is floor(1000 a) / 1000
# for a continuous statistic (less with ties). The null is shared, so the
# count varies by the binomial of 400 families and by the null's own
# quantile: at 0.05 sd 4.4 (binomial) and 2.8 (null), 95 % range 10 to 30
# of the expected 20; at 0.2 sd 8 and 5, range 62 to 98 of 80. (Maps 8
# times as long instead let chance sharing span whole chromosomes in more
# than 5 % of null genomes: no length can then beat 5 % of them.)
"$VARNOCK" --quiet $SCAN --seed 11 --replicates 400 --null 999 --table cal.tsv compute --disease-chrom 4 \
    2> /dev/null || fail "calibration families"
awk -F'\t' 'NR > 1 { n++; if ($11 != "NA" && $11 <= 0.05) a++; if ($11 != "NA" && $11 <= 0.2) b++ }
     END { printf "shared genome calibration: %d families, p <= 0.05 in %d, p <= 0.2 in %d\n", n, a, b
           exit !(n == 400 && a >= 10 && a <= 30 && b >= 62 && b <= 98) }' cal.tsv || fail "p-values not calibrated"
echo "shared genome: OK"

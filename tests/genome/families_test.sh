#!/bin/sh
# detect --families on a small genome (the test panel over three
# chromosomes, maps 32 times as long): two families exported by compute,
# one with its disease on a scanned chromosome, one of the null:
#  - each family's directory is what detect --genome writes for it alone
#    with the family's seed (the summary names it);
#  - combined_regions.tsv says how it was made, has a p-value per family and
#    the combined genome-wide p; its track passes the bedGraph checks;
#  - listing the families in another order changes no combined number;
#  - the null in slices joined by combine-null --families gives the files
#    of one process, and slices of two seeds are refused;
#  - a families file without a header column, with two families of one
#    name or with one family, and options the file replaces, are refused
#    naming the file and line or the option; a failing family leaves no
#    result of any family; one family's calls under two names are refused.
#
#   families_test.sh VARNOCK
set -eu
VARNOCK=$1
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"

sh "$HERE/small_genome.sh" cg
SCAN="--genome cg --chrom 1,2,3"
"$VARNOCK" --quiet $SCAN --seed 3 --out e1 --export-vcf linked.vcf.gz compute --disease-chrom 2 --position 1200 2> /dev/null ||
    fail "export of the linked family"
"$VARNOCK" --quiet $SCAN --seed 5 --out e2 --export-vcf unlinked.vcf.gz compute --disease-chrom 4 2> /dev/null ||
    fail "export of the unlinked family"
mkdir lists
printf 'vcf\tpedigree\tchildren\n../linked.vcf.gz\t../linked.fam\t../cg/children.ped\n../unlinked.vcf.gz\t../unlinked.fam\t.\n' \
    > lists/families.tsv
# The columns in another order, the families too.
printf 'children\tvcf\tpedigree\n\tunlinked.vcf.gz\tunlinked.fam\ncg/children.ped\tlinked.vcf.gz\tlinked.fam\n' \
    > reordered.tsv

"$VARNOCK" detect --quiet $SCAN --families lists/families.tsv --null 40 --seed 9 --out both \
    --summary both/summary.json || fail "detect --families"
for f in regions.tsv regions.bed null.tsv thresholds.tsv genome.svg evidence.bedGraph lengths.bedGraph evidence.svg; do
    [ -s "both/linked/$f" ] && [ -s "both/unlinked/$f" ] || fail "a family's $f is missing"
done
seed=$(python3 -c 'import json, sys; print([f["seed"] for f in json.load(open(sys.argv[1]))["families"] if f["name"] == "linked"][0])' \
    both/summary.json)
"$VARNOCK" detect --quiet $SCAN --vcf linked.vcf.gz --pedigree linked.fam --children cg/children.ped --null 40 \
    --seed "$seed" --out alone || fail "detect --genome of one family"
for f in alone/*; do cmp "$f" "both/linked/$(basename "$f")" || fail "$f differs from the family's in the combined run"; done

table=both/combined_regions.tsv
grep -q '^# seed	9$' $table && grep -q "^# family	linked	seed $seed	" $table && grep -q '^# null_genomes	40$' $table ||
    fail "how combined_regions.tsv was made: $(grep '^#' $table)"
[ "$(grep -v '^#' $table | head -1)" = "$(printf 'chrom\tstart_bp\tend_bp\tstart_cM\tend_cM\tfisher\tfamilies\tp_value\tp_low\tp_high\tlod_equivalent\tp_linked\tp_unlinked')" ] ||
    fail "combined_regions.tsv header: $(grep -v '^#' $table | head -1)"
# Each stretch's statistic is -2 ln of its families' p-values, strongest
# first; every p-value lies in (0, 1].
grep -v '^#' $table | awk -F'\t' 'NR > 1 {
        x = -2 * (log($12) + log($13)); if (x - $6 > 1e-3 || $6 - x > 1e-3) bad = "fisher " $0
        if (prev != "" && $6 > prev + 0) bad = "order " $0
        if ($8 <= 0 || $8 > 1) bad = "p " $0
        prev = $6 }
    END { if (NR < 2) bad = "no stretch"; if (bad != "") { print bad; exit 1 } }' || fail "combined_regions.tsv rows"
sh "$HERE/check_bedgraph.sh" both/combined_evidence.bedGraph 1 2 3 || fail "combined_evidence.bedGraph"
grep -q '<svg' both/combined_evidence.svg || fail "combined_evidence.svg"
python3 - both/summary.json << 'PY' || fail "the summary"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["seed"] == 9 and [f["name"] for f in s["families"]] == ["linked", "unlinked"], s
assert s["families"][1]["children"] is None and s["combined"]["null_genomes"] == 40, s
PY

"$VARNOCK" detect --quiet $SCAN --families reordered.tsv --null 40 --seed 9 --out again || fail "reordered families"
# The same stretches and numbers, the families' p-value columns swapped.
grep -v '^#' $table | cut -f1-11 > a.tsv
grep -v '^#' again/combined_regions.tsv | cut -f1-11 > b.tsv
cmp a.tsv b.tsv || fail "the order of the families changed the combination"
cmp both/linked/null.tsv again/linked/null.tsv || fail "the order of the families changed a family's null"

# ---- the null in slices, joined by combine-null --families ------------------------------
for slice in 0:15 15:40; do
    "$VARNOCK" detect --quiet $SCAN --families lists/families.tsv --null-seeds "$slice" --seed 9 --out "s$slice" ||
        fail "slice $slice"
done
[ -s s0:15/linked/null_places.tsv ] && [ ! -e s0:15/combined_regions.tsv ] || fail "a slice's files"
"$VARNOCK" combine-null --quiet --families lists/families.tsv --out joined s15:40 s0:15 || fail "combine-null --families"
for f in combined_regions.tsv combined_evidence.bedGraph combined_evidence.svg linked/regions.tsv linked/null.tsv \
    linked/null_places.tsv unlinked/thresholds.tsv unlinked/evidence.bedGraph; do
    cmp "both/$f" "joined/$f" || fail "$f of the joined slices differs from one process's"
done
"$VARNOCK" detect --quiet $SCAN --families lists/families.tsv --null-seeds 15:40 --seed 10 --out other ||
    fail "slice of another seed"
status=0
"$VARNOCK" combine-null --quiet --families lists/families.tsv --out mixed other s0:15 2> err.txt || status=$?
[ "$status" -eq 2 ] && grep -q "expected slices of one --seed" err.txt || fail "slices of two seeds joined: $(cat err.txt)"

# The cluster's workflow: the same slices through Snakemake.
if command -v snakemake > /dev/null; then
    snakemake --quiet --snakefile "$HERE/../../workflow/null/Snakefile" --directory "$WORK" --cores 2 \
        --config genome=cg families=lists/families.tsv null=40 slice=20 seed=9 outdir=wf varnock="$VARNOCK" \
        options="--chrom 1,2,3" > wf.log 2>&1 || { cat wf.log; fail "the null workflow with --families"; }
    cmp both/combined_regions.tsv wf/combined_regions.tsv || fail "the workflow's combination differs from one process's"
fi

# ---- refused --------------------------------------------------------------------------
refused() {  # refused MESSAGE ARGS...
    message=$1
    shift
    status=0
    "$VARNOCK" detect --quiet $SCAN "$@" --out refused 2> err.txt || status=$?
    [ "$status" -eq 2 ] && grep -qF -- "$message" err.txt || fail "expected exit 2 and '$message', got $status: $(cat err.txt)"
}
printf 'vcf\tpedigree\nlinked.vcf.gz\tlinked.fam\n' > nochildren.tsv
refused "nochildren.tsv:1: no column children" --families nochildren.tsv --null 5
printf 'vcf\tpedigree\tchildren\nlinked.vcf.gz\tlinked.fam\t.\nx/linked.vcf.gz\tlinked.fam\t.\n' > twice.tsv
refused "twice.tsv:3: family 'linked' is also on line 2" --families twice.tsv --null 5
printf 'vcf\tpedigree\tchildren\nlinked.vcf.gz\tlinked.fam\t.\n' > one.tsv
refused "expected at least two families" --families one.tsv --null 5
refused "leave out --vcf" --families reordered.tsv --vcf linked.vcf.gz --null 5
refused "give --genome DIR and --null N" --families reordered.tsv
printf 'vcf\tpedigree\tchildren\nlinked.vcf.gz\tlinked.fam\t.\nmissing.vcf.gz\tlinked.fam\t.\n' > missing.tsv
refused "missing.vcf.gz: cannot open" --families missing.tsv --null 5
[ ! -e refused/linked/regions.tsv ] || fail "a failing family left another's results"
# The same family twice, under two names, would double its evidence.
cp linked.vcf.gz copy.vcf.gz
cp linked.vcf.gz.tbi copy.vcf.gz.tbi
printf 'vcf\tpedigree\tchildren\nlinked.vcf.gz\tlinked.fam\t.\ncopy.vcf.gz\tlinked.fam\t.\n' > twice_calls.tsv
refused "twice_calls.tsv:3: family copy has the same calls at every marker as family linked (line 2)" \
    --families twice_calls.tsv --null 5
echo "families: OK"

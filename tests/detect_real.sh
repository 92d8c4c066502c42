#!/bin/sh
# varnock detect on a family that varnock simulated: with the VCF that a
# compute run exports and the run's founders dropped from the panel, every
# stage finds exactly the compute run's segments (the stage BED files are the
# same byte for byte, and so are the summaries' stages).
#
#   detect_real.sh VARNOCK
set -eu
VARNOCK=$1
DATA=$(cd "$(dirname "$0")/golden/data" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$DATA"/* "$WORK/"
cp "$DATA/haplotype.phased" "$WORK/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"

# The stages of a summary, one line each, for comparing.
stages() {
    python3 -c 'import json, sys
s = json.load(open(sys.argv[1]))
c = [c for c in s["commands"] if c["command"] in ("compute", "detect")][0]
for name, segments in c["stages"].items():
    print(name, segments)
print("merge", [c for c in s["commands"] if c["command"] == "merge"][0]["segments"])' "$1"
}

found=0
for run in "9 1200" "3 600" "21 1800" "4 300"; do
    set -- $run
    seed=$1 position=$2
    out="$WORK/c$seed"
    "$VARNOCK" --quiet --dir "$WORK" --out "$out" --seed "$seed" --summary "$out/summary.json" \
        --export-vcf "$out/family.vcf.gz" compute --position "$position" merge > /dev/null || fail "compute $run"
    founders=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
        "$out/summary.json")
    "$VARNOCK" detect --quiet --detector window --vcf "$out/family.vcf.gz" --reference "$WORK/haplotype.phased" \
        --drop-samples "$founders" --map "$WORK/genetic_map.txt" --pedigree "$out/family.fam" \
        --children "$WORK/children.ped" --out "$WORK/d$seed" --summary "$WORK/d$seed/summary.json" merge \
        > "$WORK/d$seed.stdout" || fail "detect $run"
    [ -s "$WORK/d$seed.stdout" ] && fail "detect wrote to standard output"
    cmp "$out/linked_region_10f.bed" "$WORK/d$seed/linked_region_10f.bed" || fail "stage BED of run $run differs"
    cmp "$out/linked_region_10f_3500.bed" "$WORK/d$seed/linked_region_10f_3500.bed" ||
        fail "merge BED of run $run differs"
    stages "$out/summary.json" > "$WORK/c.stages"
    stages "$WORK/d$seed/summary.json" > "$WORK/d.stages"
    cmp "$WORK/c.stages" "$WORK/d.stages" || fail "stages of run $run differ"
    grep -q 'detected \[\]' "$WORK/c.stages" || found=$((found + 1))
done
# The comparison means something only if some run found segments.
[ "$found" -gt 0 ] || fail "no run detected a segment"

# Options of varnock and of detect stand on either side of the subcommand,
# and an option's value is never taken for a follow-up command: "--out merge"
# is a directory named merge, after the follow-up merge.
(cd "$WORK" && "$VARNOCK" --quiet --threads 1 detect --detector window --vcf c9/family.vcf.gz --reference haplotype.phased \
    --drop-samples "$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
        c9/summary.json)" --map genetic_map.txt --pedigree c9/family.fam --children children.ped merge --out merge \
    > "$WORK/either.out" 2> "$WORK/either.err") || fail "options on either side of detect: $(cat "$WORK/either.err")"
[ -s "$WORK/either.err" ] && fail "--quiet before detect was not taken: $(cat "$WORK/either.err")"
cmp "$WORK/c9/linked_region_10f_3500.bed" "$WORK/merge/linked_region_10f_3500.bed" ||
    fail "detect ... merge --out merge did not write the merge into merge/"

# A calibration replicate with a run's seed and position is that run: its
# score is the compute run's.
"$VARNOCK" detect --quiet --detector window --vcf "$WORK/c9/family.vcf.gz" --reference "$WORK/haplotype.phased" \
    --drop-samples "$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
        "$WORK/c9/summary.json")" --map "$WORK/genetic_map.txt" --pedigree "$WORK/pedigree.ped" \
    --children "$WORK/children.ped" --out "$WORK/cal" --summary "$WORK/cal/summary.json" \
    --calibrate 1 --seed 9 --position 1200 --plot "$WORK/cal/plot.svg" || fail "detect --calibrate"
python3 -c 'import json, sys
c = json.load(open(sys.argv[1]))["commands"][0]
k = json.load(open(sys.argv[2]))["calibration"]
assert k["positions"] == [1200], k
assert [k["precision"][0], k["recall"][0]] == [c["precision"], c["recall"]], (k, c["precision"], c["recall"])' \
    "$WORK/c9/summary.json" "$WORK/cal/summary.json" || fail "the replicate differs from the compute run"
[ -s "$WORK/cal/calibration.txt" ] || fail "no calibration table"
# Missing calls: the VCF shows the calls genotype.txt holds (missing as
# ./.), so detect on it finds compute's stages, and a calibration replicate
# with the run's seed, position and rate is that run. (An erroneous
# homozygote in an affected member makes its SNP a conflict that stops the
# window, so errors are left out here: nothing would be found to compare.)
rates="--missing-rate 0.05"
# shellcheck disable=SC2086
"$VARNOCK" --quiet --dir "$WORK" --out "$WORK/e9" --seed 9 $rates --summary "$WORK/e9/summary.json" \
    --export-vcf "$WORK/e9/family.vcf.gz" compute --position 1200 merge > /dev/null || fail "compute with error rates"
grep -q '\.\.' "$WORK/e9/genotype.txt" || fail "genotype.txt holds no missing call"
founders=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
    "$WORK/e9/summary.json")
# shellcheck disable=SC2086
"$VARNOCK" detect --quiet --detector window --vcf "$WORK/e9/family.vcf.gz" --reference "$WORK/haplotype.phased" \
    --drop-samples "$founders" --map "$WORK/genetic_map.txt" --pedigree "$WORK/e9/family.fam" \
    --children "$WORK/children.ped" --out "$WORK/de9" --summary "$WORK/de9/summary.json" $rates merge > /dev/null ||
    fail "detect on a VCF with missing calls"
stages "$WORK/e9/summary.json" > "$WORK/c.stages"
stages "$WORK/de9/summary.json" > "$WORK/d.stages"
cmp "$WORK/c.stages" "$WORK/d.stages" || fail "stages with error rates differ between compute and detect"
# shellcheck disable=SC2086
"$VARNOCK" detect --quiet --detector window --vcf "$WORK/e9/family.vcf.gz" --reference "$WORK/haplotype.phased" \
    --drop-samples "$founders" --map "$WORK/genetic_map.txt" --pedigree "$WORK/pedigree.ped" \
    --children "$WORK/children.ped" --out "$WORK/ecal" --summary "$WORK/ecal/summary.json" \
    --calibrate 1 --seed 9 --position 1200 $rates || fail "detect --calibrate with error rates"
python3 -c 'import json, sys
c = json.load(open(sys.argv[1]))["commands"][0]
k = json.load(open(sys.argv[2]))["calibration"]
assert c["precision"] > 0, c
assert [k["precision"][0], k["recall"][0]] == [c["precision"], c["recall"]], (k, c["precision"], c["recall"])' \
    "$WORK/e9/summary.json" "$WORK/ecal/summary.json" || fail "the replicate with error rates differs from the run"

grep -q '<svg' "$WORK/cal/calibration.svg" || fail "no calibration picture"
# The stages' picture is compute's without the truth.
grep -q 'merged (gap 1500)' "$WORK/cal/plot.svg" || fail "the plot does not draw the stages"
grep -q 'true region' "$WORK/cal/plot.svg" && fail "the plot of a real family shows a true region"

# A PLINK-layout family (children before parents, four founders, an unknown
# phenotype) with a window of 200 SNPs: detect --window gives compute
# --window's stages, and a calibration replicate with the run's seed and
# position is that run.
FAMILY=$(cd "$(dirname "$0")/golden/family" && pwd)
mkdir "$WORK/plink"
cp "$WORK"/*.phased "$WORK/genetic_map.txt" "$FAMILY"/* "$WORK/plink/"
out="$WORK/plink/c"
"$VARNOCK" --quiet --dir "$WORK/plink" --out "$out" --seed 11 --pedigree "$WORK/plink/family.fam" \
    --summary "$out/summary.json" --plot "$out/plot.svg" --export-vcf "$out/family.vcf.gz" \
    compute --position 1200 --window 200 merge \
    > /dev/null || fail "compute of the PLINK family"
founders=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
    "$out/summary.json")
"$VARNOCK" detect --quiet --detector window --vcf "$out/family.vcf.gz" --reference "$WORK/haplotype.phased" --drop-samples "$founders" \
    --map "$WORK/genetic_map.txt" --pedigree "$WORK/plink/family.fam" --children "$WORK/plink/children.ped" \
    --window 200 --out "$WORK/plink/d" --summary "$WORK/plink/d/summary.json" --calibrate 1 --seed 11 \
    --position 1200 merge || fail "detect of the PLINK family"
cmp "$out/linked_region_10f.bed" "$WORK/plink/d/linked_region_10f.bed" || fail "stage BED of the PLINK family differs"
grep -q extended_40 "$WORK/plink/d/linked_region_10f.bed" || fail "the stage BED does not name the window's steps"
# One table names the stages everywhere: the BED's names are the summary's
# stage keys, in order, and the plot labels the extensions by the same steps.
python3 -c 'import json, sys
bed = []
for line in open(sys.argv[1]):
    if line.startswith(("#", "track", "browser")): continue
    name = line.split("\t")[3]
    if name not in bed: bed.append(name)
keys = list(json.load(open(sys.argv[2]))["commands"][0]["stages"])
assert keys == ["detected", "merged", "extended_100", "extended_40"], keys
assert set(bed) <= set(keys), (bed, keys)
assert set(json.load(open(sys.argv[2]))["commands"][0]["stages_located"]) == set(keys)' \
    "$out/linked_region_10f.bed" "$out/summary.json" || fail "the BED and the summary name the stages differently"
grep -q "extended, step 100" "$out/plot.svg" && grep -q "extended, step 40" "$out/plot.svg" ||
    fail "the plot does not label the window's steps"
stages "$out/summary.json" > "$WORK/c.stages"
stages "$WORK/plink/d/summary.json" > "$WORK/d.stages"
cmp "$WORK/c.stages" "$WORK/d.stages" || fail "stages of the PLINK family differ"
grep -q 'detected \[\]' "$WORK/c.stages" && fail "the PLINK family's run detected nothing"
# The summaries share their layout: every key of compute's is in detect's,
# with null where only a simulation knows the value.
python3 -c 'import json, sys
c = json.load(open(sys.argv[1]))
d = json.load(open(sys.argv[2]))
assert set(c) <= set(d), set(c) - set(d)
assert d["founder_samples"] is None and d["seed"] == 11, d
for cc, dc in zip(c["commands"], d["commands"]):
    assert set(cc) == set(dc), set(cc) ^ set(dc)
    for key in ("diseased_region", "precision", "recall", "metrics", "diseased_region_located"):
        assert dc[key] is None, (key, dc[key])
    assert cc["segments_located"] == dc["segments_located"]
assert d["commands"][0]["parameters"]["window"] == 200
k = d["calibration"]
assert [k["precision"][0], k["recall"][0]] == [c["commands"][0]["precision"], c["commands"][0]["recall"]], k' \
    "$out/summary.json" "$WORK/plink/d/summary.json" || fail "the summaries differ in layout or the replicate differs"

# Two PLINK families that both number their members from 1: a person is its
# family and id together, named FAMILY_ID in every file (children.ped,
# genotype.txt, the VCF's samples, as PLINK names a multi-family set's); the
# exported FAM splits the names back into family and id, and detect on the
# exported VCF, with either FAM, finds compute's stages.
mkdir "$WORK/two"
cp "$WORK"/*.phased "$WORK/genetic_map.txt" "$WORK/two/"
printf 'FA 1 0 0 1 2\nFA 2 0 0 2 1\nFA 3 1 2 1 2\nFA 4 1 2 2 2\nFA 5 1 2 1 1\nFB 1 0 0 1 1\nFB 2 0 0 2 1\nFB 3 1 2 2 1\n' \
    > "$WORK/two/two.fam"
printf 'FA_3 1 0\nFA_4 1 0\nFA_5 1 1\nFB_3 1 1\n' > "$WORK/two/children.ped"
out="$WORK/two/c"
"$VARNOCK" --quiet --dir "$WORK/two" --out "$out" --seed 11 --pedigree "$WORK/two/two.fam" \
    --summary "$out/summary.json" --export-vcf "$out/two.vcf.gz" compute --position 1200 merge \
    > /dev/null 2> "$WORK/err" || fail "compute of two families with the same ids: $(cat "$WORK/err")"
[ "$(head -1 "$out/genotype.txt")" = "$(printf 'rsID\tsnp_position\tFA_3\tFA_4\tFA_5\tFB_3')" ] ||
    fail "genotype.txt does not name the members by family and id: $(head -1 "$out/genotype.txt")"
python3 -c 'import gzip, sys
header = [l for l in gzip.open(sys.argv[1], "rt") if l.startswith("#CHROM")][0].split()[9:]
assert header == ["FA_1", "FA_2", "FA_3", "FA_4", "FA_5", "FB_1", "FB_2", "FB_3"], header' "$out/two.vcf.gz" ||
    fail "the VCF's samples are not FAMILY_ID"
sort "$out/two.fam" | cmp - "$WORK/two/two.fam" || fail "the exported FAM is not the pedigree: $(cat "$out/two.fam")"
founders=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
    "$out/summary.json")
for fam in "$WORK/two/two.fam" "$out/two.fam"; do
    rm -rf "$WORK/two/d"
    "$VARNOCK" detect --quiet --detector window --vcf "$out/two.vcf.gz" --reference "$WORK/haplotype.phased" --drop-samples "$founders" \
        --map "$WORK/genetic_map.txt" --pedigree "$fam" --children "$WORK/two/children.ped" --out "$WORK/two/d" \
        merge 2> "$WORK/err" || fail "detect of two families with the same ids: $(cat "$WORK/err")"
    cmp "$out/linked_region_10f.bed" "$WORK/two/d/linked_region_10f.bed" || fail "stage BED of the two families differs"
done
# Without children.ped the VCF's samples are the genotyped relatives: all
# eight members, matched by their FAMILY_ID names.
"$VARNOCK" detect --vcf "$out/two.vcf.gz" --reference "$WORK/haplotype.phased" --drop-samples "$founders" \
    --map "$WORK/genetic_map.txt" --pedigree "$WORK/two/two.fam" --out "$WORK/two/all" --summary "$WORK/two/all.json" \
    > /dev/null 2> "$WORK/err" || fail "detect of two families without children.ped: $(cat "$WORK/err")"
grep -q "not in the pedigree" "$WORK/err" && fail "a FAMILY_ID sample was not matched: $(cat "$WORK/err")"
python3 -c 'import json, sys
ids = [r["id"] for r in json.load(open(sys.argv[1]))["individuals"]]
assert ids == ["FA_1", "FA_2", "FA_3", "FA_4", "FA_5", "FB_1", "FB_2", "FB_3"], ids' "$WORK/two/all.json" ||
    fail "detect did not take every member of both families"

# Statuses as the pedigree gives them. Seed 5's compute run detects
# [1000, 1500) around the disease SNP 1200. Its affected carrier m40 with an
# unknown status neither needs the shared haplotype nor rules it out: the
# same windows are found; taken as unaffected it would veto them.
"$VARNOCK" --quiet --dir "$WORK" --out "$WORK/c5" --seed 5 --summary "$WORK/c5/summary.json" \
    --export-vcf "$WORK/c5/family.vcf.gz" compute --position 1200 > /dev/null || fail "compute of seed 5"
founders5=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
    "$WORK/c5/summary.json")
awk '$2 == "m40" { $6 = 0 } 1' "$WORK/c5/family.fam" > "$WORK/unknown.fam"
awk '$2 == "m40" { $6 = 1 } 1' "$WORK/c5/family.fam" > "$WORK/unaffected.fam"
awk 'BEGIN { OFS = "\t" } $1 == "m40" { $3 = 1 } 1' "$WORK/children.ped" > "$WORK/m40.ped"
for kind in unknown unaffected; do
    "$VARNOCK" detect --vcf "$WORK/c5/family.vcf.gz" --reference "$WORK/haplotype.phased" --drop-samples "$founders5" \
        --map "$WORK/genetic_map.txt" --pedigree "$WORK/$kind.fam" --children "$WORK/m40.ped" \
        --out "$WORK/$kind" --summary "$WORK/$kind/summary.json" > /dev/null 2> "$WORK/$kind.err" ||
        fail "detect with m40 $kind: $(cat "$WORK/$kind.err")"
done
python3 -c 'import json, sys
detected = lambda path: json.load(open(path))["commands"][0]["stages"]["detected"]
assert detected(sys.argv[1]) == [[1000, 1500]], detected(sys.argv[1])
assert detected(sys.argv[2]) == detected(sys.argv[1]), detected(sys.argv[2])
assert detected(sys.argv[3]) == [], detected(sys.argv[3])
m40 = [i for i in json.load(open(sys.argv[2]))["individuals"] if i["id"] == "m40"]
assert m40 == [{"id": "m40", "affected": None}], m40' \
    "$WORK/c5/summary.json" "$WORK/unknown/summary.json" "$WORK/unaffected/summary.json" ||
    fail "an unknown status was not read as unknown"
grep -q "relative 'm40' has an unknown phenotype ($WORK/unknown.fam line 41); its status stays unknown" "$WORK/unknown.err" &&
    grep -q "genotyped relatives: 10 (7 affected, 2 unaffected, 1 unknown)" "$WORK/unknown.err" ||
    fail "detect did not tell the unknown status: $(cat "$WORK/unknown.err")"

# One phenocopy among five affected relatives, the statuses from the pedigree
# alone: nothing is found, and the note names the member who stopped the
# windows and points at the pedigree, not at a children.ped never given.
for id in m40 m41 m43 m44 m47; do echo "fam $id 0 0 1 2"; done > "$WORK/five.fam"
"$VARNOCK" detect --vcf "$WORK/c5/family.vcf.gz" --reference "$WORK/haplotype.phased" --drop-samples "$founders5" \
    --map "$WORK/genetic_map.txt" --pedigree "$WORK/five.fam" --out "$WORK/five" > /dev/null 2> "$WORK/five.err" ||
    fail "detect of five: $(cat "$WORK/five.err")"
grep -q "check the affection codes in $WORK/five.fam\$" "$WORK/five.err" &&
    grep -q "windows that one member alone stopped (they pass without it): 'm47' (affected)" "$WORK/five.err" ||
    fail "the no-segment note: $(cat "$WORK/five.err")"
grep -q "children.ped" "$WORK/five.err" && fail "the note points at a children.ped never given"

# Refused with exit 2 and the file and line named: a code of neither layout,
# a children.ped status the pedigree contradicts, a window too small, the
# calibration's options without --calibrate, seeds past the last.
printf 'f0 0 0 1 1\nf1 0 0 2 2\n' > "$WORK/bad.ped"
sed '2s/\t0$/\t1/' "$WORK/children.ped" > "$WORK/bad-children.ped"
while IFS='|' read -r options expected; do
    status=0
    # shellcheck disable=SC2086
    "$VARNOCK" detect --quiet --detector window --vcf "$WORK/c9/family.vcf.gz" --reference "$WORK/haplotype.phased" \
        --map "$WORK/genetic_map.txt" --out "$WORK/refused" $options 2> "$WORK/err" || status=$?
    [ "$status" -eq 2 ] || fail "detect $options gave exit $status"
    grep -q -- "$expected" "$WORK/err" || fail "detect $options: expected '$expected', got: $(cat "$WORK/err")"
done <<EOF_CASES
--pedigree $WORK/bad.ped|bad.ped:2: affection '2' is not a code of the 5-field layout
--pedigree $WORK/pedigree.ped --children $WORK/bad-children.ped|bad-children.ped:2: status 1 (unaffected)
--pedigree $WORK/pedigree.ped --window 5|expected 10 to 2400
--pedigree $WORK/pedigree.ped --carrier f2|give --calibrate N as well
--pedigree $WORK/pedigree.ped --calibrate 3 --seed 4294967294|would need seeds past 4294967295
--pedigree $WORK/pedigree.ped --children $WORK/none.ped|--children $WORK/none.ped: cannot open
EOF_CASES
[ ! -e "$WORK/refused/linked_region_10f.bed" ] || fail "a refused detect wrote its stage BED"

# A panel that names its chromosome (chromosome.txt beside it) refuses a
# family on another one, naming both.
mkdir "$WORK/other"
ln -s "$WORK/haplotype.phased" "$WORK/other/haplotype.phased"
echo 7 > "$WORK/other/chromosome.txt"
status=0
"$VARNOCK" detect --quiet --detector window --vcf "$WORK/c9/family.vcf.gz" --reference "$WORK/other/haplotype.phased" \
    --map "$WORK/genetic_map.txt" --pedigree "$WORK/pedigree.ped" --out "$WORK/refused" 2> "$WORK/err" || status=$?
[ "$status" -eq 2 ] && grep -q "but the reference panel $WORK/other/haplotype.phased is of chromosome 7" "$WORK/err" ||
    fail "a family of another chromosome than the panel's: exit $status, $(cat "$WORK/err")"

# Without dropping the founders the panel still holds the family's own
# haplotypes: the command runs, but it is not the compute run's panel. Every
# haplotype of the panel is kept (none lost its name on the way).
"$VARNOCK" detect --vcf "$WORK/c9/family.vcf.gz" --reference "$WORK/haplotype.phased" \
    --map "$WORK/genetic_map.txt" --pedigree "$WORK/c9/family.fam" --children "$WORK/children.ped" \
    --out "$WORK/undropped" > /dev/null 2> "$WORK/undropped.err" || fail "detect without --drop-samples"
columns=$(($(head -1 "$WORK/haplotype.phased" | wc -w) - 2))
grep -q "reference panel: $columns haplotypes (0 removed" "$WORK/undropped.err" ||
    fail "detect without --drop-samples kept not all $columns haplotypes: $(cat "$WORK/undropped.err")"

# A sample the panel lacks is refused with exit 2, naming it.
status=0
"$VARNOCK" detect --quiet --detector window --vcf "$WORK/c9/family.vcf.gz" --reference "$WORK/haplotype.phased" \
    --drop-samples NOBODY --map "$WORK/genetic_map.txt" --pedigree "$WORK/pedigree.ped" \
    --out "$WORK/bad" 2> "$WORK/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown --drop-samples name gave exit $status"
grep -q NOBODY "$WORK/err" || fail "the message does not name the sample"
echo "detect_real: OK ($found of 4 runs with segments)"

# The shared-region detector finds on the exported family what it found in
# the compute run: the same regions, evidence and sharers (the provenance
# lines differ: a real family has no seed).
out="$WORK/s"
"$VARNOCK" --quiet --dir "$WORK" --out "$out" --seed 9 --detector shared --summary "$out/summary.json" \
    --export-vcf "$out/family.vcf.gz" compute --position 1200 > /dev/null || fail "compute --detector shared"
founders=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
    "$out/summary.json")
"$VARNOCK" detect --quiet --detector shared --vcf "$out/family.vcf.gz" --reference "$WORK/haplotype.phased" \
    --drop-samples "$founders" --map "$WORK/genetic_map.txt" --pedigree "$out/family.fam" \
    --children "$WORK/children.ped" --out "$WORK/ds" > /dev/null || fail "detect --detector shared"
grep -v '^#' "$out/shared_regions.tsv" | cut -f 1,3- > "$WORK/c.shared"
grep -v '^#' "$WORK/ds/shared_regions.tsv" | cut -f 1,3- > "$WORK/d.shared"
[ "$(wc -l < "$WORK/c.shared")" -ge 2 ] || fail "compute --detector shared found no region"
cmp "$WORK/c.shared" "$WORK/d.shared" || fail "detect's shared regions differ from compute's: $(diff "$WORK/c.shared" "$WORK/d.shared")"

#!/bin/sh
# varnock-make-dataset on a small generated source (340 haplotypes x 3000
# SNPs): the files' shapes, the same bytes from the same seed, tiles that keep
# identifiers unique and positions and cM in order, plain copies of source
# rows where nothing switches or mutates, mutations at about the asked rate,
# refused input with the file and line named, and a varnock run on the result.
#
#   make_dataset_test.sh VARNOCK_MAKE_DATASET VARNOCK_TEST_DATASET VARNOCK
set -eu
GEN=$1
TESTDATA=$2
VARNOCK=$3
REF=hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "make_dataset_test: $*" >&2
    exit 1
}
"$TESTDATA" "$WORK/src" 3000
# As in a source that was itself made by tiling, one identifier reads as
# another's copy in tile 1: the copies must take another marker.
sed -i '4s/^rs100002 /rs100000_t1 /' "$WORK/src/haplotype.phased"

# 7000 SNPs: two whole tiles of the source and part of a third.
generate() {
    "$GEN" --quiet --source "$WORK/src" --haplotypes 400 --snps 7000 --seed "$1" --switch-mean 300 \
        --mutation-rate 0.001 "$2"
}
generate 5 "$WORK/a"
generate 5 "$WORK/b"
for f in pedigree.ped children.ped haplotype.phased genetic_map.txt "$REF"; do
    cmp -s "$WORK/a/$f" "$WORK/b/$f" || fail "$f differs between two runs with the same seed"
done
generate 6 "$WORK/c"
! cmp -s "$WORK/a/haplotype.phased" "$WORK/c/haplotype.phased" || fail "another seed wrote the same panel"
[ "$(ls "$WORK/a" | sort | tr '\n' ' ')" = "children.ped genetic_map.txt haplotype.phased $REF pedigree.ped " ] ||
    fail "unexpected files in the output: $(ls "$WORK/a")"
[ ! -L "$WORK/a/$REF" ] && cmp -s "$WORK/a/haplotype.phased" "$WORK/a/$REF" || fail "the reference panel is no copy"
cmp -s "$WORK/src/pedigree.ped" "$WORK/a/pedigree.ped" || fail "pedigree.ped not copied"
cmp -s "$WORK/src/children.ped" "$WORK/a/children.ped" || fail "children.ped not copied"

# Shapes, identifiers, order; the map has one line per SNP at its position.
awk 'NR == 1 { if (NF != 402 || $3 != "gen00001_A" || $402 != "gen00200_B") exit 1; next }
     NF != 402 || ($2 + 0 <= last && NR > 2) { exit 1 }
     { for (i = 3; i <= NF; i++) if (length($i) != 1) exit 1; last = $2 + 0 }
     END { if (NR != 7001) exit 1 }' "$WORK/a/haplotype.phased" || fail "haplotype.phased: wrong shape or order"
[ -z "$(awk 'NR > 1 { print $1 }' "$WORK/a/haplotype.phased" | sort | uniq -d)" ] || fail "rsIDs repeat"
[ "$(grep -c '^rs[0-9_t]*_tt2 ' "$WORK/a/haplotype.phased")" = 1000 ] || fail "expected 1000 rows marked _tt2"
awk 'NR == FNR { position[FNR] = $2; next }
     NF != 3 || (FNR > 1 && ($1 != position[FNR] || $3 + 0 < last)) { exit 1 }
     FNR > 1 { last = $3 + 0 }
     END { if (FNR != 7001) exit 1 }' "$WORK/a/haplotype.phased" "$WORK/a/genetic_map.txt" ||
    fail "genetic_map.txt: not one line per SNP with cM in order"
# The source has SNPs every 100 bp from 1000 and 0.02 cM per SNP: each tile
# lies one span and one spacing beyond the previous, 300000 bp and 60 cM.
awk 'NR > 1 { position[NR] = $1; cm[NR] = $3 }
     NR > 3001 { d = $3 - cm[NR - 3000] - 60; if ($1 - position[NR - 3000] != 300000 || d > 1e-5 || d < -1e-5) exit 1 }' \
    "$WORK/a/genetic_map.txt" || fail "genetic_map.txt: tiles not one source span apart"

# The share of alleles that differ between row i and row i + 3000 (the same
# source row, one tile on).
tile_difference() {
    awk 'NR > 1 && NR <= 3001 { row[NR] = $0 }
         NR > 3001 && NR <= 6001 { n = split(row[NR - 3000], before, " ")
             for (i = 3; i <= NF; i++) { total++; if ($i != before[i]) differ++ } }
         END { printf "%.4f\n", differ / total }' "$1"
}
# Without switches or mutations every column is one source haplotype
# throughout: tiles repeat, and the first rows' columns are source columns.
"$GEN" --quiet --source "$WORK/src" --haplotypes 400 --snps 6000 --switch-mean 1e12 --mutation-rate 0 \
    --reference link "$WORK/plain"
[ "$(readlink "$WORK/plain/$REF")" = haplotype.phased ] || fail "--reference link made no link"
[ "$(tile_difference "$WORK/plain/haplotype.phased")" = 0.0000 ] || fail "tiles differ without switches or mutations"
columns() {
    head -n 201 "$1" | awk 'NR > 1 { for (i = 3; i <= NF; i++) column[i] = column[i] $i }
                             END { for (i in column) print column[i] }' | sort -u
}
columns "$WORK/src/haplotype.phased" > "$WORK/source.columns"
columns "$WORK/plain/haplotype.phased" > "$WORK/plain.columns"
[ -z "$(comm -13 "$WORK/source.columns" "$WORK/plain.columns")" ] || fail "a column is not a source haplotype"
# Each copy of an allele mutates with 1%: about 2% of the pairs differ.
"$GEN" --quiet --source "$WORK/src" --haplotypes 400 --snps 6000 --switch-mean 1e12 --mutation-rate 0.01 "$WORK/mut"
awk -v d="$(tile_difference "$WORK/mut/haplotype.phased")" 'BEGIN { exit !(d > 0.017 && d < 0.023) }' ||
    fail "mutations: $(tile_difference "$WORK/mut/haplotype.phased") of the alleles differ, expected about 0.0198"
# With switches every 300 SNPs the tiles are drawn from other haplotypes.
awk -v d="$(tile_difference "$WORK/a/haplotype.phased")" 'BEGIN { exit !(d > 0.1) }' ||
    fail "switches: only $(tile_difference "$WORK/a/haplotype.phased") of the alleles differ between tiles"

# Refused input: exit status 2, the file and line named, nothing written.
refused() {
    name=$1
    expected=$2
    rm -rf "$WORK/bad" "$WORK/out"
    cp -r "$WORK/src" "$WORK/bad"
    shift 2
    sed -i "$@" "$WORK/bad/$name"
    status=0
    "$GEN" --quiet --source "$WORK/bad" --haplotypes 400 --snps 10 "$WORK/out" 2> "$WORK/err" || status=$?
    [ "$status" = 2 ] || fail "$name ($*): exit status $status, expected 2"
    grep -q "$expected" "$WORK/err" || fail "$name ($*): message '$(cat "$WORK/err")', expected '$expected'"
    [ -z "$(ls "$WORK/out" 2> /dev/null)" ] ||
        fail "$name ($*): files written for refused input"
}
refused haplotype.phased '/haplotype.phased:5: expected 340 alleles' -e '5s/ [ACGT]$//'
refused haplotype.phased '/haplotype.phased:6: position 1000 lies before' -e '6s/^\(rs[0-9]*\) [0-9]*/\1 1000/'
refused haplotype.phased "/haplotype.phased:7: SNP identifier 'rs100001' is already used on line 3" -e '7s/^rs[0-9]*/rs100001/'
refused genetic_map.txt '/genetic_map.txt:9: the map goes backwards' -e '9s/ [0-9.e-]*$/ 0/'
status=0
"$GEN" --source "$WORK/src" --haplotypes 341 --snps 10 "$WORK/out" 2> "$WORK/err" || status=$?
[ "$status" = 2 ] && grep -q "expected an even number from 340" "$WORK/err" || fail "an odd --haplotypes was taken"

"$VARNOCK" --quiet --dir "$WORK/a" --seed 7 compute --position 3500 > "$WORK/run.log" 2>&1 ||
    { cat "$WORK/run.log" >&2; fail "varnock compute failed on the generated dataset"; }
[ -s "$WORK/a/linked_region_10f.txt" ] || fail "varnock wrote no result"
echo "make_dataset_test: all checks passed"

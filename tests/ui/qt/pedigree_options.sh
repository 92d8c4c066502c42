#!/bin/sh
# varnock-gui's --pedigree and --carrier, as varnock takes them: a PLINK
# family in the window computes the very files `varnock --pedigree` writes with
# the same seed (a window in cM typed into the dialog); bad options and a
# refused pedigree are told in a message box, never waited on.
# Usage: pedigree_options.sh VARNOCK_GUI VARNOCK GOLDEN_DIR (tests/golden)
set -eu
gui=$1
varnock=$2
golden=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
reference=hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased
for run in cli gui; do
    mkdir "$dir/$run"
    cp "$golden"/data/* "$dir/$run/"
    cp "$golden"/family/* "$dir/$run/"
    cp "$golden/data/haplotype.phased" "$dir/$run/$reference"
done
fail() { cat "$dir/err" >&2; echo "$1" >&2; exit 1; }

"$varnock" --quiet --dir "$dir/cli" --seed 11 --pedigree "$dir/cli/family.fam" --carrier g2 \
    compute --position 1200 --window 0.3cM >/dev/null 2>"$dir/err"
VARNOCK_SEED=11 VARNOCK_GUI_SCRIPT="field 1001 1200; field 1005 0.3cM; compute; quit" \
    "$gui" --pedigree "$dir/gui/family.fam" --carrier=g2 "$dir/gui" >/dev/null 2>"$dir/err" </dev/null ||
    fail "varnock-gui did not end with status 0"
grep -q "^varnock-gui: shown: end,and the time is:" "$dir/err" || fail "compute did not run"
for f in test_of_meiosis.txt genotype.txt linked_region_10f.txt linked_region_10f.bed diseased_region.bed \
    disease_haplotype.bed; do
    sed 's/^the times is .* minutes$/the times is <elapsed>/' "$dir/cli/$f" > "$dir/expected"
    sed 's/^the times is .* minutes$/the times is <elapsed>/' "$dir/gui/$f" > "$dir/got"
    cmp -s "$dir/expected" "$dir/got" || fail "$f differs from the command line's"
done

status=0
VARNOCK_GUI_SCRIPT=quit "$gui" --founder-pool x "$dir/gui" >/dev/null 2>"$dir/err" </dev/null || status=$?
[ "$status" -eq 2 ] || fail "a bad --founder-pool ended with status $status, expected 2"
grep -q "^varnock-gui: shown: error: --founder-pool: expected a decimal integer, got 'x'" "$dir/err" ||
    fail "a bad --founder-pool was not shown"

rm -f "$dir/gui/test_of_meiosis.txt"
VARNOCK_GUI_SCRIPT="compute; quit" "$gui" --pedigree "$dir/gui/family.fam" --carrier k1 "$dir/gui" \
    >"$dir/out" 2>"$dir/err" </dev/null || fail "varnock-gui did not end with status 0 after a refused pedigree"
grep -q "^varnock-gui: shown: error: .*family.fam.*k1" "$dir/err" || fail "the refused carrier was not shown"
grep -q "^varnock-gui: disabled: " "$dir/err" || fail "compute was not disabled"
[ ! -e "$dir/gui/test_of_meiosis.txt" ] || fail "something was simulated"
exit 0

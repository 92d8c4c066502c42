#!/bin/sh
# The window on a pedigree that meiosis cannot serve (a diseased member of a
# diseased founder that carries no disease haplotype): the pedigree is refused
# at start-up, in a message box naming the lines, before anything is
# simulated; compute stays disabled with the reason, and nothing waits for a key.
# Usage: refused_pedigree.sh VARNOCK_GUI VARNOCK_TEST_DATASET
set -eu
gui=$1
dataset=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$dataset" "$dir" 3000
sed -i -e 's/^f0 0 0 1 1$/f0 0 0 1 0/' -e 's/^m10 f0 f1 1 1$/m10 f0 f1 1 0/' "$dir/pedigree.ped"
status=0
VARNOCK_GUI_SCRIPT="field 1001 1500; compute; quit" "$gui" "$dir" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
cat "$dir/err" >&2
[ "$status" -eq 0 ] || { echo "expected exit status 0 after quit, got $status" >&2; exit 1; }
grep -q "^varnock-gui: shown: error: .*pedigree.ped: several founders are affected: 'f0' (line 1)" "$dir/err" ||
    { echo "the refusal was not shown in a message box" >&2; exit 1; }
grep -q "^varnock-gui: disabled: " "$dir/err" || { echo "compute was not disabled" >&2; exit 1; }
if grep -q "press any key" "$dir/out"; then echo "a key was awaited" >&2; exit 1; fi
[ ! -e "$dir/test_of_meiosis.txt" ] || { echo "something was simulated" >&2; exit 1; }

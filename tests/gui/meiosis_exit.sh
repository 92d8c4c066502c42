#!/bin/sh
# The window on a pedigree that meiosis cannot serve (a diseased member of a
# diseased founder that carries no disease haplotype): the error text must be
# shown in a message box, then the process ends with status 1.
# Usage: meiosis_exit.sh VARNOCK_GUI VARNOCK_TEST_DATASET
set -eu
gui=$1
dataset=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$dataset" "$dir" 3000
sed -i -e 's/^f0 0 0 1 1$/f0 0 0 1 0/' -e 's/^m10 f0 f1 1 1$/m10 f0 f1 1 0/' "$dir/pedigree.ped"
status=0
VARNOCK_GUI_SCRIPT="field 1001 1500; compute" "$gui" "$dir" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
cat "$dir/err" >&2
[ "$status" -eq 1 ] || { echo "expected exit status 1, got $status" >&2; exit 1; }
grep -q "^varnock-gui: shown: ERROR:	f0 cannot generate a diseased haplotype!" "$dir/err" ||
    { echo "the meiosis error was not shown in a message box" >&2; exit 1; }
grep -q "^Please press any key to exit...$" "$dir/out" || { echo "console lines missing" >&2; exit 1; }

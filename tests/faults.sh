#!/bin/sh
# Output faults from the command line: a result that cannot be written is
# reported with exit status 2, and no half-written file is left under a
# result's name; earlier results stay as they were.
set -eu
VARNOCK=$1
DATA=$(cd "$(dirname "$0")/golden/data" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$DATA"/* "$WORK/"
# The reference panel is stored once, as haplotype.phased.
cp "$DATA/haplotype.phased" "$WORK/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
# A complete run first, so there is a previous result to keep.
"$VARNOCK" --quiet --dir "$WORK" --seed 9 compute --position 1200 > /dev/null 2>&1 || fail "first run"
cp "$WORK/linked_region_10f.txt" "$WORK/previous.txt"

# 1. A file-size limit smaller than test_of_meiosis.txt.
set +e
(ulimit -f 64; "$VARNOCK" --quiet --dir "$WORK" --seed 3 compute --position 1200 > /dev/null 2> "$WORK/err1")
status=$?
set -e
[ $status -eq 2 ] || fail "file-size limit: exit $status"
grep -q "test_of_meiosis.txt: cannot write" "$WORK/err1" || fail "file-size limit: $(cat "$WORK/err1")"
ls "$WORK" | grep -q '\.part$' && fail "a temporary file was left behind"
cmp -s "$WORK/linked_region_10f.txt" "$WORK/previous.txt" || fail "the previous result was changed"

# 2. A directory where a result file should go.
mkdir "$WORK/linked_region_10f_3500.txt"
set +e
"$VARNOCK" --quiet --dir "$WORK" merge > /dev/null 2> "$WORK/err2"
status=$?
set -e
[ $status -eq 2 ] || fail "directory in the way: exit $status"
grep -q "linked_region_10f_3500.txt: cannot write: a directory of that name is in the way" "$WORK/err2" ||
    fail "directory in the way: $(cat "$WORK/err2")"
echo "output faults: all checks passed"

#!/bin/sh
# Output faults from the command line: a result that cannot be written is
# reported with exit status 2, and no half-written file is left under a
# result's name; earlier results stay as they were. FIFOs, devices and
# symbolic links given as targets are written, never replaced; two processes
# never write in one results directory at once; a signal leaves no
# temporaries. FIFOs stand where a run must be held at a known point.
set -eu
VARNOCK=$1
DATA=$(cd "$(dirname "$0")/golden/data" && pwd)
WORK=$(mktemp -d)
READER=
trap '[ -z "$READER" ] || kill $READER 2>/dev/null; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# No temporary (".NAME.XXXXXX") may be left in the results directory.
no_temporaries() {
    left=$(ls -A "$WORK" | grep -v '^\.varnock\.lock$' | grep '^\.' || true)
    [ -z "$left" ] || fail "$1: temporaries left behind: $left"
}
# refused CHECK MESSAGE ARGS...: varnock ARGS exits with status 2 and says
# MESSAGE on standard error.
refused() {
    what=$1 message=$2
    shift 2
    set +e
    "$VARNOCK" --quiet "$@" > /dev/null 2> "$WORK/err"
    status=$?
    set -e
    [ $status -eq 2 ] || fail "$what: exit $status"
    grep -q -- "$message" "$WORK/err" || fail "$what: $(cat "$WORK/err")"
}
# The previous run's three files, unchanged.
same_set() {
    for f in test_of_meiosis.txt genotype.txt linked_region_10f.txt; do
        cmp -s "$WORK/$f" "$WORK/previous/$f" || fail "$1: the previous $f was changed"
    done
}

cp "$DATA"/* "$WORK/"
# The reference panel is stored once, as haplotype.phased.
cp "$DATA/haplotype.phased" "$WORK/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
# A complete run first, so there is a previous result to keep.
"$VARNOCK" --quiet --dir "$WORK" --seed 9 compute --position 1200 > /dev/null 2>&1 || fail "first run"
mkdir "$WORK/previous"
cp "$WORK/test_of_meiosis.txt" "$WORK/genotype.txt" "$WORK/linked_region_10f.txt" "$WORK/previous/"

# 1. A file-size limit smaller than test_of_meiosis.txt.
(
    ulimit -f 64
    refused "file-size limit" "test_of_meiosis.txt: cannot write" --dir "$WORK" --seed 3 compute --position 1200
)
no_temporaries "file-size limit"
same_set "file-size limit"

# 2. A directory where a later command's result file should go: refused
# before the compute run replaces its set.
mkdir "$WORK/linked_region_10f_3500.txt"
refused "directory in the way" "linked_region_10f_3500.txt: cannot write: a directory of that name is in the way" \
    --dir "$WORK" --seed 3 compute --position 1200 merge
same_set "directory in the way"
rmdir "$WORK/linked_region_10f_3500.txt"

# 3. A run refused by an input read after the data files used to be written
# (children.ped), or read while they are (the reference panel), leaves the
# previous set as it was: nothing of the refused run beside the old result.
REFERENCE="$WORK/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
cp "$WORK/children.ped" "$WORK/children.good"
printf 'm40 1 0\nm41 1\n' > "$WORK/children.ped"
refused "bad children.ped" "children.ped:2: expected 3 fields" --dir "$WORK" --seed 4 compute --position 1200
same_set "bad children.ped"
mv "$WORK/children.good" "$WORK/children.ped"
cp "$REFERENCE" "$WORK/reference.good"
head -n 1 "$WORK/reference.good" > "$REFERENCE"
echo "rs1 x A" >> "$REFERENCE"
for threads in 1 2; do
    refused "bad reference panel" "unr.phased:2: expected a base-pair position" \
        --threads $threads --dir "$WORK" --seed 4 compute --position 1200
    same_set "bad reference panel, $threads threads"
    no_temporaries "bad reference panel"
done
mv "$WORK/reference.good" "$REFERENCE"

# 4. Targets that are not regular files. A FIFO is written through and stays a
# FIFO; so is a device (/dev/full refuses every byte); a symbolic link leads
# to the file that is replaced, and stays a link; "-" is standard output.
mkfifo "$WORK/summary.fifo"
cat "$WORK/summary.fifo" > "$WORK/from-fifo.json" &
READER=$!
"$VARNOCK" --quiet --dir "$WORK" --seed 9 --summary "$WORK/summary.fifo" compute --position 1200 > /dev/null 2>&1 || fail "FIFO target"
[ -p "$WORK/summary.fifo" ] || fail "the FIFO was replaced"
wait $READER
READER=
grep -q '"seed": 9' "$WORK/from-fifo.json" || fail "nothing came through the FIFO"
refused "/dev/full" "/dev/full: cannot write: No space left on device" --dir "$WORK" --seed 9 --summary /dev/full compute --position 1200
[ -c /dev/full ] || fail "/dev/full is no longer a device"
# Standard output that takes nothing (a full disk behind it, a closed
# stream) fails the run with a message, never exit 0.
stdout_fails() {  # stdout_fails WHAT REDIRECTION ARGS...
    what=$1 to=$2
    shift 2
    set +e
    if [ "$to" = closed ]; then
        "$VARNOCK" --quiet "$@" >&- 2> "$WORK/err"
    else
        "$VARNOCK" --quiet "$@" > "$to" 2> "$WORK/err"
    fi
    status=$?
    set -e
    [ $status -ne 0 ] || fail "$what: exit 0"
    grep -q "standard output" "$WORK/err" || fail "$what: $(cat "$WORK/err")"
}
printf 'chr1\t100\t200\tx\n' > "$WORK/t.bed"
stdout_fails "--table - on a full disk" /dev/full --dir "$WORK" --seed 9 --replicates 2 --table - compute --position 1200
stdout_fails "--table - closed" closed --dir "$WORK" --seed 9 --replicates 2 --table - compute --position 1200
stdout_fails "score on a full disk" /dev/full score --truth "$WORK/t.bed" --found "$WORK/t.bed"
mkdir "$WORK/kept"
echo old > "$WORK/kept/run.json"
ln -s kept/run.json "$WORK/link.json"
"$VARNOCK" --quiet --dir "$WORK" --seed 9 --summary "$WORK/link.json" compute --position 1200 > /dev/null 2>&1 || fail "link target"
[ -L "$WORK/link.json" ] || fail "the symbolic link was replaced"
grep -q '"seed": 9' "$WORK/kept/run.json" || fail "the link's target was not written"
"$VARNOCK" --quiet --dir "$WORK" --seed 9 --svg - compute --position 1200 > "$WORK/out4" 2>/dev/null || fail "--svg -"
grep -q '^<svg ' "$WORK/out4" || fail "--svg - wrote nothing to standard output"
[ ! -e "$WORK/-" ] || fail "--svg - wrote a file named -"
refused "two outputs to -" "cannot both write to standard output" --dir "$WORK" --svg - --summary - compute
no_temporaries "targets"

# 5. Two runs on one results directory. The first is held at its end by a
# FIFO summary nobody reads yet; the second is refused at once with the
# holder named, or with --wait waits and then runs.
mkfifo "$WORK/hold.fifo"
touch "$WORK/marker"
sleep 0.01
"$VARNOCK" --quiet --dir "$WORK" --seed 9 --summary "$WORK/hold.fifo" compute --position 1200 > /dev/null 2>&1 &
FIRST=$!
# Its compute results in place: it is at the summary, the lock held.
for _ in $(seq 200); do
    [ "$WORK/linked_region_10f.txt" -nt "$WORK/marker" ] && break
    sleep 0.1
done
refused "second run" "another varnock process (pid $FIRST) is writing results in $WORK" --dir "$WORK" --seed 9 compute
"$VARNOCK" --quiet --wait --dir "$WORK" --seed 9 compute --position 1200 > /dev/null 2> "$WORK/err5" &
WAITING=$!
for _ in $(seq 200); do
    grep -q "waiting for it to end" "$WORK/err5" && break
    sleep 0.1
done
grep -q "(pid $FIRST) is writing results in $WORK; waiting for it to end" "$WORK/err5" ||
    fail "--wait: $(cat "$WORK/err5")"
kill -0 $WAITING 2>/dev/null || fail "--wait did not wait"
cat "$WORK/hold.fifo" > /dev/null
wait $FIRST || fail "first run: exit $?"
wait $WAITING || fail "--wait run: exit $?"
[ "$(grep -c waiting "$WORK/err5")" -eq 1 ] || fail "--wait said so more than once"

# 6. SIGTERM while the run is held with its temporaries made: they are
# removed, the previous set stays, and the exit status is 128 + 15. The
# result's name is a FIFO: opening it waits for a reader.
cp "$WORK/test_of_meiosis.txt" "$WORK/genotype.txt" "$WORK/linked_region_10f.txt" "$WORK/previous/"
mv "$WORK/linked_region_10f.txt" "$WORK/previous-result"
mkfifo "$WORK/linked_region_10f.txt"
"$VARNOCK" --quiet --dir "$WORK" --seed 5 compute --position 1200 > /dev/null 2>&1 &
RUN=$!
# Its temporaries made, it waits at the FIFO (if it ended instead, the
# status below says so).
for _ in $(seq 200); do
    ls -A "$WORK" | grep -q '^\.genotype\.txt\.' && break
    kill -0 $RUN 2>/dev/null || break
    sleep 0.1
done
kill -TERM $RUN 2>/dev/null || true
set +e
wait $RUN
status=$?
set -e
[ $status -eq 143 ] || fail "SIGTERM: exit $status"
no_temporaries "SIGTERM"
rm "$WORK/linked_region_10f.txt"
mv "$WORK/previous-result" "$WORK/linked_region_10f.txt"
same_set "SIGTERM"
# 7. Whatever would stop a run after its first result is replaced stops it
# before: a target that cannot be written, a later command's values, a
# follow-up with no compute run before it, a target that is an input or
# another target. The previous set (the merge's files too) stays.
"$VARNOCK" --quiet --dir "$WORK" --seed 9 compute --position 1200 merge > /dev/null 2>&1 || fail "run before 7"
cp "$WORK/test_of_meiosis.txt" "$WORK/genotype.txt" "$WORK/linked_region_10f.txt" "$WORK/pedigree.ped" \
    "$WORK/linked_region_10f_3500.txt" "$WORK/previous/"
ln -s genetic_map.txt "$WORK/map-link.txt"
while IFS='|' read -r what message args; do
    # shellcheck disable=SC2086
    refused "$what" "$message" --dir "$WORK" --seed 4 $args
    same_set "$what"
    for f in pedigree.ped linked_region_10f_3500.txt; do
        cmp -s "$WORK/$f" "$WORK/previous/$f" || fail "$what: $f was changed"
    done
    cmp -s "$WORK/genetic_map.txt" "$DATA/genetic_map.txt" || fail "$what: genetic_map.txt was changed"
done <<CASES
unwritable --plot|$WORK/none/plot.svg: cannot write|--plot $WORK/none/plot.svg compute --position 1200
unwritable --export-vcf|$WORK/none/f.vcf.gz: cannot write|--export-vcf $WORK/none/f.vcf.gz compute --position 1200
contig name|cannot name a VCF contig|--chrom x,y --export-vcf $WORK/f.vcf.gz compute --position 1200
stretch past the panel|ends outside the panel|compute --position 1200 gap-match --from 100 --to 200000
gap-match step 0|--step 0: the detection window must be at least 1 SNP|compute --position 1200 gap-match --from 0 --to 10 --step 0
lone merge|merge works on the segments of a compute run, but none runs before it|merge
follow-up before compute|gap-match works on the segments of a compute run|gap-match --from 0 --to 10 compute
--summary onto an input|the input pedigree|--summary $WORK/pedigree.ped compute --position 1200
--svg through a link onto the map|is the same file as the input genetic_map.txt|--svg $WORK/map-link.txt compute --position 1200
--plot onto a result file|is the same file as the result file|--plot $WORK/genotype.txt compute --position 1200
two targets in one file|is the same file as --svg|--svg $WORK/x.svg --plot $WORK/x.svg compute --position 1200
CASES
no_temporaries "targets checked first"

# 8. Standard output named /dev/stdout is written after what it holds: a
# log it is appended to keeps its lines. Two results on standard output,
# however it is named, would run into each other: refused.
echo "earlier line" > "$WORK/run.log"
"$VARNOCK" --quiet --dir "$WORK" --seed 9 --replicates 2 --table /dev/stdout compute --position 1200 \
    >> "$WORK/run.log" 2>/dev/null || fail "--table /dev/stdout"
[ "$(head -n 1 "$WORK/run.log")" = "earlier line" ] || fail "--table /dev/stdout truncated the log"
# The earlier line, the header, and two rows per replicate (the window
# scan's and the shared detector's).
[ "$(wc -l < "$WORK/run.log")" -eq 6 ] || fail "--table /dev/stdout: $(cat "$WORK/run.log")"
"$VARNOCK" --quiet --dir "$WORK" --seed 9 --svg /dev/stdout --summary - compute --position 1200 \
    > "$WORK/both" 2> "$WORK/err" && fail "--svg /dev/stdout --summary - accepted"
grep -q "same stream" "$WORK/err" || fail "--svg /dev/stdout --summary -: $(cat "$WORK/err")"
[ ! -s "$WORK/both" ] || fail "--svg /dev/stdout --summary - wrote before the refusal"

# 9. The replicate table on a full disk (a file-size limit) keeps the
# previous table whole, with no part of the new one left anywhere.
"$VARNOCK" --quiet --dir "$WORK" --seed 9 --replicates 2 --table "$WORK/rows.tsv" compute --position 1200 \
    > /dev/null 2>&1 || fail "--table"
cp "$WORK/rows.tsv" "$WORK/rows.previous"
(
    ulimit -f 1
    refused "--table on a full disk" "rows.tsv: cannot write" \
        --dir "$WORK" --seed 3 --replicates 12 --table "$WORK/rows.tsv" compute --position 1200
)
cmp -s "$WORK/rows.tsv" "$WORK/rows.previous" || fail "--table on a full disk changed the previous table"
no_temporaries "--table on a full disk"
echo "output faults: all checks passed"

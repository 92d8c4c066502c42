#!/bin/sh
# Golden-file test of the command line: runs varnock with fixed seeds on the
# small stored dataset and compares standard output, the exit status and every
# file written with the stored expected files. The elapsed-time line is the
# only part that may differ between runs and is masked.
#
#   run.sh VARNOCK            compare
#   run.sh VARNOCK --update   rewrite the expected files (review the diff!)
set -eu
VARNOCK=$1
UPDATE=${2:-}
HERE=$(cd "$(dirname "$0")" && pwd)
# The reference panel is the very same file as haplotype.phased; data/ stores
# it once and each run gets its own copy under the reference panel's name.
REFERENCE=hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
status=0

# EXPECT=OTHER scenario NAME ...: compare with OTHER's expected files.
scenario() {
    name=$1
    expected=${EXPECT:-$1}
    EXPECT=
    shift
    dir="$WORK/$name"
    mkdir -p "$dir/run" "$dir/out"
    cp "$HERE"/data/* "$dir/run/"
    cp "$HERE/data/haplotype.phased" "$dir/run/$REFERENCE"
    # OVERLAY=DIR: that directory's files replace or join the data's.
    [ -z "${OVERLAY:-}" ] || cp "$HERE/$OVERLAY"/* "$dir/run/"
    OVERLAY=
    # Listed after the copies: every input, the reference panel included, is
    # left out of the compared outputs.
    inputs=$(ls "$dir/run")
    set +e
    "$VARNOCK" --quiet --meiosis interval --dir "$dir/run" "$@" > "$dir/out/stdout.txt" 2> "$dir/stderr.txt"
    echo "exit $?" > "$dir/out/status.txt"
    set -e
    for f in $(ls "$dir/run"); do
        case " $(echo $inputs) " in *" $f "*) continue ;; esac
        sed 's/^the times is .* minutes$/the times is <elapsed> minutes/' "$dir/run/$f" > "$dir/out/$f"
    done
    if [ "$UPDATE" = "--update" ]; then
        [ "$expected" = "$name" ] || return 0
        rm -rf "$HERE/expected/$name"
        mkdir -p "$HERE/expected"
        cp -r "$dir/out" "$HERE/expected/$name"
    elif ! diff -ru "$HERE/expected/$expected" "$dir/out"; then
        echo "golden scenario '$name' differs (stderr follows)" >&2
        cat "$dir/stderr.txt" >&2
        status=1
    fi
}

scenario chain --seed 9 compute --position 1200 merge extend gap-match --from 0 --to 500 --times 3
scenario repeated --seed 5 compute --position 1200 --delta 7 extend merge compute --position 600 \
    gap-match --from 1800 --to 2400 --step 100 --d 12.5 --shift 40 --times 4 merge
# Follow-ups with no compute run before them have no segments: refused
# before anything is written.
scenario before-compute --seed 3 merge extend gap-match --from 10 --to 20
scenario refused --seed 3 compute --people 40
# The literal detection, and the run on one thread (no reading beside the
# writing), must give every byte the fast run on all cores gives.
EXPECT=repeated scenario repeated-plain --plain-detection --threads 1 --seed 5 compute --position 1200 --delta 7 extend merge \
    compute --position 600 gap-match --from 1800 --to 2400 --step 100 --d 12.5 --shift 40 --times 4 merge
# A small PLINK family: children before their parents, four founders, the
# carrier on line 9, an unknown phenotype, a window of 200 SNPs.
OVERLAY=family scenario plink-family --seed 11 --pedigree "$WORK/plink-family/run/family.fam" compute --position 1200 \
    --window 200 merge
exit $status

#!/bin/sh
# Prints the time and peak memory of `varnock prepare` on the real
# chromosome 20 panel (shapeit4-example), once as it is (23,670 SNPs) and once
# laid down five times as scripts/make-example.sh does (118,350 SNPs). Peak
# memory should stay flat while the input grows: the converter streams.
#
#   prepare/bench.sh [VARNOCK]    (default: build/cli/varnock)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VARNOCK=${1:-${VARNOCK:-$ROOT/build/cli/varnock}}
SRC=/usr/share/doc/shapeit4/examples/test
[ -r "$SRC/reference.vcf.gz" ] || { echo "install shapeit4-example first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

measure() {  # label, then the command
    label=$1
    shift
    /usr/bin/time -f "%e %M" -o "$OUT/time" "$@" 2>"$OUT/log" || { cat "$OUT/log" >&2; exit 1; }
    read -r seconds kb <"$OUT/time"
    snps=$(($(wc -l <"$OUT/data/genetic_map.txt") - 1))
    bytes=$(wc -c <"$OUT/data/haplotype.phased")
    printf '%-28s %7d SNPs  %6.2f s  peak RSS %6d KiB  panel output %4d MiB\n' \
        "$label" "$snps" "$seconds" "$kb" $((bytes / 1048576))
}

measure "reference.vcf.gz" "$VARNOCK" prepare --vcf "$SRC/reference.vcf.gz" --map "$SRC/chr20.b37.gmap.gz" \
    --out "$OUT/data"
rm -rf "$OUT/data"
measure "example (5 tiles)" env VARNOCK="$VARNOCK" "$ROOT/scripts/make-example.sh" "$OUT/data"

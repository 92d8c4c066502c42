#!/bin/sh
# The cost of a genome-wide null: the bundled example laid out over CHROMS
# chromosomes (default 22: 22 x 116,415 SNPs, 2.6 M, the bundled density),
# its 50-member pedigree gene-dropped with no disease allele.
#
#   bench/null_speed.sh [DETECTOR]          DETECTOR: shared (default) or window
#
# 1. CPU per null genome on one thread, at the margin: a run with --null LARGE
#    less one with --null SMALL (defaults 60 and 10), divided by the
#    difference, so that loading the chromosomes (paid once) cancels.
# 2. With BIG > 0 (default 0: skipped): the wall time of a --null BIG run on
#    THREADS threads (default all cores), and its genomes per second.
# Prints the figures and one Markdown table row: detector, chromosomes, CPU
# per null genome, hours for 10^6 null genomes on two cores at that rate.
#
# Environment: VARNOCK, SOURCE (default example-data), WORK (scratch; the
# genome directory links to SOURCE's files), CHROMS, SMALL, LARGE, BIG,
# THREADS, SEED (default 1).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VARNOCK=${VARNOCK:-$ROOT/build/cli/varnock}
SOURCE=$(cd "${SOURCE:-$ROOT/example-data}" && pwd)
DETECTOR=${1:-shared}
CHROMS=${CHROMS:-22}
SMALL=${SMALL:-10}
LARGE=${LARGE:-60}
BIG=${BIG:-0}
THREADS=${THREADS:-0}
SEED=${SEED:-1}
[ -x "$VARNOCK" ] || { echo "$0: $VARNOCK is missing; build first" >&2; exit 2; }
[ -r "$SOURCE/haplotype.phased" ] || { echo "$0: no dataset in $SOURCE; run ./run-example.sh first" >&2; exit 2; }
[ "$LARGE" -gt "$SMALL" ] || { echo "$0: LARGE ($LARGE) must exceed SMALL ($SMALL)" >&2; exit 2; }
WORK=${WORK:-$(mktemp -d)}
. "$ROOT/bench/lay_genome.sh"
lay_genome "$WORK/genome" "$SOURCE" "$CHROMS"
RUN="--quiet --genome $WORK/genome --detector $DETECTOR --seed $SEED"

# user + system seconds, and wall seconds, of "$@"
measure() {
    /usr/bin/time -f "%U %S %e" -o "$WORK/time" "$@" > /dev/null 2>&1 || { echo "$0: failed: $*" >&2; exit 1; }
    awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' "$WORK/time"
}

small=$(measure "$VARNOCK" $RUN --threads 1 --null "$SMALL" --out "$WORK/small" compute --disease-chrom 1)
large=$(measure "$VARNOCK" $RUN --threads 1 --null "$LARGE" --out "$WORK/large" compute --disease-chrom 1)
echo "$small $large" | awk -v d="$DETECTOR" -v c="$CHROMS" -v s="$SMALL" -v l="$LARGE" '{
    per = ($3 - $1) / (l - s)
    printf "%s, %d chromosomes: %.1f s CPU with %d null genomes, %.1f s with %d: %.1f ms per null genome " \
           "(%.1f s of loading and the family itself)\n", d, c, $3, l, $1, s, per * 1000, $1 - per * s
    printf "| %s | %d | %.1f ms | %.1f h |\n", d, c, per * 1000, per * 1e6 / 2 / 3600 }'
if [ "$BIG" -gt 0 ]; then
    big=$(measure "$VARNOCK" $RUN --threads "$THREADS" --null "$BIG" --out "$WORK/big" compute --disease-chrom 1)
    echo "$big" | awk -v n="$BIG" -v t="$THREADS" '{
        printf "--null %d on %s threads: %.0f s wall, %.0f s CPU, %.1f null genomes per second\n", n, t == 0 ? "all" : t, $2, $1, n / $2 }'
fi

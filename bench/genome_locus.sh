#!/bin/sh
# The genome-wide goal of a detector: does the top region of a genome that
# reaches genome-wide significance hold the disease locus?
#
#   bench/genome_locus.sh [DETECTOR]        DETECTOR: shared (default) or window
#
# Lays the bundled example (./run-example.sh unpacks it into example-data/)
# over six chromosomes (and a seventh the scan leaves out) and runs, with
# --detector DETECTOR:
#  1. FAMILIES linked families (seeds 1..FAMILIES, default 30), the disease
#     on chromosome 3 at SNP POSITION (default 100000), every other
#     chromosome unlinked, against one null of NULL genomes (default 200).
#     The null depends only on the pedigree, the genotyped set, the maps, the
#     panel, the models and its seed, which all these families share: one
#     null serves them all (--replicates under --genome runs it once).
#  2. NULL_FAMILIES families of the null (default 100, seeds 1001..): the
#     disease on chromosome 7, which the scan leaves out, against a null of
#     their own (seed 1001).
#  3. The CPU of one null genome: a run with --null CPU_GENOMES (default 20)
#     on one thread, less the same run without a null, per genome.
# Prints the counts and one Markdown table row per part.
#
# Environment: VARNOCK, SOURCE (default example-data), WORK (scratch; the
# genome directory links to SOURCE's files), FAMILIES, NULL, NULL_FAMILIES,
# POSITION, CPU_GENOMES, THREADS (--threads of parts 1 and 2, default all
# cores).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VARNOCK=${VARNOCK:-$ROOT/build/cli/varnock}
SOURCE=$(cd "${SOURCE:-$ROOT/example-data}" && pwd)
DETECTOR=${1:-shared}
FAMILIES=${FAMILIES:-30}
NULL=${NULL:-200}
NULL_FAMILIES=${NULL_FAMILIES:-100}
POSITION=${POSITION:-100000}
CPU_GENOMES=${CPU_GENOMES:-20}
THREADS=${THREADS:-0}
[ -x "$VARNOCK" ] || { echo "$0: $VARNOCK is missing; build first" >&2; exit 2; }
[ -r "$SOURCE/haplotype.phased" ] || { echo "$0: no dataset in $SOURCE; run ./run-example.sh first" >&2; exit 2; }
WORK=${WORK:-$(mktemp -d)}
G=$WORK/genome
. "$ROOT/bench/lay_genome.sh"
lay_genome "$G" "$SOURCE" 7
SCAN="--quiet --genome $G --chrom 1,2,3,4,5,6 --detector $DETECTOR"

# user + system seconds of "$@"
cpu() {
    /usr/bin/time -f "%U %S" -o "$WORK/time" "$@" > /dev/null 2>&1 || { echo "$0: failed: $*" >&2; exit 1; }
    awk '{ print $1 + $2 }' "$WORK/time"
}

# 1. Linked families against one shared null.
linked_cpu=$(cpu "$VARNOCK" $SCAN --seed 1 --threads "$THREADS" --replicates "$FAMILIES" --null "$NULL" \
    --table "$WORK/linked.tsv" compute --disease-chrom 3 --position "$POSITION")
# Columns: 9 locus_rank (1: the top region holds the locus), 11 the top
# region's p-value.
awk -F'\t' -v detector="$DETECTOR" -v null="$NULL" -v cpu="$linked_cpu" '
    NR > 1 { n++; if ($9 == 1) top++
             if ($11 != "NA" && $11 <= 0.05) { s++; if ($9 == 1) st++ } }
    END { printf "linked: %d families, %d reach p <= 0.05, of those the top region holds the locus in %d (%.2f); " \
                 "the top region holds it in %d of all\n", n, s, st, s ? st / s : 0, top
          printf "| %s | %d | %d | %d of %d (%.2f) | %d of %d | %.0f s |\n", detector, n, null, st, s, s ? st / s : 0, \
                 top, n, cpu }' "$WORK/linked.tsv"

# 2. Families of the null.
null_cpu=$(cpu "$VARNOCK" $SCAN --seed 1001 --threads "$THREADS" --replicates "$NULL_FAMILIES" --null "$NULL" \
    --table "$WORK/null.tsv" compute --disease-chrom 7)
awk -F'\t' -v detector="$DETECTOR" -v cpu="$null_cpu" '
    NR > 1 { n++; if ($6 > 0) r++; if ($11 != "NA" && $11 <= 0.05) a++; if ($11 != "NA" && $11 <= 0.2) b++ }
    END { printf "null families: %d (%d with a region), p <= 0.05 in %d, p <= 0.2 in %d\n", n, r, a, b
          printf "| %s | %d | %d | %d | %d | %.0f s |\n", detector, n, r, a, b, cpu }' "$WORK/null.tsv"

# 3. CPU per null genome, one thread.
with=$(cpu "$VARNOCK" $SCAN --seed 5 --threads 1 --out "$WORK/cpu" compute --disease-chrom 3 \
    --position "$POSITION" --null "$CPU_GENOMES")
without=$(cpu "$VARNOCK" $SCAN --seed 5 --threads 1 --out "$WORK/cpu0" compute --disease-chrom 3 \
    --position "$POSITION")
awk -v d="$DETECTOR" -v w="$with" -v o="$without" -v n="$CPU_GENOMES" 'BEGIN {
    printf "CPU: %.1f s with %d null genomes, %.1f s without: %.2f s per null genome (six chromosomes)\n", w, n, o, (w - o) / n
    printf "| %s | %.2f s | %.0f ms |\n", d, (w - o) / n, (w - o) / n / 6 * 1000 }'

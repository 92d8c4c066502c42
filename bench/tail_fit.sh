#!/bin/sh
# The fitted tail, measured against a large null: the test panel laid over
# three chromosomes (maps 128 times as long, about 840 cM each, so that
# chance sharing almost never spans a whole chromosome, whose length would
# be an atom at the top of the null rather than a tail; three affected
# half-siblings and one unaffected, the disease on a fourth chromosome the
# scan leaves out), a null of N genomes with the
# default detector, then varnock-tail-check: each block of 10^4 null genomes
# fitted as a run with a 10^4-genome null would be, its p at the lengths
# where the whole null's empirical p is 10^-3 and 10^-4, against that p.
#
#   bench/tail_fit.sh VARNOCK VARNOCK_TAIL_CHECK [N] [WORKDIR]
#
# N defaults to 100000 (about 6 minutes of CPU on the test panel's 2,400
# SNPs per chromosome; the time and memory are printed).
set -eu
VARNOCK=$1
CHECK=$2
N=${3:-100000}
WORK=${4:-$(mktemp -d)}
mkdir -p "$WORK"
sh "$(cd "$(dirname "$0")" && pwd)/../tests/genome/small_genome.sh" "$WORK/cg" 128
cd "$WORK"
/usr/bin/time -f "null of $N genomes: %e s wall, %U s user, %S s system, %M KB peak" \
    "$VARNOCK" --quiet --genome cg --chrom 1,2,3 --seed 5 --out null compute --disease-chrom 4 --null "$N"
"$CHECK" --block 10000 --levels 1e-3,1e-4 null/null.tsv

#!/bin/sh
# Rebuilds the example dataset into OUTDIR from the public 1000 Genomes
# chromosome 20 panel and genetic map shipped by the Debian package
# shapeit4-example (see examples/README.md for how and why it is assembled).
#
#   scripts/make-example.sh OUTDIR
#
# Uses varnock at build/cli/varnock, or the program named by $VARNOCK.
# Installs nothing; it needs the shapeit4-example package.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
OUT=$1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VARNOCK=${VARNOCK:-$ROOT/build/cli/varnock}
SRC=${SHAPEIT4_EXAMPLES:-/usr/share/doc/shapeit4/examples/test}
PANEL=$SRC/reference.vcf.gz
MAP=$SRC/chr20.b37.gmap.gz
for f in "$PANEL" "$MAP"; do
    if [ ! -r "$f" ]; then
        echo "$0: $f is missing; install the Debian package shapeit4-example" >&2
        exit 2
    fi
done
if [ ! -x "$VARNOCK" ]; then
    echo "$0: no varnock program at $VARNOCK; build it first or set VARNOCK" >&2
    exit 2
fi

# The source panel is 3 Mb of chromosome 20 (1,000,226-3,999,849 bp, 24,990
# records of 300 samples, 23,670 of them SNPs). varnock wants about 116,000
# SNPs, so the panel is laid down TILES times along the chromosome, tile k
# shifted by k x 3 Mb, its haplotype columns rotated by k x 60 samples so that
# no panel individual repeats one sequence tile after tile. Every allele is a
# real 1000 Genomes allele; LD holds within a tile and breaks between tiles.
TILES=5
SHIFT=3000000
ROTATE=60

tiles() {
    k=0
    while [ $k -lt $TILES ]; do
        gzip -dc "$PANEL" | awk -F '\t' -v OFS='\t' -v k=$k -v shift=$SHIFT -v rotate=$ROTATE '
            /^##/ { if (k == 0) print; next }
            /^#CHROM/ {
                if (k > 0) next
                n = NF - 9
                printf "%s", $1
                for (i = 2; i <= 9; i++) printf "\t%s", $i
                # Each column mixes five source samples, so it gets a name of its own.
                for (j = 0; j < n; j++) printf "\tmosaic%03d", j + 1
                printf "\n"
                next
            }
            {
                n = NF - 9
                $2 = $2 + k * shift
                if (k > 0 && $3 != ".") $3 = $3 "_t" k
                $8 = "."   # the INFO cM values belong to the source positions
                line = $1
                for (i = 2; i <= 9; i++) line = line "\t" $i
                for (j = 0; j < n; j++) line = line "\t" $(10 + (j + k * rotate) % n)
                print line
            }'
        k=$((k + 1))
    done
}

mkdir -p "$OUT"
tiles | "$VARNOCK" prepare --vcf - --map "$MAP" --out "$OUT"
cp "$ROOT/examples/pedigree.ped" "$ROOT/examples/children.ped" "$OUT/"
echo "$0: wrote the example dataset to $OUT" >&2

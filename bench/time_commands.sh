#!/bin/sh
# Times whole commands on a data directory, next to `wc -l` over the same
# input files, and reports wall time and peak memory of each.
#
#   bench/time_commands.sh [DATA_DIR] [VARNOCK]      (defaults: example-data, build/cli/varnock)
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DATA=${1:-$ROOT/example-data}
VARNOCK=$(cd "$(dirname "${2:-$ROOT/build/cli/varnock}")" && pwd)/$(basename "${2:-varnock}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for f in pedigree.ped haplotype.phased genetic_map.txt children.ped \
         hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased; do
    ln -s "$(cd "$DATA" && pwd)/$f" "$WORK/$f"
done
measure() {
    label=$1
    shift
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" > /dev/null 2>&1
    read -r seconds kb < "$WORK/time"
    printf "%-44s %8s s %9s MB\n" "$label" "$seconds" "$((kb / 1024))"
}
cd "$WORK"
measure "wc -l over the five input files" wc -l pedigree.ped haplotype.phased genetic_map.txt children.ped \
    hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased
measure "varnock compute (1 thread)" "$VARNOCK" --quiet --threads 1 --seed 7 compute
measure "varnock compute (all cores)" "$VARNOCK" --quiet --seed 7 compute
measure "varnock compute merge extend" "$VARNOCK" --quiet --seed 7 compute merge extend

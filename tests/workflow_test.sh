#!/bin/sh
# Runs the small replicate grid end to end with Snakemake and checks the
# aggregated tables against the jobs' tables and a separate run.
set -eu
VARNOCK=$1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v snakemake > /dev/null; then
    echo "snakemake is not installed; skipping" >&2
    exit 77
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
snakemake --quiet --snakefile "$ROOT/workflow/Snakefile" --directory "$WORK" --cores 2 \
    --configfile "$ROOT/workflow/config-small.yaml" --config outdir="$WORK/out" varnock="$VARNOCK" > "$WORK/log" 2>&1 ||
    { cat "$WORK/log"; exit 1; }
/usr/bin/python3 "$ROOT/tests/workflow_check.py" "$WORK/out" "$VARNOCK" "$ROOT/tests/golden/data"

# Window x dataset: the golden data and a PLINK family (a .fam, no
# pedigree.ped) beside it.
mkdir -p "$WORK/family"
for f in haplotype.phased genetic_map.txt; do cp "$ROOT/tests/golden/data/$f" "$WORK/family/"; done
cp "$ROOT/tests/golden/family/"* "$WORK/family/"
cat > "$WORK/grid.yaml" << EOF
replicates: 3
chunk: 3
seed: 1
grid:
  delta: [10]
  inputs: [all]
  position: [1200]
  chain: [""]
  window: [200, 0.5cM]
  dataset: [$ROOT/tests/golden/data, $WORK/family]
EOF
snakemake --quiet --snakefile "$ROOT/workflow/Snakefile" --directory "$WORK" --cores 2 \
    --configfile "$WORK/grid.yaml" --config outdir="$WORK/grid" varnock="$VARNOCK" > "$WORK/grid.log" 2>&1 ||
    { cat "$WORK/grid.log"; exit 1; }
/usr/bin/python3 "$ROOT/tests/workflow_check.py" "$WORK/grid" "$VARNOCK" "$ROOT/tests/golden/data" grid

# Models x a detection setting on data with sex-specific maps: each grid key
# reaches varnock, the maps are used, and a detection setting leaves the
# simulated families as they were (the same true regions, seed by seed);
# the shared detector's settings aggregate its own rows.
mkdir -p "$WORK/sexes"
cp "$ROOT/tests/golden/data/"* "$WORK/sexes/"
for sex in female:1.5 male:0.5; do
    awk -v f="${sex#*:}" 'NR == 1 { print; next } { printf "%s %s %.6f\n", $1, $2 * f, $3 * f }' \
        "$ROOT/tests/golden/data/genetic_map.txt" > "$WORK/sexes/genetic_map_${sex%:*}.txt"
done
cat > "$WORK/models.yaml" << EOF
data: $WORK/sexes
replicates: 3
chunk: 3
seed: 1
grid:
  delta: [10]
  position: [1200]
  chain: [""]
  meiosis: [map]
  error_rate: [0, 0.01]
  max_missing_affected: [0, 1]
  detector: [window, shared]
EOF
snakemake --quiet --snakefile "$ROOT/workflow/Snakefile" --directory "$WORK" --cores 2 \
    --configfile "$WORK/models.yaml" --config outdir="$WORK/models" varnock="$VARNOCK" > "$WORK/models.log" 2>&1 ||
    { cat "$WORK/models.log"; exit 1; }
/usr/bin/python3 "$ROOT/tests/workflow_check.py" "$WORK/models" "$VARNOCK" "$ROOT/tests/golden/data" models

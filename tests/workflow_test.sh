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

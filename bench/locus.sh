#!/bin/sh
# The goals of the shared-region detector, measured on the bundled example
# (./run-example.sh unpacks it into example-data/): 200 replicates, seeds
# 1-200, disease SNP 100000, one line per setting from bench/locus.cpp
# (locus_in_top: the disease SNP inside the top-ranked region; widths and
# overlap precision against the detectable truth; CPU per replicate on one
# thread, the whole compute run with both detectors).
#
#   bench/locus.sh [BUILD_DIR] [DATA_DIR] [REPLICATES]
set -eu
BUILD=${1:-build}
DATA=${2:-example-data}
N=${3:-200}
TOOL="$BUILD/bench/varnock-locus"
run() {
    label=$1
    shift
    printf '%s\t' "$label"
    "$TOOL" "$DATA" --replicates "$N" --seed 1 --position 100000 "$@"
}
run "F=1 E=0" --error-rate 0
run "F=1 E=1e-3" --error-rate 1e-3
run "F=1 E=5e-3" --error-rate 5e-3
run "F=0.7 R=0.02" --penetrance 0.7 --phenocopy 0.02

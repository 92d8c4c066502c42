#!/bin/sh
# Starts the real varnock-gui under a virtual X display on a generated
# dataset, runs "start to compute" from the operation menu, points at and
# right-clicks a SNP, and saves a screenshot of the screen.
# Usage: tests/gui/smoke.sh [BUILD_DIR] [SCREENSHOT]   (defaults: build, docs/varnock-gui.png)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shot=${2:-$root/docs/varnock-gui.png}
case $shot in /*) ;; *) shot=$(pwd)/$shot ;; esac
gui=$build/ui/qt/varnock-gui
dataset=$build/tests/gui/varnock-test-dataset
for tool in "$gui" "$dataset"; do
    [ -x "$tool" ] || { echo "smoke: $tool is missing; build first (cmake --build $build)" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "smoke: xvfb-run is missing (scripts/install-deps.sh)" >&2; exit 2; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
if [ -n "${SMOKE_DATA:-}" ]; then
    # A given dataset (e.g. SMOKE_DATA=example-data SMOKE_SEED=15), default settings.
    for f in "$SMOKE_DATA"/*; do ln -s "$(cd "$(dirname "$f")" && pwd)/$(basename "$f")" "$dir/"; done
    rm -f "$dir"/linked_region_* "$dir"/test_of_meiosis.txt "$dir"/genotype.txt
    script="compute; move 1150 400; rclick 1100 400; grab $dir/window.png"
else
    # A panel of 100000 SNPs whose reference panel also holds the founders'
    # relatives, so the run has a shared region to find.
    "$dataset" "$dir" 100000 --related
    # The window answers its own dialogs with OK in scripted mode; the disease
    # locus is typed into "diseased position:" (field 1001) before OK.
    script="field 1001 60000; compute; move 700 400; rclick 655 400; grab $dir/window.png"
fi
VARNOCK_SEED=${SMOKE_SEED:-} VARNOCK_GUI_SCRIPT=$script xvfb-run -a -s "-screen 0 1400x1050x24" \
    sh -c "\"$gui\" \"$dir\" & pid=\$!; \
           while [ ! -e \"$dir/window.png\" ] && kill -0 \$pid 2>/dev/null; do sleep 0.5; done; \
           sleep 1; import -window root \"$dir/screen.png\"; kill \$pid" 2>"$dir/log" || {
    cat "$dir/log" >&2
    echo "smoke: varnock-gui failed" >&2
    exit 1
}
cat "$dir/log" >&2
grep -q "^varnock-gui: shown: end,and the time is:" "$dir/log" || { echo "smoke: the run did not finish" >&2; exit 1; }
[ -s "$dir/linked_region_10f.txt" ] || { echo "smoke: no result file" >&2; exit 1; }
mkdir -p "$(dirname "$shot")"
cp "$dir/screen.png" "$shot"
echo "smoke: screenshot in $shot" >&2

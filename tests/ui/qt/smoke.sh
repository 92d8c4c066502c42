#!/bin/sh
# Starts the real varnock-gui under a virtual X display and walks it as a
# user would: "start to compute", "merge close segments", a gap picked by two
# double-clicks inside the merged segment, a stretch picked in "Zoom in a
# gap" and OK; then points at and right-clicks a SNP, and takes screenshots.
# The yellow gap-match find must show on the view, over merge's red.
#
# Usage: tests/ui/qt/smoke.sh [BUILD_DIR] [SCREENSHOT_DIR]
#   (defaults: build, and no screenshots kept). With SCREENSHOT_DIR it keeps
#   varnock-gui.png (the whole screen: view and run panel) and
#   varnock-gui-plot.png (the plot tab) there.
# SMOKE_DATA=DIR SMOKE_SEED=N run on a given dataset (e.g. the example) with
# the dialog's default settings; without it a generated dataset is used.
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build}
shots=${2:-}
case $shots in /* | "") ;; *) shots=$(pwd)/$shots ;; esac
gui=$build/ui/qt/varnock-gui
cli=$build/cli/varnock
dataset=$build/tests/varnock-test-dataset
for tool in "$gui" "$cli" "$dataset"; do
    [ -x "$tool" ] || { echo "smoke: $tool is missing; build first (cmake --build $build)" >&2; exit 2; }
done
for tool in xvfb-run import convert; do
    command -v $tool >/dev/null || { echo "smoke: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/data" "$dir/cli"
if [ -n "${SMOKE_DATA:-}" ]; then
    for f in "$SMOKE_DATA"/*; do ln -s "$(cd "$(dirname "$f")" && pwd)/$(basename "$f")" "$dir/data/"; done
    rm -f "$dir"/data/linked_region_* "$dir"/data/*.bed "$dir"/data/gap_result.txt "$dir"/data/test_of_meiosis.txt \
        "$dir"/data/genotype.txt
    seed=${SMOKE_SEED:-15}
    position=
else
    # The golden dataset stretched to 96000 SNPs: its shared stretches are
    # wide enough to see on the view.
    "$dataset" "$dir/data" 96000 --golden
    seed=${SMOKE_SEED:-3}
    position=48000
fi

# Where the merged segment lies: the command line on the same seed and data
# gives what the window will show.
"$cli" --quiet --dir "$dir/data" --out "$dir/cli" --seed "$seed" compute ${position:+--position $position} merge \
    >/dev/null 2>"$dir/cli.log" || { cat "$dir/cli.log" >&2; echo "smoke: varnock failed" >&2; exit 1; }
segment=$(awk -F'\t' '!/^#/ && $6 - $5 > best { best = $6 - $5; s = $5; e = $6 } END { if (best > 1200) print s, e }' \
    "$dir/cli/linked_region_10f_3500.bed")
[ -n "$segment" ] || { echo "smoke: the run merged no segment to search in" >&2; exit 1; }
set -- $segment
from=$(($1 + 500))
to=$(($2 - 500))

# View x of a SNP index: 93 SNPs a pixel on a panel of the standard size,
# else the panel fills the bar from x 10 to 1260.
snps=$(($(zcat -f "$dir/data/haplotype.phased"* | wc -l) - 1))
view_x() { if [ "$snps" -eq 116414 ]; then echo $(($1 / 93 + 10)); else echo $(($1 * 1250 / snps + 10)); fi; }
script="${position:+field 1001 $position; }compute; merge; stretch $from $to; gap $from $to; move 700 400; rclick $(view_x $from) 400"
script="$script; grabview $dir/view.png; tab 1; grab $dir/plot.png; tab 0; grab $dir/window.png"
VARNOCK_SEED=$seed VARNOCK_GUI_SCRIPT=$script xvfb-run -a -s "-screen 0 1920x1080x24" \
    sh -c "\"$gui\" \"$dir/data\" & pid=\$!; \
           while [ ! -e \"$dir/window.png\" ] && kill -0 \$pid 2>/dev/null; do sleep 0.5; done; \
           sleep 1; import -window root \"$dir/screen.png\"; kill \$pid" 2>"$dir/log" || {
    cat "$dir/log" >&2
    echo "smoke: varnock-gui failed" >&2
    exit 1
}
cat "$dir/log" >&2
fail() { echo "smoke: $1" >&2; exit 1; }
grep -q "^varnock-gui: seed $seed " "$dir/log" || fail "the seed was not told"
grep -q "^varnock-gui: shown: end,and the time is:" "$dir/log" || fail "the run did not finish"
grep -q "^varnock-gui: shown: the end, and " "$dir/log" || fail "merge did not run"
grep -q "^varnock-gui: shown: new segment found the end" "$dir/log" || fail "the gap match found nothing"
[ -s "$dir/data/gap_result.txt" ] || fail "no gap_result.txt"

# The longest find, drawn in yellow on the bar at y 580 of the view.
find=$(awk -v snps="$snps" 'function vx(i) { return snps == 116414 ? int(i / 93) + 10 : int(i * 1250 / snps) + 10 }
    /^SNPs: / { split(substr($0, 7), p, "-->"); if (p[2] - p[1] > best) { best = p[2] - p[1]; x = int((vx(p[1]) + vx(p[2])) / 2) } }
    END { print x }' "$dir/data/gap_result.txt")
colour=$(convert "$dir/view.png" -format "%[pixel:p{$find,580}]" info:)
case $colour in
    yellow | "srgb(255,255,0)") ;;
    *) fail "the view shows $colour, not the yellow find, at x $find" ;;
esac
echo "smoke: the gap match's find is yellow at x $find of the view" >&2
if [ -n "$shots" ]; then
    mkdir -p "$shots"
    cp "$dir/screen.png" "$shots/varnock-gui.png"
    cp "$dir/plot.png" "$shots/varnock-gui-plot.png"
    echo "smoke: screenshots in $shots" >&2
fi

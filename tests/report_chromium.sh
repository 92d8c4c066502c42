#!/bin/sh
# varnock --report writes one page that a browser renders with its pictures
# and that asks nothing of the network: headless Chromium loads it from a
# file with every host name unresolvable, its network log must hold no
# request but the file itself, its DOM the pictures, and its screenshot the
# colours of the true region and the segments.
# Usage: report_chromium.sh VARNOCK VARNOCK_TEST_DATASET
# Exits 77 (skipped) only when Chromium is not installed or cannot start.
set -eu
varnock=$1
dataset=$2
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "report_chromium: skipped: no chromium (scripts/install-deps.sh installs Debian's package)" >&2
    exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "report_chromium: $1" >&2; exit 1; }

"$dataset" "$dir/data" 4800 --golden
"$varnock" --dir "$dir/data" --out "$dir/out" --seed 15 --quiet --report "$dir/report.html" \
    compute --position 3000 merge extend 2> "$dir/err" || { cat "$dir/err" >&2; fail "varnock --report failed"; }

run_browser() {
    page=$1
    shift
    # Headless Chromium exits after --dump-dom or --screenshot, else it
    # stays up: every run below asks for one, and a minute bounds each.
    timeout 60 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --disable-extensions --user-data-dir="$dir/profile-$page" \
        --host-resolver-rules="MAP * ~NOTFOUND" "$@" "file://$dir/$page.html"
}
# The browser asks its own update and account hosts for things whatever the
# page; only what the report adds to an empty page's requests is the page's.
printf '<!DOCTYPE html><title>empty</title>\n' > "$dir/empty.html"
requests() { grep -o '"url":"[^"?]*' "$1" | sed 's/^"url":"//' | sort -u; }
if ! run_browser report --dump-dom > "$dir/dom.html" 2> "$dir/browser.err"; then
    if [ ! -s "$dir/dom.html" ]; then
        echo "report_chromium: skipped: chromium cannot run here:" >&2
        tail -5 "$dir/browser.err" >&2
        exit 77
    fi
fi
pictures=$(grep -o "<svg " "$dir/dom.html" | wc -l)
[ "$pictures" -ge 2 ] || fail "the rendered page holds $pictures pictures, expected the pedigree and the tracks"
grep -q "Regions and their evidence" "$dir/dom.html" || fail "the regions are missing"

run_browser empty --dump-dom --log-net-log="$dir/empty.json" > /dev/null 2>&1 || true
run_browser report --log-net-log="$dir/net.json" --screenshot="$dir/shot.png" --window-size=1300,2400 \
    > /dev/null 2> "$dir/browser.err" || true
[ -s "$dir/net.json" ] || fail "chromium wrote no network log"
requests "$dir/empty.json" > "$dir/empty.urls" || true
requests "$dir/net.json" > "$dir/report.urls" || true
outside=$(comm -13 "$dir/empty.urls" "$dir/report.urls" | grep -v "^file://" || true)
[ -z "$outside" ] || fail "the page made requests outside the file: $outside"
[ -s "$dir/shot.png" ] || fail "no screenshot"
if command -v convert > /dev/null 2>&1 && convert -version 2>/dev/null | grep -q ImageMagick; then
    colours=$(convert "$dir/shot.png" -format %c histogram:info:- | tr 'A-F' 'a-f')
    for kind in 2e7d32 d32f2f 7b1fa2; do
        echo "$colours" | grep -q "#$kind" || fail "the screenshot shows no #$kind (a picture did not render)"
    done
fi
exit 0

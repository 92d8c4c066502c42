#!/bin/sh
# varnock --report writes one page that a browser renders with its pictures
# and that asks nothing of the network: headless Chromium loads it from a
# file with every host name unresolvable, its network log must hold no
# request but the file itself, its DOM the pictures, and its screenshot the
# colours of the true region and the segments. One report of each kind: a
# compute run's, a replicate study's, a real family's (varnock detect, with
# its calibration and the shared-region detector) and a genome-wide detect
# with its null; the real family's screenshot shows its calls and sharing.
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
"$varnock" --dir "$dir/data" --out "$dir/out" --seed 15 --quiet --report "$dir/report.html" --chrom 1 \
    --export-vcf "$dir/family.vcf.gz" --summary "$dir/out/summary.json" --detector shared \
    compute --position 3000 merge extend 2> "$dir/err" || { cat "$dir/err" >&2; fail "varnock --report failed"; }
"$varnock" --dir "$dir/data" --seed 15 --quiet --replicates 3 --table "$dir/rows.tsv" --report "$dir/replicates.html" \
    compute --position 3000 merge 2> "$dir/err" || { cat "$dir/err" >&2; fail "--replicates --report failed"; }
# The family the compute run simulated, detected as a real one: its
# founders out of the panel, two calibration families, both detectors.
founders=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["founder_samples"]))' \
    "$dir/out/summary.json")
"$varnock" detect --quiet --vcf "$dir/family.vcf.gz" --reference "$dir/data/haplotype.phased" \
    --drop-samples "$founders" --map "$dir/data/genetic_map.txt" --pedigree "$dir/data/pedigree.ped" \
    --children "$dir/data/children.ped" --out "$dir/detect" --detector shared --calibrate 2 --seed 4 \
    --report "$dir/detect.html" merge 2> "$dir/err" || { cat "$dir/err" >&2; fail "detect --report failed"; }
# A genome of one chromosome, with a null of three genomes.
mkdir -p "$dir/genome/1"
for f in haplotype.phased genetic_map.txt hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased; do
    cp "$dir/data/$f" "$dir/genome/1/"
done
echo 1 > "$dir/genome/1/chromosome.txt"
cp "$dir/data/pedigree.ped" "$dir/data/children.ped" "$dir/genome/"
"$varnock" detect --quiet --genome "$dir/genome" --vcf "$dir/family.vcf.gz" --children "$dir/data/children.ped" \
    --out "$dir/gdetect" --null 3 --seed 5 --report "$dir/genome.html" 2> "$dir/err" ||
    { cat "$dir/err" >&2; fail "detect --genome --report failed"; }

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
grep -q "shared regions (" "$dir/dom.html" || fail "the shared detector's regions have no row in the tracks"

run_browser empty --dump-dom --log-net-log="$dir/empty.json" > /dev/null 2>&1 || true
requests "$dir/empty.json" > "$dir/empty.urls" || true
# Nothing but the file among what `page` asked for (its network log).
only_the_file() {
    [ -s "$dir/$1.json" ] || fail "chromium wrote no network log for $1"
    requests "$dir/$1.json" > "$dir/$1.urls" || true
    outside=$(comm -13 "$dir/empty.urls" "$dir/$1.urls" | grep -v "^file://" || true)
    [ -z "$outside" ] || fail "$1: the page made requests outside the file: $outside"
}
# Colours in `page`'s screenshot, when ImageMagick can count them.
shows_colours() {
    page=$1
    shift
    [ -s "$dir/$page.png" ] || fail "no screenshot of $page"
    command -v convert > /dev/null 2>&1 && convert -version 2>/dev/null | grep -q ImageMagick || return 0
    colours=$(convert "$dir/$page.png" -format %c histogram:info:- | tr 'A-F' 'a-f')
    for kind in "$@"; do
        echo "$colours" | grep -q "#$kind" || fail "the screenshot of $page shows no #$kind (a picture did not render)"
    done
}
run_browser report --log-net-log="$dir/report.json" --screenshot="$dir/report.png" --window-size=1300,2400 \
    > /dev/null 2> "$dir/browser.err" || true
only_the_file report
shows_colours report 2e7d32 d32f2f 7b1fa2

# The other kinds: each rendered with its pictures and its own sections,
# asking for nothing but the file.
for kind in "replicates 1 Replicates" "detect 3 Calibration" "genome 2 The null"; do
    set -- $kind
    page=$1 least=$2
    shift 2
    section="$*"
    run_browser "$page" --dump-dom --log-net-log="$dir/$page.json" > "$dir/$page.dom" 2> "$dir/browser.err" || true
    only_the_file "$page"
    pictures=$(grep -o "<svg " "$dir/$page.dom" | wc -l)
    [ "$pictures" -ge "$least" ] || fail "$page: the rendered page holds $pictures pictures, expected $least"
    grep -q "<h2>$section</h2>" "$dir/$page.dom" || fail "$page: no section $section"
done
grep -q "longest holds the disease SNP" "$dir/replicates.dom" || fail "replicates: no power table"
grep -q "nothing was simulated" "$dir/detect.dom" && fail "detect: a calibrated report must state its seed"
grep -q "with seed 4" "$dir/detect.dom" || fail "detect: the calibration's seed is not stated"
grep -q "shared-region detector's regions\|shared-region detector found no region" "$dir/detect.dom" ||
    fail "detect: the shared detector's regions are missing"
run_browser detect --screenshot="$dir/detect.png" --window-size=1300,2400 > /dev/null 2> "$dir/browser.err" || true
shows_colours detect 00838f 1565c0
exit 0

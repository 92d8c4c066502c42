#!/bin/bash
# `varnock prepare` reads every input in one pass: a panel or map from
# standard input ('-'), a pipe or process substitution gives the very bytes
# the same file gives, and two inputs on one stream are refused.
# Usage: streams.sh VARNOCK
set -eu
VARNOCK=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A panel of 170 samples and a map, each well beyond a pipe's 64 KiB buffer,
# gzipped as real ones come; the map opens with a comment line.
awk 'BEGIN {
    n = 170; letters = "ACGT"
    printf "##fileformat=VCFv4.2\n##contig=<ID=20>\n"
    printf "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    printf "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (s = 0; s < n; s++) printf "\tS%d", s
    printf "\n"
    print "ID_1 ID_2 missing\n0 0 0" > "panel.sample"
    for (s = 0; s < n; s++) print s, "S" s, 0 > "panel.sample"
    for (i = 0; i < 3000; i++) {
        ref = substr(letters, i % 4 + 1, 1); alt = substr(letters, (i + 1) % 4 + 1, 1)
        pos = 1000 + 100 * i
        printf "20\t%d\trs%d\t%s\t%s\t.\t.\t.\tGT", pos, i, ref, alt
        haps = "20 rs" i " " pos " " ref " " alt
        for (s = 0; s < n; s++) {
            a = (i * s + s) % 3 == 0; b = (i + 7 * s) % 5 == 0
            printf "\t%d|%d", a, b
            haps = haps " " a " " b
        }
        printf "\n"
        print haps > "panel.haps"
    }
}' | gzip > panel.vcf.gz
gzip panel.haps
awk 'BEGIN { print "# chromosome 20, made up"; print "pos\tchr\tcM"
             for (p = 500; p <= 400000; p += 80) printf "%d\t20\t%.6f\n", p, p * p / 4e10 }' | gzip > map.gmap.gz

OUTPUTS="haplotype.phased hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased genetic_map.txt"
# run DIR ARGS...: converts into DIR, which must give the bytes of ref/.
run() {
    dir=$1
    shift
    "$VARNOCK" prepare "$@" --out "$dir" 2> "$dir.err" || fail "$dir: $(cat "$dir.err")"
    [ "$dir" = ref ] && return
    for f in $OUTPUTS; do
        cmp -s "ref/$f" "$dir/$f" || fail "$dir: $f differs from the one made from files"
    done
}

run ref --vcf panel.vcf.gz --map map.gmap.gz
gzip -dc panel.vcf.gz | run vcf-stdin --vcf - --map map.gmap.gz
run vcf-pipe --vcf <(gzip -dc panel.vcf.gz) --map map.gmap.gz
run vcf-gzip-pipe --vcf <(cat panel.vcf.gz) --map map.gmap.gz
gzip -dc map.gmap.gz | run map-stdin --vcf panel.vcf.gz --map -
run map-pipe --vcf panel.vcf.gz --map <(gzip -dc map.gmap.gz)
run map-gzip-pipe --vcf panel.vcf.gz --map <(cat map.gmap.gz)
run both-pipes --vcf <(gzip -dc panel.vcf.gz) --map <(gzip -dc map.gmap.gz)
run haps --haps panel.haps.gz --sample panel.sample --map map.gmap.gz
gzip -dc panel.haps.gz | run haps-stdin --haps - --sample panel.sample --map map.gmap.gz
run haps-pipes --haps <(gzip -dc panel.haps.gz) --sample <(cat panel.sample) --map <(gzip -dc map.gmap.gz)
run sample-stdin --haps panel.haps.gz --sample - --map map.gmap.gz < panel.sample
# The haps/sample pair holds the very panel of the VCF.
for f in $OUTPUTS; do cmp -s "ref/$f" "haps/$f" || fail "haps: $f differs from the VCF's"; done

# refuse MESSAGE ARGS...: exit status 2, MESSAGE on standard error, nothing written.
refuse() {
    message=$1
    shift
    set +e
    "$VARNOCK" prepare "$@" --out refused > refused.err 2>&1
    status=$?
    set -e
    [ $status -eq 2 ] || fail "$*: exit $status, expected 2"
    grep -qF -- "$message" refused.err || fail "$*: expected '$message' in: $(cat refused.err)"
    [ ! -e refused/haplotype.phased ] || fail "$*: wrote a panel"
}
refuse "only one input can be read from standard input ('-'), but --vcf and --map both name it" \
    --vcf - --map - < /dev/null
gzip -dc panel.haps.gz | refuse "--haps - and --sample /dev/stdin are the same stream" \
    --haps - --sample /dev/stdin --map map.gmap.gz
# A record of standard input is named by its line, as a file's is.
{ gzip -dc panel.vcf.gz | head -n 104; printf '20\tabc\t.\tA\tG\t.\t.\t.\tGT\n'; } |
    refuse "(standard input):105: malformed record" --vcf - --map map.gmap.gz
echo "prepare streams: all checks passed"

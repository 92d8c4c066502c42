#!/bin/sh
# A bedGraph track of a genome run: a track line that says how it was made
# (varnock's version, the seed, the detector), then 0-based half-open
# pieces with a value, sorted in the genome's chromosome order, never
# overlapping; and bedtools reads it so (when it is installed): sorting
# changes nothing and merging only overlapping pieces (-d -1) joins none.
#
#   check_bedgraph.sh FILE CHROMOSOME...   (the genome's, in order)
set -eu
file=$1
shift
fail() { echo "FAIL: $file: $*" >&2; exit 1; }
head -1 "$file" |
    grep -q '^track type=bedGraph name="varnock [a-z]*" description="[^"]*varnock [^",]*, seed [0-9a-z]*, detector [a-z]*[^"]*"$' ||
    fail "track line: $(head -1 "$file")"
pieces=$(($(wc -l < "$file") - 1))
[ "$pieces" -gt 0 ] || fail "no piece"
tail -n +2 "$file" | awk -F'\t' -v order="$*" '
    BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
    NF != 4 || $2 !~ /^[0-9]+$/ || $3 !~ /^[0-9]+$/ || $2 + 0 >= $3 + 0 || $4 !~ /^[0-9][0-9.e+-]*$/ {
        print "line " NR + 1 ": malformed: " $0; bad = 1 }
    !($1 in rank) { print "line " NR + 1 ": chromosome " $1 " is not the genome'"'"'s"; bad = 1 }
    $1 == chrom && $2 + 0 < end + 0 { print "line " NR + 1 ": overlaps or precedes the piece before"; bad = 1 }
    $1 != chrom && rank[$1] <= rank[chrom] { print "line " NR + 1 ": chromosome " $1 " out of order"; bad = 1 }
    { chrom = $1; end = $3 }
    END { exit bad }' >&2 || fail "pieces"
command -v bedtools > /dev/null || exit 0
tail -n +2 "$file" > "$file.body"
bedtools sort -i "$file" | cmp -s - "$file.body" || fail "bedtools sort reorders it"
[ "$(bedtools merge -d -1 -i "$file" | wc -l)" -eq "$pieces" ] || fail "bedtools merge finds overlapping pieces"
rm -f "$file.body"

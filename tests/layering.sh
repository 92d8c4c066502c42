#!/bin/sh
# Keeps the layers honest: a source file may include headers of its own layer
# and of the layers below it, never of a layer above or beside it, and a
# layer's library links only libraries of the layers below it. Bottom to top:
#
#   state, simulation, detection, pipeline, engine, platform,
#   picture and options, ui and cli
#
# ui/qt belongs to ui. prepare (the converter behind `varnock prepare`) and
# export (the simulated family as VCF) stand beside engine: they may use
# state, simulation, detection and pipeline, and engine, prepare and export
# do not include each other. picture (the chromosome view's picture) and
# options (the options both programs take) serve the two front ends, ui (the
# window) and cli (the command line), which stand side by side: the command
# line draws --svg through picture and never reaches the window's view.
# Every picture is drawn in picture/: no other layer builds SVG text (checked
# at the end). Test code and tools (tests/, bench/, fuzz/) may include
# anything, and nothing else may include them.
#
#   layering.sh SOURCE_DIR
#
# Prints each offending include as FILE:LINE and exits 1 if there is any.
# A layer folder that does not exist (yet) is simply skipped.
set -u
if [ $# -ne 1 ]; then
    echo "usage: $0 SOURCE_DIR" >&2
    exit 2
fi
cd "$1" || exit 2

folders=
for d in state simulation detection pipeline engine prepare export platform picture options ui cli; do
    [ -d "$d" ] && folders="$folders $d"
done
if [ -z "$folders" ]; then
    # Most likely the wrong directory: passing here would hide every edge.
    echo "$0: no layer folders under $1" >&2
    exit 2
fi

# Files may come and go while the tree is being reworked: a file that has
# vanished between listing and reading is skipped (getline returns -1).
# shellcheck disable=SC2086
status=0
find $folders -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) 2> /dev/null |
    LC_ALL=C sort |
    awk '
BEGIN {
    rank["state"] = 1; rank["simulation"] = 2; rank["detection"] = 3; rank["pipeline"] = 4
    rank["engine"] = 5; rank["prepare"] = 5; rank["export"] = 5
    rank["platform"] = 6; rank["picture"] = 7; rank["options"] = 7; rank["ui"] = 8; rank["cli"] = 8
    rank["tests"] = 100
    bad = 0
}

# The layer a path relative to the source root belongs to, or "" when it is
# not in one (a header beside the includer, a third-party path).
function layerOf(path,    n, part) {
    n = split(path, part, "/")
    if (n < 2) return ""
    if (part[1] == "tests" || part[1] == "bench" || part[1] == "fuzz") return "tests"
    if (part[1] in rank) return part[1]
    return ""
}

# An include written relative to the includer ("../platform/host.h") is
# resolved against its folder, so it cannot slip past the check; any other
# include is taken from the source root, as the build sets it up.
function resolve(dir, inc,    n, i, k, part, stack, out) {
    if (inc !~ /^\.\.?\//) return inc
    n = split(dir "/" inc, part, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (part[i] == "" || part[i] == ".") continue
        if (part[i] == "..") {
            if (k == 0) return ""
            k--
        } else {
            stack[++k] = part[i]
        }
    }
    out = ""
    for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") stack[i]
    return out
}

{
    file = $0
    from = layerOf(file)
    if (from == "" || from == "tests") next
    dir = file
    sub(/\/[^\/]*$/, "", dir)
    lineno = 0
    while ((getline line < file) > 0) {
        lineno++
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        inc = line
        sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", inc)
        end = index(inc, "\"")
        if (end == 0) continue
        inc = substr(inc, 1, end - 1)
        to = layerOf(resolve(dir, inc))
        if (to == "" || to == from || rank[to] < rank[from]) continue
        printf "%s:%d: includes \"%s\" (layer %s may not depend on layer %s)\n", file, lineno, inc, from, to
        bad = 1
    }
    close(file)
}

END { exit bad }
' || status=1

# The same order for what each layer's library links: a library named
# varnock_LAYER (varnock_qt is ui's, varnock_cli cli's) of a layer above or
# beside the linking one is refused, so the command line cannot link the
# window's view even without including it.
# shellcheck disable=SC2086
find $folders -name CMakeLists.txt 2> /dev/null | LC_ALL=C sort |
    awk '
BEGIN {
    rank["state"] = 1; rank["simulation"] = 2; rank["detection"] = 3; rank["pipeline"] = 4
    rank["engine"] = 5; rank["prepare"] = 5; rank["export"] = 5
    rank["platform"] = 6; rank["picture"] = 7; rank["options"] = 7; rank["ui"] = 8; rank["cli"] = 8
    bad = 0
}
{
    file = $0
    split(file, part, "/")
    from = part[1]
    lineno = 0
    linking = 0
    while ((getline line < file) > 0) {
        lineno++
        if (line ~ /target_link_libraries[ \t]*\(/) linking = 1
        if (!linking) continue
        if (part[2] == "tests" || line ~ /^[ \t]*target_link_libraries[ \t]*\([ \t]*(test_|fuzz_|varnock_testlib)/) {
            if (line ~ /\)/) linking = 0
            continue
        }
        rest = line
        while (match(rest, /varnock_[a-z]+/)) {
            lib = substr(rest, RSTART + 8, RLENGTH - 8)
            rest = substr(rest, RSTART + RLENGTH)
            to = lib == "qt" ? "ui" : lib
            if (!(to in rank) || to == from || rank[to] < rank[from]) continue
            printf "%s:%d: links varnock_%s (layer %s may not depend on layer %s)\n", file, lineno, lib, from, to
            bad = 1
        }
        if (line ~ /\)/) linking = 0
    }
    close(file)
}
END { exit bad }
' || status=1

# Pictures are drawn in one room: picture/. No other layer builds SVG text
# (platform's SVG surface replays drawing calls and is not a picture, and the
# window's Qt code draws through picture's functions). A layer that writes
# "<svg" or an SVG shape element is drawing where it should not.
# shellcheck disable=SC2086
for d in $folders; do
    case $d in picture|platform) continue ;; esac
    grep -rnE --include='*.cpp' --include='*.h' '"<(svg|rect|line|circle|polygon|path|text)[ >]' "$d" 2> /dev/null |
        sed 's/$/ (pictures are drawn in picture\/ only)/' | grep . && status=1
done
exit $status

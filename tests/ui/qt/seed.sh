#!/bin/sh
# The window tells its seed on standard error at start, so a session can be
# repeated: VARNOCK_SEED's when it is a number, else the clock's, after a
# warning naming the value it could not use.
# Usage: seed.sh VARNOCK_GUI VARNOCK_TEST_DATASET
set -eu
gui=$1
dataset=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$dataset" "$dir" 300
fail() { cat "$dir/err" >&2; echo "$1" >&2; exit 1; }

VARNOCK_SEED=15 VARNOCK_GUI_SCRIPT=quit "$gui" "$dir" >/dev/null 2>"$dir/err" </dev/null
grep -q "^varnock-gui: seed 15 (repeat with VARNOCK_SEED=15)$" "$dir/err" || fail "the given seed was not told"
grep -q "warning" "$dir/err" && fail "a valid seed was warned about"

VARNOCK_SEED=abc VARNOCK_GUI_SCRIPT=quit "$gui" "$dir" >/dev/null 2>"$dir/err" </dev/null
grep -q "^varnock-gui: warning: VARNOCK_SEED=abc is not a seed" "$dir/err" || fail "an invalid seed was not reported"
grep -Eq "^varnock-gui: seed [0-9]+ \(repeat with VARNOCK_SEED=[0-9]+\)$" "$dir/err" || fail "the clock's seed was not told"

env -u VARNOCK_SEED VARNOCK_GUI_SCRIPT=quit "$gui" "$dir" >/dev/null 2>"$dir/err" </dev/null
grep -Eq "^varnock-gui: seed [0-9]+ " "$dir/err" || fail "the clock's seed was not told"
exit 0

#!/bin/sh
# Installs the Debian packages varnock needs to build, test and run its
# example. Does nothing when they are all present already.
set -eu
PACKAGES="build-essential cmake pkg-config xz-utils libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libhts-dev bcftools libjemalloc-dev shapeit4-example bio-eagle-examples snakemake python3-matplotlib qt6-base-dev qt6-svg-dev xvfb xauth xdotool imagemagick chromium clang libclang-rt-14-dev bedtools python3 man-db groff-base ${VARNOCK_EXTRA_PACKAGES:-}"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing" >&2
if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing

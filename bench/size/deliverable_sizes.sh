#!/usr/bin/env bash
# Prints the stripped sizes of the two deliverables of this build against
# their goals, and whether each links the C++ library shared. Meant for the
# armhf build (`meson test -C build-armhf --benchmark deliverable_sizes`),
# where the sizes are those of the BMC image.
# Usage: deliverable_sizes.sh STRIP DAEMON PROVIDER
set -euo pipefail
strip=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

report() { # file goal-in-KiB
    local name stripped size shared=no
    name=$(basename "$1")
    stripped=$scratch/$name
    "$strip" --strip-all -o "$stripped" "$1"
    size=$(stat -c %s "$stripped")
    readelf -d "$stripped" | grep -q 'NEEDED.*\[libstdc++\.so\.' && shared=yes
    printf '%-26s %8d bytes (%6.1f KiB), goal %4d KiB: %s; libstdc++ shared: %s\n' \
        "$name" "$size" "$(awk "BEGIN {print $size / 1024}")" "$2" \
        "$( ((size <= $2 * 1024)) && echo met || echo MISSED)" "$shared"
}

echo "stripped sizes ($(readelf -h "$2" | sed -n 's/^ *Machine: *//p'))"
report "$2" 100
report "$3" 200

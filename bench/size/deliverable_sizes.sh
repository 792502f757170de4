#!/usr/bin/env bash
# Prints the stripped sizes of the two deliverables of this build against
# their goals, and whether each links the C++ library shared, and the
# daemon's against the bare C service of the same shape (bench/wifi). Meant
# for the armhf build (`meson test -C build-armhf --benchmark
# deliverable_sizes`), where the sizes are those of the BMC image; each
# figure also goes out as a FIGURE line for `make bench`.
# Usage: deliverable_sizes.sh STRIP DAEMON PROVIDER BARE_SERVICE
set -euo pipefail
strip=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

machine=$(readelf -h "$2" | sed -n 's/^ *Machine: *//p')
case $machine in
*X86-64*) arch=amd64 ;;
ARM) arch=armhf ;;
*) arch=$machine ;;
esac

stripped_size() { # file
    local stripped
    stripped=$scratch/$(basename "$1")
    "$strip" --strip-all -o "$stripped" "$1"
    stat -c %s "$stripped"
}

kib() { awk "BEGIN {printf \"%.1f\", $1 / 1024}"; }

# Sets reported_size to the file's stripped size.
report() { # file goal-in-KiB
    local name size shared=no
    name=$(basename "$1")
    size=$(stripped_size "$1")
    reported_size=$size
    readelf -d "$scratch/$name" | grep -q 'NEEDED.*\[libstdc++\.so\.' && shared=yes
    printf '%-26s %8d bytes (%6s KiB), goal %4d KiB: %s; libstdc++ shared: %s\n' \
        "$name" "$size" "$(kib "$size")" "$2" \
        "$( ((size <= $2 * 1024)) && echo met || echo MISSED)" "$shared"
    printf 'FIGURE\t%s stripped (%s)\t%s\tKiB\tgoal\t%d\n' \
        "$name" "$arch" "$(kib "$size")" "$2"
}

echo "stripped sizes ($machine)"
report "$2" 100
daemon=$reported_size
report "$3" 200
bare=$(stripped_size "$4")
printf '%-26s %8d bytes (%6s KiB)\n' "$(basename "$4")" "$bare" "$(kib "$bare")"
printf 'FIGURE\t%s stripped (%s)\t%s\tKiB\tbare C service stripped\t%s\n' \
    "$(basename "$2")" "$arch" "$(kib "$daemon")" "$(kib "$bare")"

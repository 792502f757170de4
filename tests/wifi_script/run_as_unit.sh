#!/usr/bin/env bash
# Runs COMMAND with the file system and privileges that a systemd unit's
# sandboxing settings give its service, as far as they can be set up without
# systemd: ProtectSystem=strict (every mount read-only but /dev, /proc and
# /sys), StateDirectory=, RuntimeDirectory= and ReadWritePaths= (writable),
# PrivateTmp=, ProtectHome=, NoNewPrivileges= and CapabilityBoundingSet=.
# The system call filter, address family and namespace restrictions need
# systemd and are not applied. Needs root. Mounts only in a mount namespace
# of its own, but makes the writable directories that are missing where
# they are, as systemd would: run it inside the sandbox, whose /run and
# /var/lib are its own.
#   run_as_unit.sh UNIT-FILE COMMAND ARG...
set -euo pipefail

readonly unit=${1:?usage: run_as_unit.sh UNIT-FILE COMMAND ARG...}
shift
[[ $# -gt 0 ]] || { echo "run_as_unit.sh: no COMMAND" >&2; exit 2; }

if [[ ${RUN_AS_UNIT_INSIDE-} != 1 ]]; then
    RUN_AS_UNIT_INSIDE=1 exec unshare --mount --propagation private -- "$0" "$unit" "$@"
fi
unset RUN_AS_UNIT_INSIDE

# Values of SETTING in the unit's [Service] section, one line each.
setting() {
    sed -n '/^\[Service\]/,/^\[/p' "$unit" | sed -n "s/^$1=//p"
}

writable=() protect_system='' private_tmp=false protect_home=false
no_new_privileges=false capabilities='' capabilities_set=false
for name in $(setting StateDirectory); do writable+=("/var/lib/$name"); done
for name in $(setting RuntimeDirectory); do writable+=("/run/$name"); done
for path in $(setting ReadWritePaths); do writable+=("${path#-}"); done
protect_system=$(setting ProtectSystem)
[[ $(setting PrivateTmp) == yes ]] && private_tmp=true
[[ $(setting ProtectHome) == yes ]] && protect_home=true
[[ $(setting NoNewPrivileges) == yes ]] && no_new_privileges=true
if grep -q '^CapabilityBoundingSet=' "$unit"; then
    capabilities_set=true
    capabilities=$(setting CapabilityBoundingSet | tail -n 1)
fi

for path in "${writable[@]}"; do
    mkdir -p -- "$path"
    mount --bind -- "$path" "$path"
done
if [[ $protect_system == strict ]]; then
    while read -r _ mount_point _; do
        # /proc/self/mounts writes blanks and backslashes as octal escapes.
        printf -v mount_point '%b' "$mount_point"
        case $mount_point in
        /dev | /dev/* | /proc | /proc/* | /sys | /sys/*) ;;
        *) mount -o remount,bind,ro -- "$mount_point" ;;
        esac
    done </proc/self/mounts
    for path in "${writable[@]}"; do
        mount -o remount,bind,rw -- "$path"
    done
elif [[ -n $protect_system ]]; then
    echo "run_as_unit.sh: ProtectSystem=$protect_system is not supported" >&2
    exit 2
fi
if [[ $private_tmp == true ]]; then
    mount -t tmpfs -o mode=1777 private-tmp /tmp
fi
if [[ $protect_home == true ]]; then
    for path in /home /root /run/user; do
        [[ -d $path ]] && mount -t tmpfs -o ro,mode=0755 protect-home "$path"
    done
fi

privileges=()
[[ $no_new_privileges == true ]] && privileges+=(--no-new-privs)
if [[ $capabilities_set == true ]]; then
    bounding=-all
    for capability in $capabilities; do
        capability=${capability#CAP_}
        bounding+=,+${capability,,}
    done
    privileges+=(--bounding-set "$bounding" --inh-caps -all)
fi
exec setpriv "${privileges[@]}" -- "$@"

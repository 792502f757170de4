# shellcheck shell=bash
# The hardening that the Wi-Fi units' exposure rests on (the manager's, and
# the boot step's, which runs the script in the same sandbox), line by line:
# with any of these lost the score may still pass a threshold, so each is
# required as it is. Needs fail from asserts.sh.
readonly unit_hardening=(
    'UMask=0077'
    'CapabilityBoundingSet='
    'AmbientCapabilities='
    'NoNewPrivileges=yes'
    'ProtectSystem=strict'
    'ProtectHome=yes'
    'PrivateTmp=yes'
    'PrivateDevices=yes'
    'DevicePolicy=closed'
    'ProtectKernelTunables=yes'
    'ProtectKernelModules=yes'
    'ProtectKernelLogs=yes'
    'ProtectControlGroups=yes'
    'ProtectClock=yes'
    'ProtectHostname=yes'
    'ProtectProc=invisible'
    'ProcSubset=pid'
    'PrivateMounts=yes'
    'RestrictAddressFamilies=AF_UNIX AF_NETLINK'
    'IPAddressDeny=any'
    'RestrictNamespaces=yes'
    'RestrictRealtime=yes'
    'RestrictSUIDSGID=yes'
    'LockPersonality=yes'
    'MemoryDenyWriteExecute=yes'
    'SystemCallArchitectures=native'
    'SystemCallFilter=@system-service'
    'SystemCallFilter=~@privileged @resources'
)
# Today's exposure score of both units, in tenths: 1.2.
# shellcheck disable=SC2034 # read by the tests that source this file
readonly unit_max_exposure=12

# expect_hardened UNIT-FILE: every line of the hardening is in the unit.
expect_hardened() {
    local setting
    for setting in "${unit_hardening[@]}"; do
        grep -qxF -- "$setting" "$1" || fail "$(basename -- "$1") lacks the line $setting"
    done
}

#!/usr/bin/env bash
# The Wi-Fi manager's systemd unit: `systemd-analyze verify` accepts it
# without a word, it holds every hardening setting that its exposure rests
# on, and `systemd-analyze security` rates it at 1.2, today's score, or
# below. verify needs the unit's program to exist, so it checks a copy that
# starts the built one.
#   unit_file_test.sh UNIT-FILE BUILT-PROGRAM
set -uo pipefail

readonly unit=${1:?usage: unit_file_test.sh UNIT-FILE BUILT-PROGRAM}
program=$(realpath -e -- "${2:?usage: unit_file_test.sh UNIT-FILE BUILT-PROGRAM}") || exit 1
readonly program
# shellcheck source=SCRIPTDIR/../../tests/shell/asserts.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../../tests/shell/asserts.sh"
# shellcheck source=SCRIPTDIR/../../tests/shell/unit_hardening.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../../tests/shell/unit_hardening.sh"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

copy=$work/$(basename -- "$unit")
readonly copy
expect_hardened "$unit"

grep -qx 'ExecStart=/usr/bin/kelvo_bmc_wifi_manager' "$unit" ||
    fail "the unit does not start /usr/bin/kelvo_bmc_wifi_manager"
# Quoted, and with % doubled, so that systemd takes the path whole, blanks
# and all, and expands no specifier in it.
while IFS= read -r line; do
    [[ $line == ExecStart=/usr/bin/kelvo_bmc_wifi_manager ]] && line="ExecStart=\"${program//%/%%}\""
    printf '%s\n' "$line"
done <"$unit" >"$copy"

output=$(systemd-analyze verify --man=no "$copy" 2>&1)
expect_eq "$?|$output" "0|" "systemd-analyze verify"

output=$(systemd-analyze security --offline=yes --threshold="$unit_max_exposure" "$copy" 2>&1) ||
    fail "exposure above $unit_max_exposure tenths: $(grep 'Overall exposure' <<<"$output")"
grep 'Overall exposure' <<<"$output"
((failures == 0))

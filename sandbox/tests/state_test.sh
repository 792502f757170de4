#!/usr/bin/env bash
# shellcheck disable=SC2016 # the $1 in COMMAND texts is expanded by COMMAND's shell
# With --state DIR, /var/lib is DIR and its content survives between runs;
# without it, each run starts with an empty /var/lib of its own.
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

readonly probe=sandbox-state-probe

# Runs COMMAND in a sandbox; stdout to $out.
in_sandbox() {
    out=$("$sandbox_run" --build "$build_dir" --no-wifi "$@" 2>"$work/stderr") ||
        fail "sandbox/run $* failed: $(cat "$work/stderr")"
}

readonly read_probe='cat /var/lib/$1 2>/dev/null || echo absent'

test_state_directory_is_kept() {
    in_sandbox --state "$work/state" -- bash -c 'echo "first run" >/var/lib/$1' command "$probe"
    in_sandbox --state "$work/state" -- bash -c "$read_probe" command "$probe"
    expect_eq "$out" "first run" "second run reads what the first wrote"
    expect_eq "$(cat "$work/state/$probe")" "first run" "the state directory holds it"
}

test_var_lib_is_fresh_without_state() {
    in_sandbox -- bash -c 'echo "first run" >/var/lib/$1 && ls -A /var/lib' command "$probe"
    expect_eq "$out" "$probe" "/var/lib starts empty"
    in_sandbox -- bash -c "$read_probe" command "$probe"
    expect_eq "$out" "absent" "a second run does not see the first's /var/lib"
    [[ ! -e /var/lib/$probe ]] || fail "the write reached the machine's /var/lib"
}

run_tests test_state_directory_is_kept test_var_lib_is_fresh_without_state

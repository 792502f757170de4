#!/usr/bin/env bash
# shellcheck disable=SC2016 # $1 and the like in the scripts are expanded inside the sandbox
# Each shipped scenario is replayed by tools/host-boot while busctl capture
# records the system bus, as on a BMC; tools/boot-capture turns the capture
# into a scenario, and that one is replayed in a fresh sandbox: every check
# of the capture holds, and tools/bmc-state shows the same inventory, event
# log, power, settings and journal messages as after the original (times and
# process ids aside).
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

# Files that the sandbox must see: /tmp is its own inside.
cases=$(mktemp -d -p "$build_dir" boot-capture-test.XXXXXX)
readonly cases
trap 'rm -rf -- "$work" "$cases"' EXIT

# Shell functions for the scripts run inside the sandbox.
readonly helpers='
deadline_loop() { # CONDITION...: true once it holds, false after 10 s
    local deadline=$((SECONDS + 10))
    until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.05; done
}
monitoring() { grep -q "^Monitoring" "$1"; }
# Replays a scenario and prints the exit status and the number of checks passed.
boot() {
    "$repo/tools/host-boot" "$1" >"$2" 2>&1
    echo "host-boot exit $? passed $(grep -c "^  PASS " "$2")"
}
# What the BMC holds, times and process ids aside.
state() {
    "$repo/tools/bmc-state" | sed -E -e 1d \
        -e "s/^  [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [^ ]+ ([^[]+)\[[0-9]+\]:/  \1:/"
}
'

# Runs SCRIPT (with the helpers) in a sandbox, in the repository, with $repo
# and the ARGs as $2...; stdout to $out.
in_sandbox() { # SCRIPT ARG...
    out=$("$sandbox_run" --build "$build_dir" -- bash -c "repo=\$1; cd \"\$repo\"; $helpers
$1" command "$repo_dir" "${@:2}" 2>"$work/stderr") ||
        fail "sandbox/run failed: $(cat "$work/stderr")"
}

# The number of requests in a scenario file.
requests() {
    PYTHONPATH=$repo_dir/tools python3 -c 'import sys
from host_boot.scenario import parse_file
print(len(parse_file(sys.argv[1]).requests))' "$1"
}

test_each_scenario_survives_capture_and_replay() {
    local scenario name original replayed
    for scenario in "$repo_dir"/scenarios/*.scenario; do
        name=$(basename -- "$scenario" .scenario)
        # A marker call after the boot: once the capture holds it, it holds the
        # boot's last answer too.
        in_sandbox 'busctl capture >"$3" 2>/run/capture.err &
            capture=$!
            deadline_loop monitoring /run/capture.err || echo "busctl capture did not start"
            boot "$2" /run/original.out
            marker=boot.capture.done.$RANDOM
            busctl call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
                NameHasOwner s "$marker" >/dev/null
            deadline_loop grep -qa "$marker" "$3" || echo "the capture lacks the marker"
            kill "$capture"
            wait "$capture"
            state' "$scenario" "$cases/$name.pcap"
        original=$out
        "$repo_dir/tools/boot-capture" "$cases/$name.pcap" -o "$cases/$name.scenario" \
            >"$work/convert.out" 2>&1 ||
            fail "$name: boot-capture failed: $(cat "$work/convert.out")"
        in_sandbox 'boot "$2" /run/replay.out; state' "$cases/$name.scenario"
        replayed=$out
        expect_eq "$replayed" "$original" "$name: replayed capture, checks and BMC state"
        expect_eq "$(head -n 1 <<<"$original")" "host-boot exit 0 passed $(requests "$scenario")" \
            "$name: the original run passed every check"
    done
}

test_live_capture_ends_at_the_inventory_end() {
    in_sandbox '"$repo/tools/boot-capture" --live -o "$2/live.scenario" >/run/live.out \
                2>/run/live.err &
            live=$!
            ready() { grep -q "^boot-capture: capturing" /run/live.err; }
            deadline_loop ready || echo "boot-capture --live did not start"
            boot scenarios/clean-boot.scenario /run/original.out
            ended() { ! kill -0 "$live" 2>/dev/null; }
            deadline_loop ended || { echo "boot-capture --live still runs"; kill "$live"; }
            wait "$live"
            echo "boot-capture exit $?"
            sed -n "s/^  \(.* requests of .*\)/\1/p" /run/live.out' "$cases"
    expect_eq "$out" 'host-boot exit 0 passed 20
boot-capture exit 0
20 requests of network function 0x3a: 20 answered, 0 with a D-Bus error, 0 without an answer' \
        "live capture: ended by itself at the inventory end"
    expect_eq "$(grep -v '^#' "$cases/live.scenario" | grep -c '=> ')" 20 \
        "live capture: every request with its answer"
}

run_tests test_each_scenario_survives_capture_and_replay test_live_capture_ends_at_the_inventory_end

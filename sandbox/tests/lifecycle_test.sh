#!/usr/bin/env bash
# sandbox/run passes COMMAND's exit status out, and however the sandbox ends
# (COMMAND exits, fails, is killed, or sandbox/run itself is signalled) no
# process of it is left and nothing outside has changed, although COMMAND
# wrote into every directory that the sandbox replaces.
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

readonly marker=sandbox-lifecycle-test-$$
readonly replaced_directories=(/var/lib /tmp /run /etc /usr/lib /usr/bin)
remove_escaped_markers() {
    local directory
    for directory in "${replaced_directories[@]}"; do
        rm -f -- "${directory:?}/$marker"
    done
}
trap 'remove_escaped_markers; rm -rf -- "$work"' EXIT

# shellcheck disable=SC2016 # expanded by COMMAND's shell
# COMMAND: writes the markers, reports its PID namespace, then obeys one
# order read from standard input: "exit N" or "signal SIG".
readonly command_script='
for directory in /var/lib /tmp /run /etc /usr/lib /usr/bin; do
    echo inside >"$directory/$1" || exit 90
done
echo "namespace $(readlink /proc/self/ns/pid)"
read -r order
case $order in
"exit "*) exit "${order#exit }" ;;
"signal "*) kill -s "${order#signal }" $$ ;;
esac'

outside_fingerprint() {
    local path
    for path in /usr/lib/ipmid-providers /usr/bin/bmc_wifi_manager.sh /tmp/.ipmi_dummy \
        /run/sandbox /run/bmc-wifi-sim /run/dbus/system_bus_socket /run/systemd/journal \
        /etc/cpld-release /var/lib/kelvo-bmc-wifi-manager; do
        [[ -e $path || -L $path ]] && echo "present: $path"
    done
    for path in "${replaced_directories[@]}"; do
        [[ -e $path/$marker ]] && echo "marker escaped to $path"
    done
    echo "/etc/os-release: $(readlink /etc/os-release) $(sha256sum </etc/os-release)"
    echo "/var/lib: $(cd /var/lib && echo .[!.]* *)"
}

# "pid start-time" of a running process; empty when there is none.
process_identity() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    read -ra fields <<<"${stat##*) }"
    echo "$1 ${fields[19]}"
}

# The identities of the processes in PID namespace $1.
namespace_processes() {
    local entry pid
    for entry in /proc/[0-9]*/ns/pid; do
        [[ $(readlink "$entry" 2>/dev/null) == "$1" ]] || continue
        pid=${entry#/proc/}
        process_identity "${pid%%/*}"
    done
}

# bash reaps its children as they end: kill -0 fails once one has ended.
process_ended() { ! kill -0 "$1" 2>/dev/null; }

processes_gone() {
    local identity
    for identity in "$@"; do
        [[ $(process_identity "${identity%% *}") != "$identity" ]] || return 1
    done
}

# ends_with NAME ORDER SIGNAL-TO-RUN EXPECTED-STATUS
ends_with() {
    local name=$1 order=$2 signal=$3 expected=$4
    local before orders namespace run_pid status
    before=$(outside_fingerprint)
    rm -f "$work/orders" "$work/report"
    mkfifo "$work/orders"
    exec {orders}<>"$work/orders"
    # The signals sent below take their default course, whatever this test
    # inherited (nohup ignores HUP, and a shell cannot trap what it was
    # started ignoring).
    env --default-signal=HUP,TERM \
        "$sandbox_run" --build "$build_dir" -- bash -c "$command_script" command "$marker" \
        <"$work/orders" >"$work/report" 2>"$work/stderr" &
    run_pid=$!

    if ! wait_until grep -qs '^namespace ' "$work/report"; then
        fail "$name: COMMAND did not start: $(cat "$work/report" "$work/stderr")"
        kill -TERM "$run_pid"
        wait "$run_pid"
        exec {orders}>&-
        return
    fi
    namespace=$(sed -n 's/^namespace //p' "$work/report")
    local -a started unshare_pid
    mapfile -t started < <(namespace_processes "$namespace")
    read -ra unshare_pid <"/proc/$run_pid/task/$run_pid/children"
    started+=("$(process_identity "${unshare_pid[0]}")")
    # boot, journald, dbus-daemon, COMMAND and unshare at least
    ((${#started[@]} >= 5)) || fail "$name: too few processes seen: ${started[*]}"

    if [[ -n $order ]]; then
        echo "$order" >&"$orders"
    else
        kill -s "$signal" "$run_pid"
    fi
    if ! wait_until process_ended "$run_pid" 2>/dev/null; then # no "Killed" notice
        fail "$name: sandbox/run did not end"
        kill -KILL "$run_pid"
    fi
    wait "$run_pid" 2>/dev/null # no "Killed" notice: the status tells
    status=$?
    exec {orders}>&-
    expect_eq "$status" "$expected" "$name: exit status"
    if [[ $signal == KILL ]]; then
        # sandbox/run itself is gone at once; what it started ends right after.
        wait_until processes_gone "${started[@]}" ||
            fail "$name: processes left running"
    else
        processes_gone "${started[@]}" ||
            fail "$name: processes left running after sandbox/run returned"
    fi
    expect_eq "$(outside_fingerprint)" "$before" "$name: outside state"
}

test_exit_status_and_cleanup() {
    local cases=(
        # name|order to COMMAND|signal to sandbox/run|exit status
        'COMMAND succeeds|exit 0||0'
        'COMMAND fails|exit 3||3'
        'COMMAND killed by SIGKILL|signal KILL||137'
        'COMMAND killed by SIGTERM|signal TERM||143'
        'sandbox/run gets SIGTERM||TERM|143'
        'sandbox/run gets SIGHUP||HUP|129'
        'sandbox/run killed by SIGKILL||KILL|137'
    )
    local row name order signal expected
    for row in "${cases[@]}"; do
        IFS='|' read -r name order signal expected <<<"$row"
        ends_with "$name" "$order" "$signal" "$expected"
    done
}

test_setup_failure_is_reported() {
    expect_eq "$("$sandbox_run" --build "$work/no-such-build" -- true 2>&1)" \
        "sandbox: build directory '$work/no-such-build' does not exist (meson setup, ninja)" \
        "missing build directory"
    "$sandbox_run" --bogus-option >/dev/null 2>&1
    expect_eq "$?" 125 "unknown option"
}

run_tests test_exit_status_and_cleanup test_setup_failure_is_reported

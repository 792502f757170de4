#!/usr/bin/env bash
# Stand-in for the BMC's Wi-Fi script: a simulated radio for tests and the
# sandbox. It accepts the command lines the Wi-Fi manager runs:
#   scan                                  one SSID in range per line
#   status                                the connected SSID, or "None"
#   connect [-s SSID] [-k KEY] [-i]       join SSID with KEY (none = open
#                                         network), and/or get an address (-i)
#   disconnect                            drop the connection
#
# State folder: $BMC_WIFI_SIM_DIR, default /run/bmc-wifi-sim. It holds:
#   networks       networks in range, one "SSID<TAB>KEY" per line (an open
#                  network has an empty KEY); seeded with samples when absent
#   connection     the SSID of the current connection (absent: none)
#   address        the address obtained with -i while connected
#   calls          the call log (below)
#   lock           serialises the updates of concurrent calls
# Control files, for fault tests, replace the normal work of <command>:
#   hang.<command>    never answer (sleeps until killed; one process, nothing
#                     left behind when it or its process group is killed)
#   repeat.<command>  print this file's first line over and over, without end
#                     (one process, as with hang)
#   output.<command>  print this file's content verbatim
#   exit.<command>    exit with the code this file holds
# and one delays it:
#   delay.<command>   wait the seconds this file holds, then go on as usual
#
# Call log: every call appends one record holding its exact argument vector:
#   <argument count>\n
#   then for each argument: <byte length>:<argument bytes>\n
# The lengths make the boundaries unambiguous for arguments holding newlines,
# tabs, quotes, blanks or digits and colons. Example: `connect -s "a b"` is
#   3\n7:connect\n2:-s\n3:a b\n
set -euo pipefail
export LC_ALL=C # byte lengths, byte-exact comparisons

readonly state_dir=${BMC_WIFI_SIM_DIR:-/run/bmc-wifi-sim}
readonly networks_file=$state_dir/networks
readonly connection_file=$state_dir/connection
readonly address_file=$state_dir/address
readonly calls_file=$state_dir/calls
readonly simulated_address=192.168.77.20

fail() {
    local code=$1
    shift
    printf 'bmc_wifi_manager.sh: %s\n' "$*" >&2
    exit "$code"
}

# Runs "$@" holding the state folder's lock.
with_lock() {
    local lock_fd
    exec {lock_fd}>"$state_dir/lock"
    flock -x "$lock_fd"
    "$@"
    exec {lock_fd}>&-
}

seed_networks() {
    [[ -e $networks_file ]] && return
    printf '%s\t%s\n' \
        'KelvoLab' 'lab-passphrase-2024' \
        'Kelvo Guest' '' \
        'Office-5G' 'S3cret key!' >"$networks_file"
}

record_call() {
    local record argument
    record=$(printf '%d' "$#")$'\n'
    for argument in "$@"; do
        record+="${#argument}:$argument"$'\n'
    done
    printf '%s' "$record" >>"$calls_file"
}

# Succeeds when SSID is in range with exactly KEY.
network_accepts() {
    local wanted_ssid=$1 wanted_key=$2 ssid key
    while IFS=$'\t' read -r ssid key || [[ -n $ssid ]]; do
        [[ $ssid == "$wanted_ssid" && $key == "$wanted_key" ]] && return 0
    done <"$networks_file"
    return 1
}

scan() {
    [[ $# -eq 0 ]] || fail 2 "scan takes no arguments"
    local ssid key
    while IFS=$'\t' read -r ssid key || [[ -n $ssid ]]; do
        printf '%s\n' "$ssid"
    done <"$networks_file"
}

status() {
    [[ $# -eq 0 ]] || fail 2 "status takes no arguments"
    if [[ -e $connection_file ]]; then
        printf '%s\n' "$(<"$connection_file")"
    else
        printf 'None\n'
    fi
}

connect() {
    local ssid='' key='' have_ssid=false get_ip=false
    while [[ $# -gt 0 ]]; do
        case $1 in
        -s)
            [[ $# -ge 2 ]] || fail 2 "connect: -s needs an SSID"
            ssid=$2 have_ssid=true
            shift 2
            ;;
        -k)
            [[ $# -ge 2 ]] || fail 2 "connect: -k needs a key"
            key=$2
            shift 2
            ;;
        -i)
            get_ip=true
            shift
            ;;
        *) fail 2 "connect: unknown argument '$1'" ;;
        esac
    done
    [[ $have_ssid == true || $get_ip == true ]] ||
        fail 2 "usage: connect [-s SSID] [-k KEY] [-i]"

    if [[ $have_ssid == true ]]; then
        rm -f "$connection_file" "$address_file"
        network_accepts "$ssid" "$key" ||
            fail 1 "connect: cannot join '$ssid': not in range or wrong key"
        printf '%s' "$ssid" >"$connection_file"
    fi
    if [[ $get_ip == true ]]; then
        [[ -e $connection_file ]] || fail 1 "connect: no connection to get an address on"
        printf '%s\n' "$simulated_address" | tee "$address_file"
    fi
}

disconnect() {
    [[ $# -eq 0 ]] || fail 2 "disconnect takes no arguments"
    rm -f "$connection_file" "$address_file"
}

# Replaces the command's normal work when a control file asks so; returns
# non-zero when there is none for COMMAND.
run_control_files() {
    local command=$1
    [[ -e $state_dir/delay.$command ]] && sleep "$(<"$state_dir/delay.$command")"
    [[ -e $state_dir/hang.$command ]] && exec sleep infinity
    [[ -e $state_dir/repeat.$command ]] && exec yes "$(head -n 1 -- "$state_dir/repeat.$command")"
    [[ -e $state_dir/output.$command || -e $state_dir/exit.$command ]] || return 1
    [[ -e $state_dir/output.$command ]] && cat -- "$state_dir/output.$command"
    local code=0
    [[ -e $state_dir/exit.$command ]] && code=$(<"$state_dir/exit.$command")
    exit "$code"
}

run_command() {
    seed_networks
    "$@"
}

main() {
    mkdir -p -- "$state_dir"
    with_lock record_call "$@"
    local command=${1-}
    case $command in
    scan | status | connect | disconnect) ;;
    *) fail 2 "unknown command '$command' (scan, status, connect, disconnect)" ;;
    esac
    shift
    run_control_files "$command" || with_lock run_command "$command" "$@"
}

main "$@"

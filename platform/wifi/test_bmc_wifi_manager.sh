#!/usr/bin/env bash
# Tests of the stand-in Wi-Fi script, each on a fresh state folder:
#   test_bmc_wifi_manager.sh PATH-TO-bmc_wifi_manager.sh
set -uo pipefail
export LC_ALL=C

readonly script=${1:?usage: test_bmc_wifi_manager.sh PATH-TO-SCRIPT}
# shellcheck source=SCRIPTDIR/../../tests/shell/asserts.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../../tests/shell/asserts.sh"
work=$(mktemp -d)
hung_group=''
cleanup() {
    [[ -n $hung_group ]] && kill -KILL -- "-$hung_group" 2>/dev/null
    rm -rf -- "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

fresh_state() {
    BMC_WIFI_SIM_DIR=$(mktemp -d -p "$work")
    export BMC_WIFI_SIM_DIR
}

# Runs the script, in a UTF-8 locale as on a BMC; its stdout goes to $out,
# its exit code to $code.
run() {
    out=$(LC_ALL=C.UTF-8 "$script" "$@" 2>"$work/stderr")
    code=$?
}

# Decodes the call log: call_count = number of records, last_argv = the
# argument vector of the last one. Fails on a malformed log.
decode_calls() {
    local data count length i
    IFS= read -r -d '' data <"$BMC_WIFI_SIM_DIR/calls"
    call_count=0
    last_argv=()
    while [[ -n $data ]]; do
        count=${data%%$'\n'*}
        [[ $count =~ ^[0-9]+$ ]] || return 1
        data=${data#*$'\n'}
        last_argv=()
        for ((i = 0; i < count; i++)); do
            length=${data%%:*}
            [[ $length =~ ^[0-9]+$ ]] || return 1
            data=${data#*:}
            last_argv+=("${data:0:length}")
            data=${data:length}
            [[ ${data:0:1} == $'\n' ]] || return 1
            data=${data:1}
        done
        call_count=$((call_count + 1))
    done
}

test_call_log_keeps_argument_boundaries() {
    fresh_state
    # shellcheck disable=SC2016 # the vectors are shell words, expanded by eval
    local vectors=(
        'connect -s "two  words" -k "	tab	key	" -i'
        'connect -s "line one
line two" -k "quote\" and '\''apostrophe'\''"'
        'connect -s "" -k "  "'
        'connect -s "\$(touch pwned) * ;touch pwned" -k "\\\\n\\\\"'
        'connect -s "3:x
2:-i" -k "
"'
        'connect -s $'\''h\303\251llo w\303\266rld'\'' -i'
        'disconnect'
        ''
        '""'
    )
    local vector calls=0
    for vector in "${vectors[@]}"; do
        local -a argv
        eval "argv=($vector)"
        run "${argv[@]}"
        calls=$((calls + 1))
        decode_calls || {
            fail "call log is malformed after: $vector"
            return
        }
        expect_eq "$call_count" "$calls" "records after $calls calls"
        expect_eq "${#last_argv[@]}" "${#argv[@]}" "argument count of: $vector"
        local i
        for i in "${!argv[@]}"; do
            expect_eq "${last_argv[i]-}" "${argv[i]}" "argument $i of: $vector"
        done
    done
    [[ ! -e $work/pwned && ! -e $BMC_WIFI_SIM_DIR/pwned ]] || fail "an argument was run by a shell"
}

test_status_and_scan() {
    fresh_state
    run status
    expect_eq "$out|$code" "None|0" "status of a fresh radio"
    run scan
    expect_eq "$code" 0 "scan exit code"
    [[ $(wc -l <<<"$out") -ge 2 ]] || fail "a fresh radio has sample networks in range: $out"

    printf '%s\t%s\n' 'Home Net' 'pa ss' 'Open' '' ' lead' 'k' >"$BMC_WIFI_SIM_DIR/networks"
    run scan
    expect_eq "$out" $'Home Net\nOpen\n lead' "scan lists each SSID in range"
    run connect -s 'Home Net' -k 'pa ss'
    run status
    expect_eq "$out|$code" "Home Net|0" "status after connecting"
}

test_connect() {
    local cases=(
        # ssid|connect arguments after "connect"|exit code|status afterwards
        'right key|-s Secure -k "right key"|0|Secure'
        'options in any order|-k "right key" -s Secure|0|Secure'
        'wrong key|-s Secure -k wrong|1|None'
        'missing key|-s Secure|1|None'
        'key prefix only|-s Secure -k right|1|None'
        'open network|-s Open|0|Open'
        'open network with a key|-s Open -k x|1|None'
        'SSID not in range|-s Elsewhere|1|None'
        'SSID prefix only|-s Secu -k "right key"|1|None'
        'get an address|-s Open -i|0|Open'
    )
    local row name arguments want_code want_status
    for row in "${cases[@]}"; do
        IFS='|' read -r name arguments want_code want_status <<<"$row"
        fresh_state
        printf '%s\t%s\n' 'Secure' 'right key' 'Open' '' 'Other' '' >"$BMC_WIFI_SIM_DIR/networks"
        run connect -s Other # a failed attempt must drop this connection
        local -a argv
        eval "argv=($arguments)"
        run connect "${argv[@]}"
        expect_eq "$code" "$want_code" "$name: exit code"
        run status
        expect_eq "$out" "$want_status" "$name: status"
    done

    fresh_state
    run connect -i
    expect_eq "$code" 1 "connect -i without a connection"
    run connect -s 'Kelvo Guest'
    run connect -i
    [[ $code -eq 0 && $out =~ ^[0-9]+(\.[0-9]+){3}$ ]] ||
        fail "connect -i while connected prints an address: $code $out"
    expect_eq "$(<"$BMC_WIFI_SIM_DIR/address")" "$out" "the address is kept"
    run disconnect
    run status
    expect_eq "$out|$code" "None|0" "status after disconnect"
    [[ ! -e $BMC_WIFI_SIM_DIR/address ]] || fail "disconnect drops the address"
}

test_usage_errors() {
    fresh_state
    local vector
    for vector in 'connect' 'connect -s' 'connect -s Open -k' 'connect -x' \
        'status extra' 'scan x' 'disconnect now' 'reboot' '"scan "' ''; do
        local -a argv
        eval "argv=($vector)"
        run "${argv[@]}"
        expect_eq "$code" 2 "exit code of: $vector"
        [[ -s $work/stderr ]] || fail "no message on stderr for: $vector"
    done
}

test_control_files() {
    fresh_state
    printf 'Home\tNet\nsecond line' >"$BMC_WIFI_SIM_DIR/output.status"
    "$script" status >"$work/status.out"
    expect_eq "$?" 0 "status with an output file"
    cmp -s "$work/status.out" "$BMC_WIFI_SIM_DIR/output.status" ||
        fail "output.status is printed verbatim"

    echo 7 >"$BMC_WIFI_SIM_DIR/exit.scan"
    run scan
    expect_eq "$code|$out" "7|" "scan with exit.scan"

    printf 'joined\n' >"$BMC_WIFI_SIM_DIR/output.connect"
    echo 3 >"$BMC_WIFI_SIM_DIR/exit.connect"
    run connect -s 'Kelvo Guest'
    expect_eq "$code|$out" "3|joined" "connect with output and exit files"
    rm "$BMC_WIFI_SIM_DIR/output.status"
    run status
    expect_eq "$out" "None" "control files replace the connect itself"

    rm "$BMC_WIFI_SIM_DIR/output.connect" "$BMC_WIFI_SIM_DIR/exit.connect"
    echo 0.3 >"$BMC_WIFI_SIM_DIR/delay.connect"
    local started=$EPOCHREALTIME
    run connect -s KelvoLab -k lab-passphrase-2024
    local took=$(((${EPOCHREALTIME/./} - ${started/./}) / 1000))
    ((took >= 300)) || fail "delay.connect waited only ${took} ms"
    run status
    expect_eq "$out" "KelvoLab" "a delayed connect still joins"

    printf 'Flood\nignored\n' >"$BMC_WIFI_SIM_DIR/repeat.scan"
    out=$("$script" scan | head -n 3 | tr '\n' ' ')
    expect_eq "$out" "Flood Flood Flood " "repeat.scan repeats the first line"

    touch "$BMC_WIFI_SIM_DIR/hang.disconnect"
    # With SIGTERM at its default even when this test started with it ignored.
    setsid env --default-signal=TERM "$script" disconnect >/dev/null 2>&1 &
    local pid=$!
    hung_group=$pid
    wait_until pgrep -x -g "$hung_group" sleep >/dev/null ||
        fail "disconnect with hang.disconnect does not hang"
    decode_calls
    expect_eq "${last_argv[*]}" "disconnect" "a hanging call is logged"
    kill -TERM -- "-$hung_group"
    wait "$pid"
    expect_eq "$?" 143 "the hanging call ends with its process group"
    wait_until bash -c "! pgrep -g $hung_group >/dev/null" ||
        fail "processes left behind: $(pgrep -a -g "$hung_group")"
    hung_group=''
}

for test in test_call_log_keeps_argument_boundaries test_status_and_scan \
    test_connect test_usage_errors test_control_files; do
    before=$failures
    "$test"
    ((failures == before)) && echo "ok: $test" || echo "FAILED: $test"
done
((failures == 0))

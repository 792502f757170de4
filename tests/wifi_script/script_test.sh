#!/usr/bin/env bash
# Tests of the reference Wi-Fi script that need no supplicant: shellcheck,
# the reading of `wpa_cli scan_results` output (a fixture in the real
# format, since only a radio shows real scan results) and the
# configuration, with a fake wpa_cli that logs its arguments; and the unit
# of the boot step that runs it.
#   script_test.sh SCRIPT SHIPPED-CONFIG SCAN-RESULTS-FIXTURE BOOT-UNIT SHELL-FILE...
set -uo pipefail
export LC_ALL=C

readonly usage="usage: script_test.sh SCRIPT CONFIG FIXTURE BOOT-UNIT SHELL-FILE..."
readonly script=${1:?$usage}
readonly shipped_config=${2:?$usage}
readonly fixture=${3:?$usage}
readonly boot_unit=${4:?$usage}
shift 4
readonly shell_files=("$script" "$@")
# shellcheck source=SCRIPTDIR/../shell/asserts.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../shell/asserts.sh"
# shellcheck source=SCRIPTDIR/../shell/unit_hardening.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../shell/unit_hardening.sh"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# The fake answers ping (PONG, or a connection failure when $work/down
# exists), scan (OK) and scan_results (the fixture), and FAIL otherwise.
mkdir -p "$work/bin"
cat >"$work/bin/wpa_cli" <<'FAKE'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$FAKE_WPA_LOG"
while [[ $# -gt 0 && $1 != -- ]]; do shift; done
case ${2-} in
ping)
    [[ -e $FAKE_WPA_DOWN ]] && { echo "Failed to connect to non-global ctrl_ifname" >&2; exit 255; }
    echo PONG ;;
scan) echo OK ;;
scan_results) cat -- "$FAKE_WPA_SCAN" ;;
*) echo FAIL ;;
esac
FAKE
chmod +x "$work/bin/wpa_cli"
export PATH=$work/bin:$PATH FAKE_WPA_LOG=$work/wpa.log FAKE_WPA_DOWN=$work/down
export FAKE_WPA_SCAN=$fixture BMC_WIFI_CONFIG=$work/bmc-wifi

run() {
    : >"$FAKE_WPA_LOG"
    out=$("$script" "$@" 2>"$work/stderr")
    code=$?
}

test_shellcheck() {
    shellcheck -x "${shell_files[@]}" || fail "shellcheck finds faults"
}

test_scan_reads_scan_results() {
    printf 'SCAN_WAIT_SECONDS=0\n' >"$BMC_WIFI_CONFIG"
    run scan
    expect_eq "$code" 0 "scan exit code"
    # shellcheck disable=SC2016 # SSIDs, not expansions
    local want=(
        'KelvoLab'
        $'Caf\xc3\xa9 "Bar"'
        $'back\\slash\ttab'
        '100% $(id) -k x'
        ' Kelvo Guest '
        'back\nslash'
        $'esc\eape'
    )
    local got=()
    mapfile -t got <<<"$out"
    expect_eq "${#got[@]}" "${#want[@]}" "SSIDs printed: $out"
    local i
    for i in "${!want[@]}"; do
        expect_eq "${got[i]-}" "${want[i]}" "SSID $i"
    done
}

test_configuration() {
    local cases=(
        # configuration file|arguments that wpa_cli gets for ping
        '|-p /run/wpa_supplicant -i wlan0 -- ping'
        'WIFI_INTERFACE=wlp1s0|-p /run/wpa_supplicant -i wlp1s0 -- ping'
        $'# comment\n\nWPA_CTRL_DIR="/var/run/wpa"\nWIFI_INTERFACE=\'wl-x.1\'|-p /var/run/wpa -i wl-x.1 -- ping'
    )
    local row config want
    for row in "${cases[@]}"; do
        config=${row%|*} want=${row##*|}
        printf '%s\n' "$config" >"$BMC_WIFI_CONFIG"
        run disconnect
        expect_eq "$(head -n 1 "$FAKE_WPA_LOG")" "$want" "wpa_cli arguments with: $config"
    done
    rm "$BMC_WIFI_CONFIG"
    run disconnect
    expect_eq "$(head -n 1 "$FAKE_WPA_LOG")" "-p /run/wpa_supplicant -i wlan0 -- ping" \
        "wpa_cli arguments without a configuration file"
    cp -- "$shipped_config" "$BMC_WIFI_CONFIG"
    run disconnect
    expect_eq "$code|$(head -n 1 "$FAKE_WPA_LOG")" "0|-p /run/wpa_supplicant -i wlan0 -- ping" \
        "the shipped configuration holds the defaults"
}

test_failures() {
    local cases=(
        # configuration file|command|exit code|stdout
        'WIFI_INTERFACE=wlan0;id|status|1|None'
        'WIFI_INTERFACE=|status|1|None'
        'WPA_CTRL_DIR=run/wpa|status|1|None'
        'SCAN_WAIT_SECONDS=1s|scan|1|'
        'WIFI_NAME=wlan0|status|1|None'
        'not a setting|disconnect|1|'
        'down|status|1|None'
        'down|scan|1|'
        'down|connect -s Net -k passphrase|1|'
        '|connect -s Net -k short|1|'
        '|reboot|2|'
        '|autoconnect now|2|'
        '|status now|2|None'
        '|connect -s|2|'
    )
    local row config command want_code want_out
    for row in "${cases[@]}"; do
        IFS='|' read -r config command want_code want_out <<<"$row"
        rm -f "$FAKE_WPA_DOWN"
        if [[ $config == down ]]; then
            touch "$FAKE_WPA_DOWN"
            config=''
        fi
        printf '%s\n' "$config" >"$BMC_WIFI_CONFIG"
        # shellcheck disable=SC2086 # the command's words
        run $command
        expect_eq "$code|$out" "$want_code|$want_out" "$command with '$config'"
        [[ -s $work/stderr ]] || fail "$command with '$config': no message"
    done
}

# systemd-analyze verify accepts the boot step's unit without a word, it
# holds the manager's hardening, under which the script runs otherwise, and
# its exposure is the manager's score or below. verify needs the unit's program to
# exist: a copy of the unit, for an instance, starts the script here.
test_boot_unit() {
    local copy=$work/bmc-wifi-autoconnect@wlan0.service line output
    while IFS= read -r line; do
        [[ $line == ExecStart=/usr/bin/bmc_wifi_manager.sh\ * ]] &&
            line="ExecStart=\"${script//%/%%}\" ${line#* }"
        printf '%s\n' "$line"
    done <"$boot_unit" >"$copy"
    grep -q "^ExecStart=\"" "$copy" || fail "the boot step's unit does not start /usr/bin/bmc_wifi_manager.sh"
    output=$(systemd-analyze verify --man=no "$copy" 2>&1)
    expect_eq "$?|$output" "0|" "systemd-analyze verify"
    expect_hardened "$boot_unit"
    output=$(systemd-analyze security --offline=yes --threshold="$unit_max_exposure" "$copy" 2>&1) ||
        fail "exposure above $unit_max_exposure tenths: $(grep 'Overall exposure' <<<"$output")"
}

run_tests test_shellcheck test_scan_reads_scan_results test_configuration test_failures \
    test_boot_unit

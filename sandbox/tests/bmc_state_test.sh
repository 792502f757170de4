#!/usr/bin/env bash
# shellcheck disable=SC2016 # the $ in the sandbox scripts are expanded there
# tools/bmc-state inside the sandbox: after the host's requests (sent with
# ipmitool) and a Wi-Fi connect it shows the rows and values they left; with
# the platform services stopped and no Wi-Fi manager it still prints the rest.
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

readonly bmc_state=$repo_dir/tools/bmc-state

# The requests of a host's boot, then tools/bmc-state: a DDR4 DIMM in slot 1
# from an SPD record of its own (Samsung, serial 031A2B3C, 32 GB RDIMM), a
# memory-test failure (0x78), and with the TPM policy on, a TPM reported
# missing (0x80), which forces the host off.
readonly boot_requests='
set -e
spd=()
for i in $(seq 0 181); do spd[i]=0x00; done
for field in 1:0x12 2:0x0C 3:0x01 4:0x45 12:0x08 13:0x0B 117:0x80 118:0xCE \
    122:0x03 123:0x1A 124:0x2B 125:0x3C; do
    spd[${field%%:*}]=${field#*:}
done
part="M393A4K40BB1-CRC    "
for ((i = 0; i < ${#part}; i++)); do spd[128 + i]=$(printf "0x%02x" "'"'"'${part:i:1}"); done
ipmitool -I dummy raw 0x3a 0x76 0x00 >/dev/null
ipmitool -I dummy raw 0x3a 0x77 0x00 0x01 0x00 "${spd[@]}" >/dev/null
ipmitool -I dummy raw 0x3a 0x78 0x01 0x01 0x01 0xeb 0x02 0x01 0x00 0x00 0x00 0x00 >/dev/null
busctl --system set-property xyz.openbmc_project.Settings \
    /xyz/openbmc_project/control/host0/TPMEnable xyz.openbmc_project.Control.TPM.Policy \
    TPMEnable b true
ipmitool -I dummy raw 0x3a 0x80 0x01 >/dev/null || true
wifi=(xyz.openbmc_project.KelvoBmcWifi.Manager /xyz/openbmc_project/kelvobmcwifimanager
    xyz.openbmc_project.Network.WifiManager)
busctl --system call "${wifi[@]}" Connect ssb KelvoLab lab-passphrase-2024 true
busctl --system set-property "${wifi[@]}" AutoConnect b true
deadline=$((SECONDS + 10))
until [[ $(busctl --system get-property "${wifi[@]}" Status) == "b true" ]]; do
    ((SECONDS < deadline)) || { echo "Status never turned true" >&2; exit 1; }
    sleep 0.05
done
"$1"
'

# Stops the stand-in platform services (all six names are one process), by
# the process id that the bus gives for one of its names, then runs
# tools/bmc-state.
readonly services_stopped='
set -e
reply=$(busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
    GetConnectionUnixProcessID s xyz.openbmc_project.Settings)
pid=${reply#u }
kill "$pid"
while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
"$1"
'

# Runs SCRIPT in a sandbox (extra sandbox/run options before it); the
# output of tools/bmc-state, blanks squeezed and leading blanks removed, to
# $out, its exit status to $status.
state_after() {
    local script=$1
    shift
    local raw
    raw=$("$sandbox_run" --build "$build_dir" "$@" -- bash -c "$script" bmc-state "$bmc_state" \
        2>"$work/stderr")
    status=$?
    out=$(sed -E 's/ +/ /g; s/^ //' <<<"$raw")
    ((status == 0)) || fail "the sandbox run failed ($status): $(cat "$work/stderr")"
}

expect_line() { # line what
    grep -qxF -- "$1" <<<"$out" || fail "$2: no line '$1' in:"$'\n'"$out"
}

test_shows_what_the_host_reported() {
    state_after "$boot_requests"
    expect_line "dimm1 yes 32 GB RDIMM (DDR4) Samsung M393A4K40BB1-CRC 031A2B3C" \
        "the DIMM decoded from its SPD record"
    expect_line "dimm0 no - - - - -" "an absent DIMM slot"
    expect_line "PCI_0 no - - - - - - -" "an absent PCI slot"
    expect_line "CPUs" "the CPU table's title"
    expect_line "1 Warning [BIOSMsg] DIMM2: Hardware memtest failed" "the memory error"
    expect_line "2 Warning [BIOSMsg] TPM is not present. Powering off the host." \
        "the TPM entry"
    expect_line "chassis power Off" "the chassis after the forced power-off"
    expect_line "hard power-off asked of systemd StartUnit obmc-chassis-hard-poweroff@0.target (replace)" \
        "the power-off asked of systemd"
    expect_line "TPM policy (TPMEnable) true" "the TPM policy"
    expect_line "intrusion action Ignore" "the intrusion action"
    expect_line "intrusion clear request false" "the intrusion clear request"
    expect_line "Status true" "the Wi-Fi Status"
    expect_line "SSID KelvoLab" "the Wi-Fi SSID"
    expect_line "AutoConnect true" "the Wi-Fi AutoConnect"
    grep -qF "ipmiOEMBIOSGetTPMStatus: TPM is not present Powering off the host." <<<"$out" ||
        fail "the provider's journal line is missing"
    grep -qF "kelvo_bmc_wifi_manager" <<<"$(sed -n '/^== Journal: kelvo_bmc_wifi_manager/,$p' <<<"$out" | tail -n +2)" ||
        fail "the Wi-Fi manager's journal lines are missing"
}

test_prints_the_rest_without_services() {
    state_after "$services_stopped" --no-wifi
    expect_line "not available" "the inventory and event log without their services"
    [[ $(grep -cxF "not available" <<<"$out") -eq 2 ]] ||
        fail "inventory and event log should both be not available: $out"
    expect_line "chassis power not available" "the chassis without its service"
    expect_line "TPM policy (TPMEnable) not available" "the TPM policy without settings"
    expect_line "Status not available" "the Wi-Fi Status without the manager"
    grep -qF "Registering OEM commands" <<<"$out" ||
        fail "the IPMI daemon's journal lines are missing"
}

# Stops every BMC service (the platform services and the IPMI daemon; the
# sandbox runs without the Wi-Fi manager), waits until the bus has dropped
# their names, then runs tools/bmc-state and prints its exit status.
readonly all_stopped='
set -e
for name in xyz.openbmc_project.Settings xyz.openbmc_project.Ipmi.Host; do
    reply=$(busctl --system call org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus GetConnectionUnixProcessID s "$name")
    kill "${reply#u }"
done
deadline=$((SECONDS + 10))
while busctl --system list --acquired --no-legend | grep -q "^xyz\.openbmc_project\."; do
    ((SECONDS < deadline)) || { echo "the names stayed on the bus" >&2; exit 1; }
    sleep 0.05
done
set +e
"$1" 2>/run/stderr
echo "exit $?"
cat /run/stderr
'

test_says_when_no_bmc_service_answers() {
    out=$("$sandbox_run" --build "$build_dir" --no-wifi -- bash -c "$all_stopped" bmc-state \
        "$bmc_state" 2>"$work/stderr") || fail "the sandbox run failed: $(cat "$work/stderr")"
    expect_eq "$out" "exit 1
bmc-state: no BMC service answers on the system bus (xyz.openbmc_project.Inventory.Manager \
xyz.openbmc_project.Logging xyz.openbmc_project.Settings xyz.openbmc_project.State.Chassis \
xyz.openbmc_project.KelvoBmcWifi.Manager xyz.openbmc_project.Ipmi.Host): run it on the BMC or \
inside the sandbox (sandbox/run -- tools/bmc-state, or tools/host-boot --state SCENARIO)" \
        "no state printed, a message and exit 1"
}

test_help_and_a_wrong_argument() {
    local option
    for option in --help -h; do
        out=$("$bmc_state" "$option")
        expect_eq "$?:$(head -n 1 <<<"$out")" "0:usage: tools/bmc-state" "bmc-state $option"
    done
    out=$("$bmc_state" --all 2>&1)
    expect_eq "$?:$(head -n 1 <<<"$out")" "2:bmc-state: unknown argument --all" "a wrong argument"
}

run_tests test_shows_what_the_host_reported test_prints_the_rest_without_services \
    test_says_when_no_bmc_service_answers test_help_and_a_wrong_argument

#!/usr/bin/env bash
# shellcheck disable=SC2016 # $1 and the like in the scripts are expanded inside the sandbox
# tools/host-boot replays each shipped scenario inside the sandbox through
# ipmitool, and what the BMC made of it is read back with busctl: the DIMM
# rows against the SPD files' own values, the other inventory objects, the
# event log, the power-offs asked of systemd. A scenario file with a fault is
# refused with FILE:LINE before anything is sent. --state shows the BMC after
# a failed replay; with no BMC at the address, the run stops at once.
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

readonly scenarios=$repo_dir/scenarios
# Files that the sandbox must see: /tmp is its own inside.
cases=$(mktemp -d -p "$build_dir" host-boot-test.XXXXXX)
readonly cases
trap 'rm -rf -- "$work" "$cases"' EXIT

# Shell functions for the scripts run inside the sandbox.
readonly probes='
inventory=/xyz/openbmc_project/inventory/system/chassis/motherboard
value() { busctl --system get-property "$@" | sed -E "s/^[a-z] //; s/^\"(.*)\"$/\\1/"; }
# OBJECT INTERFACE PROPERTY...: one "OBJECT.PROPERTY=value" line each
item() {
    local object=$1 interface=xyz.openbmc_project.Inventory.$2 property
    shift 2
    for property; do
        printf "%s.%s=%s\n" "$object" "$property" "$(value xyz.openbmc_project.Inventory.Manager \
            "$inventory/$object" "$interface" "$property")"
    done
}
dimm() {
    item "dimm$1" Item Present PrettyName
    item "dimm$1" Decorator.Asset Manufacturer PartNumber SerialNumber
    item "dimm$1" Decorator.VendorInformation CustomField1 CustomField2
    item "dimm$1" Decorator.Revision Version
}
# The event log, one "Severity: Message" line per entry in order.
events() {
    local entry=/xyz/openbmc_project/logging/entry id=1
    while busctl --system introspect xyz.openbmc_project.Logging "$entry/$id" >/dev/null 2>&1; do
        local severity
        severity=$(value xyz.openbmc_project.Logging "$entry/$id" xyz.openbmc_project.Logging.Entry Severity)
        printf "%s: %s\n" "${severity##*.}" "$(value xyz.openbmc_project.Logging "$entry/$id" \
            xyz.openbmc_project.Logging.Entry Message)"
        id=$((id + 1))
    done
}
# The StartUnit calls that the stand-in systemd received, as their arguments.
start_units() {
    busctl --system -j call org.freedesktop.systemd1 /xyz/openbmc_project/test/control \
        xyz.openbmc_project.Test.Control Calls |
        python3 -c "import json, sys
for call in json.load(sys.stdin)[\"data\"][0]:
    if call[2] == \"StartUnit\":
        print(call[4])"
}
power() {
    value xyz.openbmc_project.State.Chassis /xyz/openbmc_project/state/chassis0 \
        xyz.openbmc_project.State.Chassis CurrentPowerState
}
# Replays the scenarios given and prints the exit status of host-boot.
boot() {
    "$repo/tools/host-boot" "$@" >/run/host-boot.out 2>&1
    echo "host-boot exit $?"
}
'

# Runs SCRIPT (with the probes) in a sandbox, in the repository, with $repo
# and the ARGs as $2...; stdout to $out.
in_sandbox() { # SCRIPT ARG...
    out=$("$sandbox_run" --build "$build_dir" -- bash -c "repo=\$1; cd \"\$repo\"; $probes
$1" command "$repo_dir" "${@:2}" 2>"$work/stderr") ||
        fail "sandbox/run failed: $(cat "$work/stderr")"
}

# The values an SPD file says the DIMM row must hold, in the order item prints them.
spd_row() { # SLOT SPD-FILE
    local slot=$1 file=$2 field
    printf 'dimm%s.Present=true\ndimm%s.PrettyName=DIMM_%s\n' "$slot" "$slot" "$slot"
    for field in Manufacturer PartNumber SerialNumber CustomField1 CustomField2 Version; do
        printf 'dimm%s.%s=%s\n' "$slot" "$field" "$(sed -n "s/^# $field: //p" "$file")"
    done
}

test_clean_boot() {
    in_sandbox 'boot scenarios/clean-boot.scenario
        for slot in 0 1 2 3; do dimm "$slot"; done
        item PCI_1 Item Present PrettyName
        item PCI_1 pciinfo VendorID DeviceID SubsystemVID SubsystemDevID PortNumber PortSpeed PortWidth
        item PCI_0 pciinfo VendorID DeviceID SubsystemVID SubsystemDevID PortNumber PortSpeed PortWidth
        item HDD_0 HarddriveInfo Port ModelName HDDsize
        item HDD_1 Item Present
        item HDD_1 HarddriveInfo Port ModelName HDDsize
        item cpu0 Decorator.CPUInfo Signature ProcessorCores MicrocodeVersion PchName
        echo "events: $(events | wc -l), power-offs: $(start_units | wc -l), power: $(power)"'
    local expected='host-boot exit 0' slot file
    while read -r slot file; do
        expected+=$'\n'$(spd_row "$slot" "$scenarios/$file")
    done < <(sed -nE 's/^dimm slot=([0-3]) spd=(\S+).*/\1 \2/p' "$scenarios/clean-boot.scenario")
    expected+='
PCI_1.Present=true
PCI_1.PrettyName=PCI_1
PCI_1.VendorID=NVIDIA
PCI_1.DeviceID=NVIDIA GPU Tesla T4
PCI_1.SubsystemVID=NVIDIA
PCI_1.SubsystemDevID=NVIDIA GPU Tesla T4
PCI_1.PortNumber=Root Port 1A
PCI_1.PortSpeed=8 Gbps
PCI_1.PortWidth=16x
PCI_0.VendorID=8086h
PCI_0.DeviceID=1572h
PCI_0.SubsystemVID=8086h
PCI_0.SubsystemDevID=0001h
PCI_0.PortNumber=Root Port 2A
PCI_0.PortSpeed=8 Gbps
PCI_0.PortWidth=8x
HDD_0.Port=Sata
HDD_0.ModelName=KELVO SSD 960
HDD_0.HDDsize=960GB
HDD_1.Present=true
HDD_1.Port=sSata
HDD_1.ModelName=Seagate ST4000NM0035
HDD_1.HDDsize=4TB
cpu0.Signature=0x50657
cpu0.ProcessorCores=24
cpu0.MicrocodeVersion=0x05003303
cpu0.PchName=C621
events: 0, power-offs: 0, power: xyz.openbmc_project.State.Chassis.PowerState.On'
    expect_eq "$out" "$expected" "clean boot: exit status and what the BMC published"
}

test_memory_errors() {
    in_sandbox 'boot scenarios/memory-errors.scenario; events; echo "power-offs: $(start_units | wc -l)"'
    expect_eq "$out" 'host-boot exit 0
Warning: [BIOSMsg] DIMM2: Hardware memtest failed
Critical: [BIOSMsg] DIMM1: ERR_WR_LEVEL
Informational: [BIOSMsg] DIMM3: WARN_UPI_LINK_FAILURE_IN_FAST_MODE (Port: 3)
Critical: [BIOSMsg] PCI Slot0: PCI Error. Please check BIOS logs for more details
Warning: [BIOSEvent] CMOS Checksum Validation Failed, BIOS Booting with default settings
power-offs: 0' "memory errors: exit status, event log"
}

readonly hard_power_off='["obmc-chassis-hard-poweroff@0.target","replace"]'

test_tpm_missing_forces_the_host_off() {
    in_sandbox 'boot scenarios/tpm-missing-enforced.scenario; events; start_units; power'
    expect_eq "$out" "host-boot exit 0
Warning: [BIOSMsg] TPM is not present. Powering off the host.
$hard_power_off
xyz.openbmc_project.State.Chassis.PowerState.Off" "TPM missing: event, power-off"
}

test_intrusion_powers_the_host_off() {
    in_sandbox 'boot scenarios/intrusion-power-off.scenario; events; start_units; power
        value xyz.openbmc_project.Settings /xyz/openbmc_project/Chassis/Intrusion \
            xyz.openbmc_project.Chassis.Intrusion Status'
    expect_eq "$out" "host-boot exit 0
Warning: [BIOSMsg] Chassis Intrusion Detected. Powering Off the host.
$hard_power_off
xyz.openbmc_project.State.Chassis.PowerState.Off
HardwareIntrusion" "intrusion: event, power-off, recorded status"
}

test_hostile_host_changes_nothing() {
    # Every expectation is an error code, but for the two commands that read
    # nothing of their request.
    local expectations
    expectations=$(sed -nE 's/^raw 0x3a (0x[0-9a-f]+).*=> *(.*)/\1 \2/p' \
        "$scenarios/hostile-host.scenario" | grep -vE '^0x[0-9a-f]+ 0xc[179]$')
    expect_eq "$expectations" '0x7e reply 00 00
0xa0 reply 0e "kelvo-host-key" 08 "KelvoLab" 08 "WPA2-PSK"' "hostile host: answers other than errors"

    in_sandbox 'everything() {
            busctl --system call xyz.openbmc_project.Inventory.Manager / \
                org.freedesktop.DBus.ObjectManager GetManagedObjects
            start_units
        }
        boot scenarios/clean-boot.scenario
        before=$(everything)
        boot scenarios/hostile-host.scenario
        [[ $(everything) == "$before" ]] && echo "objects, settings, event log, power: unchanged"
        ipmitool -I dummy raw 0x3a 0x7d 0x01
        busctl --system get-property xyz.openbmc_project.KelvoBmcWifi.Manager \
            /xyz/openbmc_project/kelvobmcwifimanager xyz.openbmc_project.Network.WifiManager SSID'
    # The CPLD version is "1.07.3" and a line feed; no network joined yet.
    expect_eq "$out" 'host-boot exit 0
host-boot exit 0
objects, settings, event log, power: unchanged
 22 31 2e 30 37 2e 33 22 0a
s "None"' "hostile host: nothing changed, both components still serve"
}

test_changed_expectation_fails() {
    in_sandbox 'ln -s "$repo/scenarios/spd" /tmp/spd
        sed "s/^intrusion-query => reply 00 00/intrusion-query => reply 00 01/" \
            scenarios/clean-boot.scenario >/tmp/changed.scenario
        boot /tmp/changed.scenario
        grep -c "^  PASS " /run/host-boot.out
        grep "^  FAIL " /run/host-boot.out | sed -E "s/ +/ /g"
        tail -n 1 /run/host-boot.out'
    local line
    line=$(grep -n '^intrusion-query' "$scenarios/clean-boot.scenario" | cut -d: -f1)
    expect_eq "$out" "host-boot exit 1
19
 FAIL changed.scenario:$line intrusion intrusion-query >> 3a 7e << 00 | 00 00 (expected reply 00 01)
host-boot: 1 scenario(s), 20 checks, 19 passed, 1 failed: NOT all held" \
        "a changed expectation fails the run"
}

test_requests_go_in_boot_order() {
    in_sandbox 'ln -s "$repo/scenarios/spd" /tmp/spd
        printf "%s\n" "end" "raw 0x3a 0x81 => 0xc1" "host-wifi" "firmware component=bmc" \
            "intrusion-query" "tpm state=functional" "bios-event cmos-checksum=ok" "cpu cores=8" \
            "raw 0x3a 0x7b 0x10 0xde 0x1e 0xb8 0x10 0xde 0x12 0xa2 0x02 0x03 0x10 0x00 0x00 0x00" \
            "dimm slot=0 spd=spd/ddr4-rdimm-micron-16gb.spd" "raw 0x3a 0x76 0x00" \
            >/tmp/reversed.scenario
        boot /tmp/reversed.scenario
        sed -nE "s/^  PASS +reversed.scenario:([0-9]+) +([a-z]+) .* >> 3a (..).*/\1 \2 \3/p" \
            /run/host-boot.out'
    expect_eq "$out" 'host-boot exit 0
11 begin 76
10 dimm 77
8 devices 7c
9 devices 7b
7 errors 7a
6 tpm 80
5 intrusion 7e
3 queries a0
4 queries 7d
2 other 81
1 end 76' "lines, phases and commands in the order sent"
}

# Malformed scenario files: NAME, the file's second line (after a valid
# begin), the error message that must follow "FILE:2: ".
readonly malformed_cases=(
    "unknown command" 'reboot now' "unknown command 'reboot' (commands: begin, dimm, pci, disk, cpu, memory-error, pci-error, bios-event, tpm, intrusion, intrusion-query, firmware, host-wifi, end, raw, setting)"
    "number without 0x" 'pci vendor=10de device=0x1eb8 subvendor=0x10de subdevice=0x12a2 port=1A speed=gen3 width=x16' "vendor is written in hexadecimal with 0x, e.g. 0x10de, not '10de'"
    "unknown field" 'tpm status=functional' "tpm: unknown field 'status' (fields: state)"
    "bad field value" 'dimm slot=4 spd=good.spd' "slot must be 0-3, not 4"
    "bad number" 'cpu cores=many' "cores must be a number (decimal, or hexadecimal with 0x), not 'many'"
    "bad choice" 'pci vendor=0x10de device=0x1eb8 subvendor=0x10de subdevice=0x12a2 port=4E speed=gen3 width=x16' "port must be one of 1A, 1B, 1C, 1D, 2A, 2B, 2C, 2D, 3A, 3B, not '4E'"
    "text too long" 'cpu pch-name="a name of 25 bytes, long!"' "pch-name is 25 bytes, at most 24 fit"
    "bad hex" 'raw 0x3a 0x7d 0xg1' "bad hex byte '0xg1'"
    "bad hex in a reply" 'host-wifi => reply 0e zz' "bad hex byte 'zz'"
    "bad expectation" 'end => maybe' "=> needs ok, a completion code or reply BYTES, not 'maybe'"
    "unterminated quote" 'disk port=sata model="KELVO size="960GB"' "unterminated quote"
    "missing SPD file" 'dimm slot=0 spd=missing.spd' "SPD file 'DIR/missing.spd' not found"
    "bad hex in an SPD file" 'dimm slot=1 spd=bad.spd' "SPD file DIR/bad.spd:3: bad hex byte 'zz'"
)

test_malformed_scenarios_send_nothing() {
    # ipmitool and busctl first on PATH record every call before running the real ones.
    mkdir -p -- "$cases/shims"
    local tool
    for tool in ipmitool busctl; do
        printf '#!/bin/sh\necho "%s $*" >>"%s"\nexec /usr/bin/%s "$@"\n' \
            "$tool" "$cases/calls" "$tool" >"$cases/shims/$tool"
        chmod +x -- "$cases/shims/$tool"
    done
    sed -n '/^[0-9a-f]*:/p' "$scenarios/spd/ddr4-rdimm-micron-16gb.spd" >"$cases/good.spd"
    sed '2s/^10: \(..\) ../10: \1 zz/' "$cases/good.spd" | sed '1i # a broken record' >"$cases/bad.spd"
    printf 'setting tpm-policy enforcing\nbegin\nend\n' >"$cases/good.scenario"

    local at name line message file
    for ((at = 0; at < ${#malformed_cases[@]}; at += 3)); do
        name=${malformed_cases[at]} line=${malformed_cases[at + 1]}
        message=${malformed_cases[at + 2]//DIR/$cases}
        file=$cases/case$((at / 3)).scenario
        printf 'begin\n%s\n' "$line" >"$file"
        rm -f -- "$cases/calls"
        in_sandbox 'PATH=$2:$PATH "$repo/tools/host-boot" "$3" "$4" 2>&1; echo "exit $?"
            cat "$5" 2>/dev/null || true' "$cases/shims" "$cases/good.scenario" "$file" "$cases/calls"
        expect_eq "$out" "$file:2: $message
exit 2" "$name"
    done

    # The shims do record: a good scenario goes through them.
    in_sandbox 'PATH=$2:$PATH "$repo/tools/host-boot" "$3" >/dev/null; echo "exit $?"
        cut -d" " -f1,5 "$4"' "$cases/shims" "$cases/good.scenario" "$cases/calls"
    expect_eq "$out" 'exit 0
busctl xyz.openbmc_project.Settings
ipmitool 0x3a
ipmitool 0x3a' "a good scenario through the shims"
}

test_unreadable_scenarios() {
    local name=$cases/missing.scenario
    out=$("$repo_dir/tools/host-boot" "$name" 2>&1)
    expect_eq "$?: $out" "2: host-boot: cannot read $name: no such file" "a missing scenario"
    out=$("$repo_dir/tools/host-boot" "$cases" 2>&1)
    expect_eq "$?: $out" "2: host-boot: cannot read $cases: a folder, not a file" "a folder"
}

# A scenario from a pipe, with the options after it: a failed check, then
# --state prints what the BMC holds in the same sandbox, and the exit status
# stays the replay's.
test_state_after_a_failed_check() {
    in_sandbox 'cd scenarios
        "$repo/tools/host-boot" <(sed "s/^intrusion-query => reply 00 00/& 01/" \
            clean-boot.scenario) --state >/run/host-boot.out 2>&1
        echo "host-boot exit $?"
        grep -E "^  FAIL |^host-boot: " /run/host-boot.out | sed -E "s/ +/ /g; s|FAIL /dev/fd/[0-9]+:|FAIL /dev/fd/N:|"
        sed -n "/^host-boot: /,\$p" /run/host-boot.out | sed -n "2s/, .*//p"
        grep -cE "^  dimm[0-3] +yes " /run/host-boot.out'
    local line
    line=$(grep -n '^intrusion-query' "$scenarios/clean-boot.scenario" | cut -d: -f1)
    expect_eq "$out" "host-boot exit 1
 FAIL /dev/fd/N:$line intrusion intrusion-query >> 3a 7e << 00 | 00 00 (expected reply 00 00 01)
host-boot: 1 scenario(s), 20 checks, 19 passed, 1 failed: NOT all held
BMC state
4" "the replay's verdict, then the BMC's state with the four DIMMs"
}

# A scenario in the machine's /tmp, which the sandbox replaces with its own,
# with its SPD file beside it, replayed from outside: host-boot reaches both
# through their folder. A pending intrusion clear set by the scenario is
# reported by the first 0x7E and carried out by it.
test_a_scenario_in_tmp_with_a_pending_clear() {
    local folder
    folder=$(mktemp -d)
    cp -- "$scenarios/spd/ddr4-rdimm-micron-16gb.spd" "$folder/"
    printf '%s\n' "setting intrusion-clear pending" "begin" \
        "dimm slot=1 spd=ddr4-rdimm-micron-16gb.spd" \
        "intrusion-query => reply 01 00" "intrusion-query => reply 00 00" >"$folder/tmp.scenario"
    out=$("$repo_dir/tools/host-boot" "$folder/tmp.scenario" 2>&1)
    expect_eq "$?:$(grep -E '^  (set|PASS|FAIL) |^host-boot: ' <<<"$out" | sed -E 's/ +/ /g; s|/dev/fd/[0-9]+/||')" \
        "0: set tmp.scenario:1: xyz.openbmc_project.Chassis.Intrusion ClearRequest = true
 PASS tmp.scenario:2 begin begin >> 3a 76 00 << 00
 PASS tmp.scenario:3 dimm dimm slot=1 spd=ddr4-rdimm-micron-16gb.spd >> 3a 77 00 01 00 23 11 0c 01 85 29 00 08 00 60 00 ... (197 bytes) << 00
 PASS tmp.scenario:4 intrusion intrusion-query >> 3a 7e << 00 | 01 00
 PASS tmp.scenario:5 intrusion intrusion-query >> 3a 7e << 00 | 00 00
host-boot: 1 scenario(s), 4 checks, 4 passed, 0 failed: all held" \
        "the scenario and its SPD file found; the clear reported once"
    rm -rf -- "$folder"
}

# ipmitool against a loopback port where no BMC answers, with one try of
# one second: host-boot stops at the first request and says what to check.
test_no_session_stops_at_the_first_request() {
    local port stderr
    port=$(python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])')
    out=$("$repo_dir/tools/host-boot" "$scenarios/clean-boot.scenario" -I lanplus \
        -H 127.0.0.1 -p "$port" -U admin -P secret -N 1 -R 1 2>"$work/stderr")
    expect_eq "$?" 3 "the exit status of no session"
    expect_eq "$(grep -E '^  (PASS|FAIL|STOP) ' <<<"$out" | sed -E 's/ +/ /g')" \
        " STOP clean-boot.scenario:10 begin begin >> 3a 76 00 << no session: Error: Unable to establish IPMI v2 / RMCP+ session" \
        "one request tried"
    stderr=$(cat "$work/stderr")
    expect_eq "$stderr" "host-boot: no IPMI session with 127.0.0.1, so nothing more was sent. Check:
  the BMC's address: -H 127.0.0.1 (and -p PORT if not 623)
  the user and password: -U admin, -P given (or -E, -f FILE)
  the cipher suite the BMC allows: -C 17 (ipmitool's default); older BMCs take -C 3" "the hint"
}

# Replays a scenario; then what the BMC made of it: every answer, every
# object of the stand-in services (inventory, settings, chassis state) with
# its properties and values, the event log and the power-offs.
readonly published='boot "$2"
    cat /run/host-boot.out
    for manager in / /xyz/openbmc_project/inventory; do
        busctl --system --json=pretty call xyz.openbmc_project.Inventory.Manager "$manager" \
            org.freedesktop.DBus.ObjectManager GetManagedObjects
    done
    events; start_units'

# On the armhf build (SANDBOX_ARMHF_BUILD, see sandbox/run), each shipped
# scenario leaves exactly what it leaves with the native build.
test_armhf_publishes_what_native_does() {
    in_sandbox 'for name in xyz.openbmc_project.Ipmi.Host xyz.openbmc_project.KelvoBmcWifi.Manager; do
            pid=$(busctl --system status "$name" | sed -n "s/^PID=//p")
            echo "$name: $(readlink "/proc/$pid/exe")"
        done'
    local qemu
    qemu=$(realpath -e -- "$(command -v qemu-arm-static)")
    expect_eq "$out" "xyz.openbmc_project.Ipmi.Host: $qemu
xyz.openbmc_project.KelvoBmcWifi.Manager: $qemu" "the daemons run under qemu"

    local scenario name armhf
    for scenario in "$scenarios"/*.scenario; do
        name=$(basename -- "$scenario")
        in_sandbox "$published" "$scenario"
        armhf=$out
        SANDBOX_ARMHF_BUILD='' in_sandbox "$published" "$scenario"
        [[ $(grep -c '"type" : "a{oa{sa{sv}}}"' <<<"$out") -eq 2 ]] ||
            fail "$name: the objects were not read back: $out"
        [[ $armhf == "$out" ]] ||
            fail "$name: armhf (>) against native (<): $(diff <(echo "$out") <(echo "$armhf"))"
    done
}

tests=(test_clean_boot test_memory_errors test_tpm_missing_forces_the_host_off
    test_intrusion_powers_the_host_off test_hostile_host_changes_nothing
    test_changed_expectation_fails test_requests_go_in_boot_order)
if [[ -n ${SANDBOX_ARMHF_BUILD:-} ]]; then
    # The tool's own checks and messages run no armhf code: only the
    # replays and the comparison with the native build.
    tests+=(test_armhf_publishes_what_native_does)
else
    tests+=(test_malformed_scenarios_send_nothing test_unreadable_scenarios
        test_a_scenario_in_tmp_with_a_pending_clear
        test_state_after_a_failed_check test_no_session_stops_at_the_first_request)
fi
run_tests "${tests[@]}"

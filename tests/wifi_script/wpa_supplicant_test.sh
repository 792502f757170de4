#!/usr/bin/env bash
# The reference Wi-Fi script against the real wpa_supplicant: inside a
# sandbox whose /usr/bin/bmc_wifi_manager.sh is that script, the supplicant
# runs as the unit that the layer enables starts it, with the configuration
# that the layer ships, but with its wired driver on one end of a veth pair
# in a network namespace of its own (these machines have no radio). The
# Wi-Fi manager and the layer's boot step run with the read-only file system
# and the privileges that their unit files give them; the manager is driven
# through busctl, the script alone through its command lines, and a stand-in
# of phosphor-networkd answers connect -i.
#   wpa_supplicant_test.sh BUILD-DIR
# shellcheck source=SCRIPTDIR/../../sandbox/tests/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../../sandbox/tests/lib.sh"

readonly layer_files=$repo_dir/meta-kelvo/recipes-phosphor/network/kelvo-bmc-wifi-script/files
readonly script=$layer_files/bmc_wifi_manager.sh

if [[ ${2-} != --inside ]]; then
    "$sandbox_run" --build "$build_dir" --wifi-script "$script" --no-wifi -- \
        bash "${BASH_SOURCE[0]}" "$build_dir" --inside
    exit
fi

readonly interface=wifi0
# The supplicant's unit as the image builds it from wpa_supplicant's source,
# which Debian's package installs too; and where it reads the configuration.
readonly supplicant_unit=/lib/systemd/system/wpa_supplicant-nl80211@.service
readonly supplicant_config=/etc/wpa_supplicant/wpa_supplicant-nl80211-$interface.conf
readonly boot_unit=$layer_files/bmc-wifi-autoconnect@.service
readonly service=xyz.openbmc_project.KelvoBmcWifi.Manager
readonly object=/xyz/openbmc_project/kelvobmcwifimanager
readonly wifi_interface=xyz.openbmc_project.Network.WifiManager
readonly network_object=/xyz/openbmc_project/network/$interface
supplicant_pid='' manager_pid='' networkd_pid=''

wpa() { wpa_cli -i "$interface" "$@"; }

# A setting of a unit file, with the unit's instance for %i and %I.
unit_setting() { # file name
    sed -n "s/^$2=//p" "$1" | sed "s/%[iI]/$interface/g"
}

# Starts the supplicant as its unit does, with the layer's drop-in, on the
# configuration as it is now; the wired driver stands in for nl80211.
start_supplicant() {
    local -a command
    read -ra command <<<"$(unit_setting "$supplicant_unit" ExecStart)"
    [[ ${command[*]} == *" -Dnl80211 "* ]] ||
        fail "the supplicant's unit starts it otherwise than the test knows: ${command[*]}"
    command=("${command[@]/#-Dnl80211/-Dwired}")
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare --net -- bash -c '
        ip link add "$1" type veth peer name peer0 &&
            ip link set "$1" up && ip link set peer0 up &&
            umask "$2" && shift 2 && exec "$@"' \
        supplicant "$interface" "$(unit_setting "$layer_files/wpa_supplicant-umask.conf" UMask)" \
        "${command[@]}" >"$work/supplicant.log" 2>&1 &
    supplicant_pid=$!
    wait_until supplicant_answers ||
        fail "wpa_supplicant does not answer: $(cat "$work/supplicant.log")"
}

# Runs a command in the supplicant's network namespace, where the interface is.
in_supplicant_net() { nsenter --net="/proc/$supplicant_pid/ns/net" -- "$@"; }

supplicant_answers() { [[ $(wpa ping 2>/dev/null) == PONG ]]; }

stop_supplicant() {
    [[ -n $supplicant_pid ]] || return 0
    kill -TERM "$supplicant_pid"
    wait "$supplicant_pid"
    supplicant_pid=''
}

# The daemon runs from where its unit starts it: the unit's private /tmp
# would hide a build directory under /tmp. /usr/bin is the sandbox's own.
start_manager() {
    install -m 0755 -- "$build_dir/wifi-manager/kelvo_bmc_wifi_manager" /usr/bin/
    "$repo_dir/tests/wifi_script/run_as_unit.sh" \
        "$repo_dir/wifi-manager/kelvo-bmc-wifi-manager.service" \
        /usr/bin/kelvo_bmc_wifi_manager >"$work/manager.log" 2>&1 &
    manager_pid=$!
    wait_until manager_serves ||
        fail "the Wi-Fi manager does not start under its unit's restrictions: $(cat "$work/manager.log")"
}

manager_serves() { manager_property AutoConnect >/dev/null 2>&1; }

stop_manager() {
    [[ -n $manager_pid ]] || return 0
    kill -TERM "$manager_pid"
    wait "$manager_pid"
    manager_pid=''
}

# Becomes the layer's boot step, as its unit runs it (the same process all
# along); its output goes to $work/boot.out and $work/boot.err.
exec_boot_step() {
    local -a command
    read -ra command <<<"$(unit_setting "$boot_unit" ExecStart)"
    exec "$repo_dir/tests/wifi_script/run_as_unit.sh" "$boot_unit" "${command[@]}" \
        >"$work/boot.out" 2>"$work/boot.err"
}

start_networkd() { # [--refuse]
    "$build_dir/tests/wifi_script/networkd-standin" "$network_object" "$@" \
        >"$work/networkd.log" 2>&1 &
    networkd_pid=$!
    wait_until networkd_serves || fail "the networkd stand-in does not start: $(cat "$work/networkd.log")"
}

networkd_serves() {
    busctl --system get-property xyz.openbmc_project.Network "$network_object" \
        xyz.openbmc_project.Network.EthernetInterface DHCP4 >/dev/null 2>&1
}

stop_networkd() {
    [[ -n $networkd_pid ]] || return 0
    kill -TERM "$networkd_pid"
    wait "$networkd_pid"
    networkd_pid=''
}
trap 'stop_networkd; stop_manager; stop_supplicant; rm -rf -- "$work"' EXIT

# The stand-in of phosphor-networkd may own its name.
cp -- "$repo_dir/tests/wifi_script/networkd-standin.conf" /run/sandbox/dbus.d/
busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus ReloadConfig ||
    fail "the bus does not reload its policy"

# The first start on a fresh image: the configuration that the layer ships.
install -D -m 0600 -- "$layer_files/wpa_supplicant.conf" "$supplicant_config"
# The script runs with the interface set.
mkdir -p /etc/default
printf 'WIFI_INTERFACE=%s\nSCAN_WAIT_SECONDS=0\n' "$interface" >/etc/default/bmc-wifi

manager_call() { busctl --system call "$service" "$object" "$wifi_interface" "$@"; }
manager_property() { busctl --system get-property "$service" "$object" "$wifi_interface" "$1"; }

# Ids of the supplicant's networks, one per line.
network_ids() { wpa list_networks | awk -F '\t' 'NR > 1 { print $1 }'; }
network_flags() { wpa list_networks | awk -F '\t' -v id="$1" 'NR > 1 && $1 == id { print $4 }'; }
wpa_state() { wpa status | sed -n 's/^wpa_state=//p'; }

hex_of() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

# The one network the script added, with SSID (in the supplicant's form) and
# key management as given; its id goes to $network.
expect_one_network() { # ssid-value key_mgmt what
    local ids
    ids=$(network_ids)
    expect_eq "$(wc -l <<<"$ids")" 1 "$3: networks in the supplicant"
    network=$(head -n 1 <<<"$ids")
    expect_eq "$(wpa get_network "$network" ssid)" "$1" "$3: ssid"
    expect_eq "$(wpa get_network "$network" key_mgmt)" "$2" "$3: key_mgmt"
    expect_eq "$(wpa get_network "$network" id_str)" '"bmc_wifi_manager"' "$3: id_str"
}

state_is() { [[ $(wpa_state) == "$1" ]]; }
flags_are() { [[ $(network_flags "$1") == "$2" ]]; }

test_connect_open_network_through_the_manager() {
    manager_call Connect ssb "Kelvo Lab" "" false >/dev/null || fail "Connect failed"
    # Connect returns before the script has run.
    wait_until state_is COMPLETED || fail "no connection: state $(wpa_state)"
    expect_one_network '"Kelvo Lab"' NONE "open network"
    expect_eq "$(network_flags "$network")" "[CURRENT]" "the network is selected"
    expect_eq "$(manager_property Status)" "b true" "Status while connected"
    expect_eq "$(manager_property SSID)" 's "Kelvo Lab"' "SSID while connected"
    # Saved disabled: the supplicant does not join it by itself when it starts.
    grep -qxF $'\tdisabled=1' "$supplicant_config" ||
        fail "the network is saved enabled: $(cat "$supplicant_config")"
}

test_connect_with_key_through_the_manager() {
    manager_call Connect ssb "Office 5G" "S3cret key!" false >/dev/null || fail "Connect failed"
    wait_until state_is ASSOCIATED || fail "not associated: state $(wpa_state)"
    # The open network of before is replaced, not kept beside it.
    expect_one_network '"Office 5G"' WPA-PSK "network with a key"
    expect_eq "$(wpa get_network "$network" psk)" "*" "a passphrase is set"
    grep -qxF $'\tpsk="S3cret key!"' "$supplicant_config" ||
        fail "the saved configuration lacks the passphrase: $(cat "$supplicant_config")"
    expect_eq "$(stat -c %a "$supplicant_config")" 600 "mode of the saved configuration"
    # The wired driver has no peer for the 4-way handshake: the supplicant
    # stays ASSOCIATED, which is no connection yet.
    expect_eq "$(manager_property Status)" "b false" "Status without the handshake"
    expect_eq "$(manager_property SSID)" 's "None"' "SSID without the handshake"
}

test_disconnect_through_the_manager() {
    manager_call Connect ssb "Kelvo Lab" "" false >/dev/null
    wait_until state_is COMPLETED || fail "no connection before Disconnect"
    network=$(network_ids)
    manager_call Disconnect >/dev/null || fail "Disconnect failed"
    wait_until flags_are "$network" "[DISABLED]" ||
        fail "Disconnect leaves the network enabled: $(network_flags "$network")"
    wait_until state_is INACTIVE || fail "still connected: $(wpa_state)"
    expect_eq "$(manager_property Status)" "b false" "Status after Disconnect"
}

# Connect and Disconnect do not wait for the script, so its runs overlap.
test_overlapping_connects_leave_one_network() {
    local index
    local -a pids=()
    for index in {1..8}; do
        "$script" connect -s "Net $index" 2>/dev/null &
        pids+=($!)
    done
    wait "${pids[@]}"
    expect_eq "$(network_ids | wc -l)" 1 "networks after eight overlapping connects"
    [[ $(wpa get_network "$(network_ids | head -n 1)" ssid) =~ ^\"Net\ [1-8]\"$ ]] ||
        fail "the network left is none of them"
}

test_networks_of_others_are_left_alone() {
    local admin mine
    admin=$(wpa add_network)
    wpa set_network "$admin" ssid '"Admin Net"' >/dev/null
    wpa set_network "$admin" key_mgmt NONE >/dev/null
    "$script" connect -s Mine
    expect_eq "$?" 0 "connect beside another network"
    mine=$(network_ids | grep -vx "$admin")
    # Selecting a network disables the others; their owner enables theirs.
    wpa enable_network "$admin" >/dev/null
    "$script" disconnect
    expect_eq "$?" 0 "disconnect beside another network"
    expect_eq "$(wpa get_network "$admin" ssid)" '"Admin Net"' "the other network is kept"
    [[ $(network_flags "$admin") != *DISABLED* ]] ||
        fail "disconnect disables the other network: $(network_flags "$admin")"
    expect_eq "$(network_flags "$mine")" "[DISABLED]" "the script's network after disconnect"
    expect_eq "$(network_ids | wc -l)" 2 "networks: the other and the script's"
    wpa remove_network "$admin" >/dev/null
}

# A reboot: the supplicant and the manager stop and start again from what
# they saved, and the boot step runs, which may start before the supplicant
# answers. The script's network joins again only when AutoConnect is true
# and the manager says so.
test_reboot_honours_autoconnect() {
    local cases=(
        # AutoConnect|manager up after the reboot|boot step exit code|flags
        'true|yes|0|[CURRENT]'
        'false|yes|0|[DISABLED]'
        'true|no|1|[DISABLED]'
    )
    local row autoconnect manager_up want_code want_flags network what boot_pid boot_code
    for row in "${cases[@]}"; do
        IFS='|' read -r autoconnect manager_up want_code want_flags <<<"$row"
        what="AutoConnect $autoconnect, manager up: $manager_up"
        "$script" connect -s "Kelvo Lab" || fail "$what: connect failed"
        wait_until state_is COMPLETED || fail "$what: no connection before the reboot"
        busctl --system set-property "$service" "$object" "$wifi_interface" \
            AutoConnect b "$autoconnect" || fail "$what: AutoConnect not set"

        stop_manager
        stop_supplicant
        [[ $manager_up == yes ]] && start_manager
        exec_boot_step &
        boot_pid=$!
        if [[ $manager_up == yes ]]; then
            wait_until pgrep -x -P "$boot_pid" sleep >/dev/null ||
                fail "$what: the boot step does not wait for the supplicant"
        fi
        start_supplicant
        wait "$boot_pid"
        boot_code=$?
        expect_eq "$boot_code" "$want_code" "$what: boot step exit code ($(cat "$work/boot.err"))"
        network=$(network_ids)
        expect_eq "$(wc -l <<<"$network")" 1 "$what: networks after the reboot"
        if [[ $want_flags == "[CURRENT]" ]]; then
            wait_until state_is COMPLETED || fail "$what: no connection: state $(wpa_state)"
        fi
        expect_eq "$(network_flags "$network")" "$want_flags" "$what: flags of the saved network"
        [[ $manager_up == yes ]] || start_manager
    done
}

# connect -i has phosphor-networkd turn DHCP on, then prints the address
# that comes; a refusal fails at once with networkd's message.
test_get_address_through_networkd() {
    local pid code
    start_networkd
    in_supplicant_net "$script" connect -i >"$work/out" 2>"$work/err" &
    pid=$!
    wait_until grep -q DHCP4 "$work/networkd.log" || fail "networkd is not asked"
    in_supplicant_net ip address add 192.0.2.10/24 dev "$interface"
    wait "$pid"
    code=$?
    expect_eq "$code|$(cat "$work/out")" "0|192.0.2.10" "connect -i: exit code and address ($(cat "$work/err"))"
    expect_eq "$(cat "$work/networkd.log")" "$network_object DHCP4 true" "what networkd is asked"
    in_supplicant_net ip address flush dev "$interface"
    stop_networkd

    start_networkd --refuse
    in_supplicant_net "$script" connect -i >"$work/out" 2>"$work/err"
    code=$?
    expect_eq "$code|$(cat "$work/out")" "1|" "connect -i refused: exit code and output"
    grep -q 'xyz.openbmc_project.Network.*DHCP is not allowed on this interface' "$work/err" ||
        fail "connect -i refused: $(cat "$work/err")"
    expect_eq "$(cat "$work/networkd.log")" "$network_object DHCP4 true" "what networkd is asked when it refuses"
    stop_networkd
}

test_scan_through_the_manager() {
    # The wired driver sees no access points: an empty list, not a failure.
    expect_eq "$(manager_call Scan)" "as 0" "Scan without a radio"
}

test_hostile_bytes_reach_the_supplicant_unchanged() {
    local ssid=$'q"\'$(touch /tmp/x) `x` \\n\x01\xc3\xa9;|*'
    local key=$'k"ey $(touch /tmp/x);\'x\\ `y` %s'
    "$script" connect -s "$ssid" -k "$key"
    expect_eq "$?" 0 "connect with a key"
    expect_one_network "$(hex_of "$ssid")" WPA-PSK "hostile SSID and key"
    grep -qxF $'\tpsk="'"$key"'"' "$supplicant_config" ||
        fail "the saved key differs: $(grep psk= "$supplicant_config")"

    ssid=$'"$(touch /tmp/x)" \'\\ \t*'
    "$script" connect -s "$ssid"
    expect_eq "$?" 0 "connect to an open network"
    expect_one_network "$(hex_of "$ssid")" NONE "hostile open SSID"
    wait_until state_is COMPLETED || fail "no connection: state $(wpa_state)"
    expect_eq "$("$script" status)" "$ssid" "status prints the SSID's bytes"
    expect_eq "$(manager_property Status)" "b true" "Status with a hostile SSID"
    [[ ! -e /tmp/x ]] || fail "an SSID or key was run as a command"
}

test_refusals_add_nothing() {
    local before cases=(
        # arguments after "connect"|what
        '-s "" -k "long enough"|empty SSID'
        '-s 123456789012345678901234567890123|SSID of 33 bytes'
        '-s Net -k 1234567|key of 7 characters'
        '-s Net -k 1234567890123456789012345678901234567890123456789012345678901234x|key of 65 characters'
        $'-s Net -k "line\nbreak key"|key with a line break'
        $'-s Net -k "tab\tin key"|key with a tab'
    )
    local row arguments what
    before=$(network_ids)
    for row in "${cases[@]}"; do
        IFS='|' read -r -d '' arguments what <<<"${row%$'\n'}"
        what=${what%$'\n'}
        local -a argv
        eval "argv=($arguments)"
        "$script" connect "${argv[@]}" >"$work/out" 2>"$work/err"
        expect_eq "$?" 1 "$what: exit code"
        [[ -s $work/err ]] || fail "$what: no message"
        expect_eq "$(network_ids)" "$before" "$what: networks"
    done
}

test_failures_without_supplicant() {
    "$script" connect -i >"$work/out" 2>"$work/err"
    expect_eq "$?" 1 "connect -i without phosphor-networkd"
    grep -q 'xyz.openbmc_project.Network' "$work/err" || fail "connect -i: $(cat "$work/err")"

    stop_supplicant
    local command
    for command in status disconnect 'connect -s Net' scan; do
        # shellcheck disable=SC2086 # the command's words
        "$script" $command >"$work/out" 2>"$work/err"
        expect_eq "$?" 1 "$command without a supplicant: exit code"
        grep -q 'wpa_supplicant does not answer' "$work/err" || fail "$command: $(cat "$work/err")"
    done
    expect_eq "$("$script" status 2>/dev/null)" None "status without a supplicant"
    expect_eq "$(manager_property Status)" "b false" "Status without a supplicant"
    expect_eq "$(manager_property SSID)" 's "None"' "SSID without a supplicant"
    expect_eq "$(manager_call Scan)" "as 0" "Scan without a supplicant"
}

start_supplicant
start_manager
run_tests test_connect_open_network_through_the_manager test_connect_with_key_through_the_manager \
    test_disconnect_through_the_manager test_overlapping_connects_leave_one_network \
    test_scan_through_the_manager \
    test_hostile_bytes_reach_the_supplicant_unchanged test_networks_of_others_are_left_alone \
    test_refusals_add_nothing test_reboot_honours_autoconnect test_get_address_through_networkd \
    test_failures_without_supplicant

#!/usr/bin/env bash
# The BMC's Wi-Fi script, run by the Kelvo Wi-Fi manager: joins networks
# through wpa_supplicant's control interface (wpa_cli) and gets an address
# through phosphor-networkd. Command lines and what each prints on stdout:
#   scan                              one SSID in range per line
#   status                            the connected SSID, or "None"
#   connect [-s SSID] [-k KEY] [-i]   join SSID with KEY (none: an open
#                                     network), and/or get an address (-i),
#                                     printed when one is obtained
#   disconnect                        leave the network joined by connect
#   autoconnect                       at boot: join the network saved by
#                                     connect again when the Wi-Fi manager's
#                                     AutoConnect is true, keep it disabled
#                                     otherwise; prints what it did
# Every failure prints a message on stderr and exits non-zero; status then
# prints "None" and scan prints nothing.
#
# Configuration: /etc/default/bmc-wifi (BMC_WIFI_CONFIG names another file),
# lines of NAME=VALUE, all optional:
#   WIFI_INTERFACE     wireless interface (default wlan0)
#   WPA_CTRL_DIR       wpa_supplicant's ctrl_interface directory
#                      (default /run/wpa_supplicant)
#   SCAN_WAIT_SECONDS  how long scan lets the radio scan before reading the
#                      results (default 5)
#
# Networks added by connect carry the id_str below, so connect replaces them
# and disconnect finds them, leaving networks configured by other means alone.
# connect saves them disabled, so that the supplicant does not join them by
# itself when it starts: after a reboot only autoconnect enables them, and
# only when the Wi-Fi manager's AutoConnect says so.
set -euo pipefail
export LC_ALL=C # byte lengths and byte-exact matching of SSIDs and keys

readonly config_file=${BMC_WIFI_CONFIG:-/etc/default/bmc-wifi}
# wpa_cli binds its reply socket here when it exists: the Wi-Fi manager's
# unit provides it as its runtime directory, writable under its read-only
# file system and shared with the supplicant, unlike its private /tmp
# (wpa_cli's own choice otherwise).
readonly client_dir=/run/kelvo-bmc-wifi-manager
readonly own_id_str='"bmc_wifi_manager"'
readonly address_wait_seconds=15
# How long autoconnect, started at boot right after the supplicant, waits for
# the supplicant's control interface.
readonly supplicant_wait_seconds=30
readonly manager_service=xyz.openbmc_project.KelvoBmcWifi.Manager
readonly manager_object=/xyz/openbmc_project/kelvobmcwifimanager
readonly manager_interface=xyz.openbmc_project.Network.WifiManager

interface=wlan0
ctrl_dir=/run/wpa_supplicant
scan_wait_seconds=5
half_made_network=''

fail() {
    printf 'bmc_wifi_manager.sh: %s\n' "$*" >&2
    exit 1
}

usage_error() {
    printf 'bmc_wifi_manager.sh: %s\n' "$*" >&2
    exit 2
}

read_config() {
    [[ -e $config_file ]] || return 0
    local line name value
    while IFS= read -r line || [[ -n $line ]]; do
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        [[ $line =~ ^([A-Z_]+)=(.*)$ ]] || fail "$config_file: not NAME=VALUE: $line"
        name=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
        [[ $value =~ ^\"(.*)\"$ || $value =~ ^\'(.*)\'$ ]] && value=${BASH_REMATCH[1]}
        case $name in
        WIFI_INTERFACE) interface=$value ;;
        WPA_CTRL_DIR) ctrl_dir=$value ;;
        SCAN_WAIT_SECONDS) scan_wait_seconds=$value ;;
        *) fail "$config_file: unknown setting $name" ;;
        esac
    done <"$config_file"
    [[ $interface =~ ^[A-Za-z0-9_.-]{1,15}$ ]] ||
        fail "$config_file: WIFI_INTERFACE '$interface' is not an interface name"
    [[ $ctrl_dir == /* ]] || fail "$config_file: WPA_CTRL_DIR must be an absolute path"
    [[ $scan_wait_seconds =~ ^[0-9]+$ ]] ||
        fail "$config_file: SCAN_WAIT_SECONDS must be a whole number of seconds"
}

# Runs one wpa_cli command on the interface; its reply goes to stdout.
# Each argument stays one word of the control command: wpa_cli joins its
# arguments with blanks, and "--" keeps values from being read as options.
wpa() {
    local -a client=()
    [[ -d $client_dir ]] && client=(-s "$client_dir")
    wpa_cli -p "$ctrl_dir" "${client[@]}" -i "$interface" -- "$@"
}

# Runs a wpa_cli command whose reply must be OK.
wpa_ok() {
    local reply
    reply=$(wpa "$@" 2>&1) || true
    [[ $reply == OK ]] || fail "wpa_supplicant refused '$1' on $interface: ${reply:-no reply}"
}

require_supplicant() {
    local reply
    reply=$(wpa ping 2>&1) || true
    [[ $reply == PONG ]] ||
        fail "wpa_supplicant does not answer for $interface in $ctrl_dir: ${reply:-no reply}"
}

# Prints the bytes of a string as two-digit hexadecimal numbers.
hex_of() {
    local text=$1 out='' byte index
    for ((index = 0; index < ${#text}; index++)); do
        printf -v byte '%02x' "'${text:index:1}"
        out+=$byte
    done
    printf '%s' "$out"
}

# Prints the bytes that a string of two-digit hexadecimal numbers stands for.
print_hex_bytes() {
    local hex=$1 escaped=''
    while [[ -n $hex ]]; do
        escaped+="\\x${hex:0:2}"
        hex=${hex:2}
    done
    printf '%b' "$escaped"
}

# Turns the escapes of wpa_supplicant's SSID text (\\ \" \e \n \r \t \xNN,
# every other byte as it is) into the form printf %b decodes. Fails for an
# SSID holding a line break or a zero byte, which no output line can carry,
# and for text that is not in that form.
unescape_ssid_text() {
    local text=$1 out='' character escape
    while [[ -n $text ]]; do
        character=${text:0:1}
        text=${text:1}
        if [[ $character != "\\" ]]; then
            out+=$character
            continue
        fi
        escape=${text:0:1}
        text=${text:1}
        case $escape in
        "\\") out+="\\\\" ;;
        '"') out+='\x22' ;;
        e | t) out+="\\$escape" ;;
        x)
            [[ ${text:0:2} =~ ^[0-9a-fA-F]{2}$ && ${text:0:2} != 0[0aAdD] ]] || return 1
            out+="\\x${text:0:2}"
            text=${text:2}
            ;;
        *) return 1 ;;
        esac
    done
    printf '%s' "$out"
}

# Prints the network ids whose id_str is ours, one per line.
own_networks() {
    local listing id
    listing=$(wpa list_networks) || fail "cannot list the networks of $interface"
    while IFS=$'\t' read -r id _; do
        [[ $id =~ ^[0-9]+$ ]] || continue
        if [[ $(wpa get_network "$id" id_str) == "$own_id_str" ]]; then
            printf '%s\n' "$id"
        fi
    done <<<"$listing"
}

# Writes the supplicant's networks, as they are now, to its configuration
# when that allows updates (update_config=1); a refusal changes nothing else.
save_config() {
    [[ $(wpa save_config 2>&1) == OK ]] ||
        printf 'bmc_wifi_manager.sh: note: wpa_supplicant did not save its configuration\n' >&2
}

scan() {
    [[ $# -eq 0 ]] || usage_error "scan takes no arguments"
    require_supplicant
    local reply
    reply=$(wpa scan 2>&1) || true
    # FAIL-BUSY: a scan is running already; its results will do.
    [[ $reply == OK || $reply == FAIL-BUSY ]] || fail "wpa_supplicant cannot scan on $interface: $reply"
    sleep "$scan_wait_seconds"
    local results
    results=$(wpa scan_results) || fail "cannot read the scan results of $interface"
    print_ssids <<<"$results"
}

# Reads `wpa_cli scan_results` output (a header, then bssid, frequency,
# signal level, flags and SSID text per line, tab-separated) and prints each
# SSID once, in the supplicant's order (best signal first), as its bytes.
# Hidden networks (no SSID, or zero bytes) and SSIDs holding a line break,
# which cannot be told apart from two lines, are left out.
print_ssids() {
    local bssid text decoded
    local -A seen=()
    while IFS=$'\t' read -r bssid _ _ _ text; do
        [[ $bssid =~ ^[0-9a-fA-F:]{17}$ && -n $text ]] || continue
        decoded=$(unescape_ssid_text "$text") || continue
        [[ -v seen[$decoded] ]] && continue
        seen[$decoded]=1
        printf '%b\n' "$decoded"
    done
}

status() {
    [[ $# -eq 0 ]] || usage_error "status takes no arguments"
    require_supplicant
    local reply line state='' id=''
    reply=$(wpa status) || fail "cannot read the status of $interface"
    while IFS= read -r line; do
        case $line in
        wpa_state=*) state=${line#wpa_state=} ;;
        id=*) id=${line#id=} ;;
        esac
    done <<<"$reply"
    if [[ $state != COMPLETED ]]; then
        printf 'None\n'
        return
    fi
    [[ $id =~ ^[0-9]+$ ]] || fail "status of $interface names no network"
    local ssid
    ssid=$(wpa get_network "$id" ssid) || fail "cannot read the SSID of network $id"
    # The supplicant answers a printable SSID in quotes, any other in hex.
    if [[ $ssid =~ ^\"(.*)\"$ ]]; then
        printf '%s\n' "${BASH_REMATCH[1]}"
    elif [[ $ssid =~ ^([0-9a-f][0-9a-f])+$ ]]; then
        print_hex_bytes "$ssid"
        printf '\n'
    else
        fail "network $id has an SSID the script cannot read: $ssid"
    fi
}

# Prints the wpa_supplicant value of KEY: a passphrase of 8 to 63 bytes
# without control characters, quoted, or a raw key of 64 hexadecimal digits.
psk_value() {
    local key=$1
    if [[ $key =~ ^[0-9a-fA-F]{64}$ ]]; then
        printf '%s' "$key"
    elif ((${#key} >= 8 && ${#key} <= 63)) && [[ $key != *[[:cntrl:]]* ]]; then
        printf '"%s"' "$key"
    else
        return 1
    fi
}

join_network() {
    local ssid=$1 key=$2 have_key=$3 psk='' id
    ((${#ssid} >= 1 && ${#ssid} <= 32)) || fail "an SSID has 1 to 32 bytes, not ${#ssid}"
    if [[ $have_key == true ]]; then
        psk=$(psk_value "$key") ||
            fail "a key is a passphrase of 8 to 63 characters without control characters, or 64 hexadecimal digits"
    fi
    require_supplicant

    local earlier
    earlier=$(own_networks) || exit 1
    for id in $earlier; do
        wpa_ok remove_network "$id"
    done
    id=$(wpa add_network) || true
    [[ $id =~ ^[0-9]+$ ]] || fail "wpa_supplicant cannot add a network on $interface: $id"
    # A network left half made would linger in the supplicant.
    half_made_network=$id
    trap 'remove_half_made_network $?' EXIT
    wpa_ok set_network "$id" ssid "$(hex_of "$ssid")"
    if [[ $have_key == true ]]; then
        wpa_ok set_network "$id" key_mgmt WPA-PSK
        wpa_ok set_network "$id" psk "$psk"
    else
        wpa_ok set_network "$id" key_mgmt NONE
    fi
    wpa_ok set_network "$id" id_str "$own_id_str"
    # Saved before select_network enables it: disabled, as every added
    # network starts, so that only autoconnect joins it after a reboot.
    save_config
    wpa_ok select_network "$id"
    trap - EXIT
}

remove_half_made_network() {
    [[ $1 -eq 0 ]] || wpa remove_network "$half_made_network" >/dev/null 2>&1 || true
}

# phosphor-networkd's object path of an interface: its name as sd-bus
# encodes a path element (each byte other than a letter or digit, and a
# leading digit, as _ and two hexadecimal digits).
network_object_path() {
    local name=$1 out='' index character
    for ((index = 0; index < ${#name}; index++)); do
        character=${name:index:1}
        if [[ $character =~ [A-Za-z] || ($character =~ [0-9] && index -gt 0) ]]; then
            out+=$character
        else
            out+=_$(hex_of "$character")
        fi
    done
    printf '/xyz/openbmc_project/network/%s' "$out"
}

# Gets an address the way the BMC's network stack does: DHCPv4 turned on
# for the interface through phosphor-networkd, which has systemd-networkd
# run DHCP on it; then waits for an IPv4 address and prints it.
get_address() {
    command -v busctl >/dev/null || fail "busctl is missing: cannot reach phosphor-networkd"
    local path error
    path=$(network_object_path "$interface")
    error=$(busctl --system set-property xyz.openbmc_project.Network "$path" \
        xyz.openbmc_project.Network.EthernetInterface DHCP4 b true 2>&1) ||
        fail "phosphor-networkd (xyz.openbmc_project.Network) cannot turn on DHCP for $interface: $error"
    local deadline=$((SECONDS + address_wait_seconds)) address
    while :; do
        address=$(ip -4 -o address show dev "$interface" scope global 2>/dev/null |
            awk '{ sub("/.*", "", $4); print $4; exit }')
        if [[ -n $address ]]; then
            printf '%s\n' "$address"
            return
        fi
        ((SECONDS < deadline)) || fail "no IPv4 address on $interface within ${address_wait_seconds} s"
        sleep 0.5
    done
}

connect() {
    local ssid='' key='' have_ssid=false have_key=false get_ip=false
    while [[ $# -gt 0 ]]; do
        case $1 in
        -s)
            [[ $# -ge 2 ]] || usage_error "connect: -s needs an SSID"
            ssid=$2 have_ssid=true
            shift 2
            ;;
        -k)
            [[ $# -ge 2 ]] || usage_error "connect: -k needs a key"
            key=$2 have_key=true
            shift 2
            ;;
        -i)
            get_ip=true
            shift
            ;;
        *) usage_error "connect: unknown argument '$1'" ;;
        esac
    done
    [[ $have_ssid == true || $get_ip == true ]] ||
        usage_error "usage: connect [-s SSID] [-k KEY] [-i]"
    if [[ $have_ssid == true ]]; then
        join_network "$ssid" "$key" "$have_key"
    fi
    if [[ $get_ip == true ]]; then
        get_address
    fi
}

# Disables them in the running supplicant; the configuration holds them
# disabled already.
disconnect() {
    [[ $# -eq 0 ]] || usage_error "disconnect takes no arguments"
    require_supplicant
    local ids id
    ids=$(own_networks) || exit 1
    for id in $ids; do
        wpa_ok disable_network "$id"
    done
}

# At boot the supplicant may still be opening its control interface.
wait_for_supplicant() {
    local deadline=$((SECONDS + supplicant_wait_seconds))
    until [[ $(wpa ping 2>/dev/null) == PONG ]]; do
        ((SECONDS < deadline)) ||
            fail "wpa_supplicant does not answer for $interface in $ctrl_dir within ${supplicant_wait_seconds} s"
        sleep 0.2
    done
}

# Run once at boot, after the supplicant and the Wi-Fi manager have started:
# enables the saved networks of connect when AutoConnect is true, and
# disables them otherwise, whatever the configuration says. Changes only the
# running supplicant; when AutoConnect cannot be read, nothing changes.
autoconnect() {
    [[ $# -eq 0 ]] || usage_error "autoconnect takes no arguments"
    local reply action
    reply=$(busctl --system get-property "$manager_service" "$manager_object" \
        "$manager_interface" AutoConnect 2>&1) ||
        fail "cannot read AutoConnect of the Wi-Fi manager ($manager_service): $reply"
    case $reply in
    'b true') action=enable_network ;;
    'b false') action=disable_network ;;
    *) fail "AutoConnect of the Wi-Fi manager is not a boolean: $reply" ;;
    esac
    wait_for_supplicant
    local ids id
    ids=$(own_networks) || exit 1
    for id in $ids; do
        wpa_ok "$action" "$id"
    done
    if [[ -z $ids ]]; then
        printf 'no saved network on %s\n' "$interface"
    elif [[ $action == enable_network ]]; then
        printf 'AutoConnect is on: joining the saved network on %s\n' "$interface"
    else
        printf 'AutoConnect is off: the saved network on %s stays disabled\n' "$interface"
    fi
}

# Connect and disconnect run in the background and may overlap, also with
# autoconnect at boot: each holds a lock on this script's own file (which
# needs no writable place) while it changes the supplicant's networks.
hold_lock() {
    local lock_fd
    exec {lock_fd}<"${BASH_SOURCE[0]}" || fail "cannot open ${BASH_SOURCE[0]} to lock it"
    flock -x "$lock_fd" || fail "cannot lock ${BASH_SOURCE[0]}"
}

main() {
    local command=${1-}
    case $command in
    scan | status | connect | disconnect | autoconnect) ;;
    *) usage_error "unknown command '$command' (scan, status, connect, disconnect, autoconnect)" ;;
    esac
    shift
    # Whatever goes wrong, the Wi-Fi manager reads "None": not connected.
    [[ $command == status ]] && trap '[[ $? -eq 0 ]] || printf "None\n"' EXIT
    if [[ $command == connect || $command == disconnect || $command == autoconnect ]]; then
        hold_lock
    fi
    read_config
    "$command" "$@"
}

main "$@"

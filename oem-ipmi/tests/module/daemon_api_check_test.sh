#!/usr/bin/env bash
# The build's check of the IPMI daemon's API: the source is configured
# against a libipmid of its own (pkg-config file and ipmid/api.h) and the
# check is built. Where the header declares the provider's two functions and
# the privilege levels as the project does, it compiles; where it declares
# any of them otherwise, the build fails and says which. Without libipmid
# there is no check to build.
#   daemon_api_check_test.sh SOURCE_DIR
set -uo pipefail
# shellcheck source=SCRIPTDIR/../../../tests/shell/asserts.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/../../../tests/shell/asserts.sh"

readonly source_dir=${1:?usage: daemon_api_check_test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
readonly work
readonly check=oem-ipmi/libdaemon_api_check.a

mkdir -p "$work/pkgconfig" "$work/include/ipmid"
cat >"$work/pkgconfig/libipmid.pc" <<EOF
includedir=$work/include
Name: libipmid
Description: the IPMI daemon's provider API
Version: 1.0
Cflags: -I\${includedir}
EOF

# The daemon's header with the given privilege levels and declarations of
# the two functions; the rest as the daemon declares it.
write_header() { # PRIVILEGES REGISTER CONNECTION
    cat >"$work/include/ipmid/api.h" <<EOF
#pragma once
#include <systemd/sd-bus.h>
#include <cstddef>
enum CommandPrivilege { $1 };
typedef unsigned char ipmi_netfn_t;
typedef unsigned char ipmi_cmd_t;
typedef void* ipmi_request_t;
typedef void* ipmi_response_t;
typedef void* ipmi_context_t;
typedef std::size_t* ipmi_data_len_t;
typedef unsigned char ipmi_ret_t;
typedef enum CommandPrivilege ipmi_cmd_privilege_t;
typedef ipmi_ret_t (*ipmid_callback_t)(ipmi_netfn_t, ipmi_cmd_t,
    ipmi_request_t, ipmi_response_t, ipmi_data_len_t, ipmi_context_t);
$2
$3
EOF
}

configure() { # BUILD-DIR [PKG_CONFIG_PATH]
    PKG_CONFIG_PATH=${2-} meson setup "$1" "$source_dir" \
        -Dtests=disabled -Dwifi_manager=disabled >"$work/setup.log" 2>&1 ||
        { cat "$work/setup.log" >&2; exit 1; }
}

configure "$work/build" "$work/pkgconfig"

readonly privileges='PRIVILEGE_CALLBACK = 0x01, PRIVILEGE_USER, PRIVILEGE_OPERATOR, PRIVILEGE_ADMIN, PRIVILEGE_OEM, SYSTEM_INTERFACE = 0xFF'
readonly register='void ipmi_register_callback(ipmi_netfn_t, ipmi_cmd_t, ipmi_context_t, ipmid_callback_t, ipmi_cmd_privilege_t);'
readonly connection='sd_bus* ipmid_get_sd_bus_connection(void);'
# name|privileges|ipmi_register_callback|ipmid_get_sd_bus_connection|what
# the failed build says (none: it builds)
cases=(
    "as the project declares them|$privileges|$register|$connection|"
    "the privilege as an int|$privileges|${register/ipmi_cmd_privilege_t)/int)}|$connection|declares ipmi_register_callback otherwise"
    "a handler of another type|$privileges|${register/ipmid_callback_t,/void (*)(),}|$connection|declares ipmi_register_callback otherwise"
    "a connection that throws nothing|$privileges|$register|${connection/;/ noexcept;}|declares ipmid_get_sd_bus_connection otherwise"
    "the event loop for the connection|$privileges|$register|sd_event* ipmid_get_sd_bus_connection(void);|declares ipmid_get_sd_bus_connection otherwise"
    "privileges numbered from 0|${privileges/0x01/0x00}|$register|$connection|numbers the privilege levels otherwise"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name enum register_declaration connection_declaration said <<<"$entry"
    write_header "$enum" "$register_declaration" "$connection_declaration"
    output=$(ninja -C "$work/build" "$check" 2>&1)
    status=$?
    if [[ -z $said ]]; then
        expect_eq "$status" 0 "$name: the build"
    elif ((status == 0)); then
        fail "$name: the build passed"
    else
        [[ $output == *"static assertion failed: the IPMI daemon $said"* ]] ||
            fail "$name: the build failed for another reason: $output"
    fi
done

configure "$work/plain"
ninja -C "$work/plain" -t targets all | grep -q "^$check:" &&
    fail "without libipmid the check is built too"
((failures == 0))

#!/usr/bin/env bash
# Inside the sandbox: the built services own their names on the system bus,
# journald keeps what is logged, the platform files are in place, COMMAND
# gets the caller's environment, and the logs are kept on request.
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

readonly standin_service_names=(
    xyz.openbmc_project.Settings xyz.openbmc_project.Inventory.Manager
    xyz.openbmc_project.Logging xyz.openbmc_project.ObjectMapper
    org.freedesktop.systemd1 xyz.openbmc_project.State.Chassis)
readonly wifi_manager_name=xyz.openbmc_project.KelvoBmcWifi.Manager

# Runs COMMAND in a sandbox of the build directory; stdout to $out.
in_sandbox() {
    out=$("$sandbox_run" --build "$build_dir" "$@" 2>"$work/stderr")
    code=$?
    ((code == 0)) || fail "sandbox/run $* ended with $code: $(cat "$work/stderr")"
}

test_bus_lists_the_built_services() {
    local -a expected=() absent=()
    if binary_built platform/services/standin-services; then
        expected+=("${standin_service_names[@]}")
    else
        absent+=("${standin_service_names[@]}")
    fi
    if binary_built platform/ipmid/standin-ipmid; then
        expected+=(xyz.openbmc_project.Ipmi.Host)
    fi
    if binary_built wifi-manager/kelvo_bmc_wifi_manager; then
        expected+=("$wifi_manager_name")
    fi
    ((${#expected[@]} > 0)) || echo "note: no service is built in $build_dir"

    in_sandbox -- busctl --system list --no-pager --no-legend
    local names name
    names=$(awk '{print $1}' <<<"$out")
    for name in org.freedesktop.DBus "${expected[@]}"; do
        grep -qxF "$name" <<<"$names" || fail "busctl list lacks $name: $names"
    done
    for name in "${absent[@]}"; do
        grep -qxF "$name" <<<"$names" && fail "busctl list shows unbuilt $name"
    done

    in_sandbox --no-wifi -- busctl --system list --no-pager --no-legend
    grep -qF "$wifi_manager_name" <<<"$out" && fail "--no-wifi still starts the Wi-Fi manager"
}

test_journal_entries_are_read_back() {
    local tag=sandbox-test-$$
    # shellcheck disable=SC2016 # expanded by COMMAND's shell
    in_sandbox -- bash -c '
        systemd-cat -t "$1" -p warning echo "written inside"
        for attempt in $(seq 200); do
            entries=$(journalctl -t "$1" -o export --no-pager)
            [[ -n $entries ]] && break
            sleep 0.05
        done
        printf "%s\n" "$entries"' command "$tag"
    expect_eq "$(grep -E '^(MESSAGE|PRIORITY|SYSLOG_IDENTIFIER)=' <<<"$out" | sort)" \
        "MESSAGE=written inside
PRIORITY=4
SYSLOG_IDENTIFIER=$tag" "the entry read back with journalctl"
}

test_platform_files_are_in_place() {
    # shellcheck disable=SC2016 # expanded by COMMAND's shell
    local report='
        for file in /etc/os-release /etc/cpld-release /usr/bin/bmc_wifi_manager.sh; do
            if [[ -e $file ]]; then
                echo "$file $(stat -c %A "$file") $(sha256sum <"$file")"
            else
                echo "$file absent"
            fi
        done
        echo "providers: $(cd /usr/lib/ipmid-providers && echo *)"
        echo "status: $(bmc_wifi_manager.sh status)"'
    in_sandbox -- bash -c "$report"
    local fixtures=$repo_dir/sandbox/fixtures/etc
    local -a providers=()
    local provider expected
    for provider in "$build_dir"/oem-ipmi/libzorskoemcmds.so*; do
        [[ -f $provider ]] && providers+=("${provider##*/}")
    done
    expected="/etc/os-release -rw-r--r-- $(sha256sum <"$fixtures/os-release")
/etc/cpld-release -rw-r--r-- $(sha256sum <"$fixtures/cpld-release")
/usr/bin/bmc_wifi_manager.sh -rwxr-xr-x $(sha256sum <"$repo_dir/platform/wifi/bmc_wifi_manager.sh")
providers: ${providers[*]:-*}
status: None"
    expect_eq "$out" "$expected" "files with the default fixtures"

    mkdir -p "$work/etc"
    printf 'VERSION_ID="9.9.9-test"\n' >"$work/etc/os-release"
    in_sandbox --etc "$work/etc" -- bash -c "$report"
    expect_eq "$(head -n 2 <<<"$out")" \
        "/etc/os-release -rw-r--r-- $(sha256sum <"$work/etc/os-release")
/etc/cpld-release absent" "files with --etc lacking cpld-release"
}

test_command_environment_and_logs() {
    mkdir -p "$work/start"
    # shellcheck disable=SC2016 # expanded by COMMAND's shell
    out=$(cd "$work/start" && SANDBOX_TEST_VALUE=$'two words\tand a tab' \
        SANDBOX_LOG_DIR=$work/logs "$sandbox_run" --build "$build_dir" -- \
        bash -c 'printf "%s|%s|%s\n" "$SANDBOX" "$SANDBOX_TEST_VALUE" "$PWD"' 2>"$work/stderr")
    expect_eq "$out" $'1|two words\tand a tab|'"$work/start" "COMMAND's environment"

    local log
    for log in journald dbus-daemon; do
        [[ -f $work/logs/$log.log ]] || fail "$log.log not kept in SANDBOX_LOG_DIR"
    done
    if binary_built wifi-manager/kelvo_bmc_wifi_manager; then
        [[ -f $work/logs/kelvo_bmc_wifi_manager.log ]] || fail "Wi-Fi manager log not kept"
    fi
}

test_inventory_notify_creates_an_object_busctl_introspects() {
    binary_built platform/services/standin-services || return 0
    in_sandbox --no-wifi -- bash -c '
        busctl --system call xyz.openbmc_project.Inventory.Manager \
            /xyz/openbmc_project/inventory xyz.openbmc_project.Inventory.Manager \
            Notify "a{oa{sa{sv}}}" 1 /system/chassis/motherboard/dimm0 \
            1 xyz.openbmc_project.Inventory.Item 2 Present b true PrettyName s "DIMM 0" &&
        busctl --system introspect --no-pager xyz.openbmc_project.Inventory.Manager \
            /xyz/openbmc_project/inventory/system/chassis/motherboard/dimm0'
    grep -qE '^\.Present +property +b +true ' <<<"$out" ||
        fail "introspection lacks Present: $out"
    grep -qE '^\.PrettyName +property +s +"DIMM 0" ' <<<"$out" ||
        fail "introspection lacks PrettyName: $out"
}

run_tests test_bus_lists_the_built_services test_journal_entries_are_read_back \
    test_platform_files_are_in_place test_command_environment_and_logs \
    test_inventory_notify_creates_an_object_busctl_introspects

#!/usr/bin/env bash
# A service that does not come up fails the sandbox (status 125) with a
# message naming it and the tail of its log, and COMMAND does not run; a
# service that is not built is skipped with a warning; an armhf build
# (SANDBOX_ARMHF_BUILD) gives the components, the native one the rest. Uses
# build directories of fake binaries.
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

# Runs sandbox/run on build directory $1; stdout, stderr and status to
# $out, $err and $code.
sandbox_on() {
    local build=$1
    shift
    out=$("$sandbox_run" --build "$build" "$@" 2>"$work/stderr")
    code=$?
    err=$(cat "$work/stderr")
}

expect_in_stderr() { # text what
    grep -qF -- "$1" <<<"$err" || fail "$2: stderr lacks '$1': $err"
}

test_service_exiting_early() {
    fake_build "$work/exits" platform/services/standin-services \
        'echo "cannot parse the seed: boom"; exit 3'
    sandbox_on "$work/exits" -- echo command ran
    expect_eq "$code|$out" "125|" "status and COMMAND output"
    expect_in_stderr "standin-services exited (status 3) before owning its six names" "message"
    expect_in_stderr "cannot parse the seed: boom" "log tail"
}

test_service_never_ready() {
    fake_build "$work/hangs" platform/ipmid/standin-ipmid 'echo "loading providers"; exec sleep infinity'
    sandbox_on "$work/hangs" --no-wifi -- echo command ran
    expect_eq "$code|$out" "125|" "status and COMMAND output"
    expect_in_stderr "standin-ipmid: owning xyz.openbmc_project.Ipmi.Host within 10 s: did not happen" "message"
    expect_in_stderr "loading providers" "log tail"
    expect_in_stderr "warning: $work/hangs/platform/services/standin-services is not built" \
        "warning for the missing stand-in services"
}

test_nothing_built() {
    mkdir -p "$work/empty"
    sandbox_on "$work/empty" -- echo command ran
    expect_eq "$code|$out" "0|command ran" "status and COMMAND output"
    local binary
    for binary in platform/services/standin-services platform/ipmid/standin-ipmid \
        platform/kcsbridge/standin-kcsbridge wifi-manager/kelvo_bmc_wifi_manager; do
        expect_in_stderr "warning: $work/empty/$binary is not built" "warning"
    done
}

test_armhf_build_gives_the_components() {
    mkdir -p "$work/native" "$work/armhf"
    SANDBOX_ARMHF_BUILD=$work/armhf sandbox_on "$work/native" -- printenv SANDBOX_ARMHF_BUILD
    expect_eq "$code|$out" "0|$work/armhf" "status and the variable inside"
    local binary
    for binary in native/platform/services/standin-services native/platform/kcsbridge/standin-kcsbridge \
        armhf/platform/ipmid/standin-ipmid armhf/wifi-manager/kelvo_bmc_wifi_manager; do
        expect_in_stderr "warning: $work/$binary is not built" "warning"
    done

    SANDBOX_ARMHF_BUILD=$work/missing sandbox_on "$work/native" -- echo command ran
    expect_eq "$code|$out" "125|" "status and COMMAND output without the armhf build"
    expect_in_stderr "SANDBOX_ARMHF_BUILD: '$work/missing' is not a directory" "message"
}

run_tests test_service_exiting_early test_service_never_ready test_nothing_built \
    test_armhf_build_gives_the_components

# shellcheck shell=bash
# Assertions of the shell tests, sourced by each: failures are counted in
# $failures, so one test reports every mismatch it finds.

failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}
expect_eq() { # actual expected what
    [[ $1 == "$2" ]] || fail "$3: got $(printf '%q' "$1"), want $(printf '%q' "$2")"
}

# Loops on a condition until it holds or 10 s have passed.
wait_until() {
    local deadline=$((SECONDS + 10))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# Runs each test function named in "$@"; the exit status says whether all
# passed.
run_tests() {
    local test before
    for test in "$@"; do
        before=$failures
        "$test"
        if ((failures == before)); then echo "ok: $test"; else echo "FAILED: $test"; fi
    done
    ((failures == 0))
}

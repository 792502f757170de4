# shellcheck shell=bash
# shellcheck disable=SC2034 # the variables are used by the tests
# Helpers of the sandbox tests, sourced by each; the test's first argument
# is the meson build directory.
set -uo pipefail

repo_dir=$(realpath -e -- "$(dirname -- "${BASH_SOURCE[0]}")/../..")
readonly repo_dir
readonly sandbox_run=$repo_dir/sandbox/run
build_dir=$(realpath -e -- "${1:?usage: $0 BUILD-DIR}") || exit 1
readonly build_dir
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# shellcheck source=SCRIPTDIR/../../tests/shell/asserts.sh
source "$repo_dir/tests/shell/asserts.sh"

# A build directory holding the given fake binaries (scripts):
#   fake_build DIR RELATIVE-PATH SCRIPT-TEXT ...
fake_build() {
    local dir=$1
    shift
    mkdir -p -- "$dir"
    while [[ $# -gt 0 ]]; do
        mkdir -p -- "$(dirname -- "$dir/$1")"
        printf '#!/usr/bin/env bash\n%s\n' "$2" >"$dir/$1"
        chmod +x -- "$dir/$1"
        shift 2
    done
}

binary_built() { [[ -x $build_dir/$1 ]]; }

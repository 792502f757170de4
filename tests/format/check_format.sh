#!/usr/bin/env bash
# Every C++ source and header of the tree (tracked, or new and not ignored)
# follows the repository's .clang-format; clang-format names each place that
# does not.
#   check_format.sh SOURCE-ROOT
set -uo pipefail

cd -- "${1:?usage: check_format.sh SOURCE-ROOT}" || exit 1
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check_format: $PWD is not a git checkout, so there is no file list" >&2
    exit 77 # skipped
fi
files=()
while IFS= read -r -d '' file; do
    [[ -e $file ]] && files+=("$file") # deleted but not yet committed
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp')
((${#files[@]} > 0)) || {
    echo "check_format: no C++ files found" >&2
    exit 1
}
clang-format --dry-run --Werror -- "${files[@]}"

#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the checkout departs from .clang-format.
# With --fix it formats them instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${sources[@]}"
    exit 0
fi
mapfile -t departing < <(clang-format --dry-run "${sources[@]}" 2>&1 | sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ "${#departing[@]}" -gt 0 ]; then
    echo "Not formatted as .clang-format says (bash scripts/check-format.sh --fix formats them):" >&2
    printf '  %s\n' "${departing[@]}" >&2
    exit 1
fi

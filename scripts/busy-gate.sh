#!/usr/bin/env bash
# Runs the whole test command while other processes keep every core busy, as on a CI machine
# shared with other work: the suite must pass so. The load is one `yes` per core at the
# suite's own priority; it ends with the command, and in any case after KAVRIN_BUSY_LIMIT
# seconds (three hours unless set). Arguments go to scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
limit="${KAVRIN_BUSY_LIMIT:-10800}"

load=()
stop_load() {
    local pid
    for pid in "${load[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_load EXIT

for _ in $(seq "$(nproc)"); do
    timeout "$limit" yes >/dev/null &
    load+=("$!")
done
echo "busy-gate: ${#load[@]} busy processes beside the test command, for at most $limit s"
bash "$root/scripts/test.sh" "$@"

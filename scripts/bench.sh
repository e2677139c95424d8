#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs each against curl on a local FTP server; prints
# one table. Usage: scripts/bench.sh [--windows] [ROUNDS]  (at least 5; KAVRIN_BENCH_ONLY=1,3
# runs a few). --windows runs the Windows build under Wine instead, which cannot start the
# Linux curl: it measures itself only, TLS beside plain (KAVRIN_BENCH_ONLY=6,7: the 1 GiB
# download and the 100-client refresh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
windows=
if [ "${1:-}" = --windows ]; then
    windows=1
    shift
fi
rounds="${1:-5}"
[ "$rounds" -ge 5 ] || { echo "bench.sh: at least 5 rounds" >&2; exit 2; }

bash "$root/scripts/install-deps.sh"
if [ -n "$windows" ]; then
    bash "$root/scripts/install-deps.sh" --windows
    source "$root/scripts/windows-env.sh"
    build="$root/build/windows-test"
    kavrin_windows_configure "$root" "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_TESTS=ON \
        -DKAVRIN_BUILD_BENCH=ON >/dev/null
    program=KavrinBench.exe
else
    build="$root/build/bench"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_BENCH=ON -DKAVRIN_BUILD_TESTS=ON >/dev/null
    program=KavrinBench
fi
cmake --build "$build" -j2 --target KavrinBench

# The program's transfer folder lies beside it: run a copy in a temporary folder so that
# the downloads land under /tmp and go with it.
run="$(mktemp -d /tmp/kavrin-bench-run.XXXXXX)"
trap 'rm -rf "$run"' EXIT
cp "$build/bench/$program" "$run/"
export QT_QPA_PLATFORM=offscreen
cd "$run"
if [ -n "$windows" ]; then
    "$build/wine-run.sh" --seconds=3600 --no-log "$run/$program" run "$rounds"
else
    timeout 3600 "$run/$program" run "$rounds"
fi

#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs each against curl on a local FTP server; prints
# one table. Usage: scripts/bench.sh [--windows] [ROUNDS]  (at least 5; KAVRIN_BENCH_ONLY=1,3
# runs a few). Where there is a Windows toolchain (scripts/windows-env.sh) the benchmarks are
# cross-built too, and the 100-client refresh run of the Windows build under Wine is timed
# beside the Linux one (row 8); KAVRIN_SKIP_WINDOWS=1 leaves that out. --windows runs the
# Windows build's benchmarks under Wine instead, which cannot start the Linux curl: it
# measures itself only, TLS beside plain (KAVRIN_BENCH_ONLY=6,7: the 1 GiB download and the
# 100-client refresh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
only_windows=
if [ "${1:-}" = --windows ]; then
    only_windows=1
    shift
fi
rounds="${1:-5}"
[ "$rounds" -ge 5 ] || { echo "bench.sh: at least 5 rounds" >&2; exit 2; }

bash "$root/scripts/install-deps.sh"
# shellcheck source=windows-env.sh
source "$root/scripts/windows-env.sh"
windows=
if [ -n "$only_windows" ] ||
    { [ "${KAVRIN_SKIP_WINDOWS:-0}" != 1 ] && kavrin_windows_toolchain_source "$root" >/dev/null; }; then
    bash "$root/scripts/install-deps.sh" --windows
    windows="$root/build/bench-windows"
    kavrin_windows_configure "$root" "$windows" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_BENCH=ON \
        -DKAVRIN_BUILD_TESTS=ON >/dev/null
    cmake --build "$windows" -j2 --target KavrinBench
    export KAVRIN_BENCH_WINDOWS="$windows/bench/KavrinBench-under-wine.sh"
fi
if [ -z "$only_windows" ]; then
    build="$root/build/bench"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_BENCH=ON -DKAVRIN_BUILD_TESTS=ON >/dev/null
    cmake --build "$build" -j2 --target KavrinBench
fi

# The program's transfer folder lies beside it: run a copy in a temporary folder so that
# the downloads land under /tmp and go with it.
run="$(mktemp -d /tmp/kavrin-bench-run.XXXXXX)"
trap 'rm -rf "$run"' EXIT
export QT_QPA_PLATFORM=offscreen
cd "$run"
if [ -n "$only_windows" ]; then
    cp "$windows/bench/KavrinBench.exe" "$run/"
    "$windows/wine-run.sh" --seconds=3600 --no-log "$run/KavrinBench.exe" run "$rounds"
else
    cp "$build/bench/KavrinBench" "$run/"
    timeout 3600 "$run/KavrinBench" run "$rounds"
fi

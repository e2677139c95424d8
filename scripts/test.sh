#!/usr/bin/env bash
# Installs what is missing, checks that the C++ sources are formatted, builds, and runs the
# whole test suite in three stages: as built; again with AddressSanitizer and
# UndefinedBehaviorSanitizer; and cross-built for Windows, under Wine, followed by the
# installer's check. The Linux and the Windows build each also make one refresh run against
# vsftpd with TLS as it comes (scripts/tls-vsftpd.sh, as root or through sudo).
# KAVRIN_SKIP_SANITIZE=1, KAVRIN_SKIP_WINDOWS=1 or KAVRIN_SKIP_VSFTPD=1 leaves out a stage; the
# Windows stage is also left out, with a line that says so, where there is no toolchain for
# it (see scripts/windows-env.sh). Arguments go to every ctest.
#
# The quick form, for a change under way: the format check, the Linux build and its tests
# only; with test program names, only those programs are built and run.
#   bash scripts/test.sh --quick [TestName ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/check-format.sh"
times=()

stage_done() {
    times+=("$(printf '%-10s %4d s' "$1" "$SECONDS")")
    SECONDS=0
}

# One refresh of the given build against vsftpd; vsftpd and its local user need root.
vsftpd_run() {
    [ "${KAVRIN_SKIP_VSFTPD:-0}" != 1 ] || return 0
    echo "== One refresh run against vsftpd with TLS required and session reuse ($*)"
    if [ "$(id -u)" -eq 0 ]; then
        bash "$root/scripts/tls-vsftpd.sh" "$@"
    elif sudo -n true 2>/dev/null; then
        sudo -n bash "$root/scripts/tls-vsftpd.sh" "$@"
    else
        echo "test: the vsftpd run needs root or sudo without a password (KAVRIN_SKIP_VSFTPD=1 leaves it out)" >&2
        return 1
    fi
}

SECONDS=0
build="$root/build/test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_BUILD_TESTS=ON -DKAVRIN_BUILD_BENCH=ON >/dev/null
if [ "${1:-}" = --quick ]; then
    shift
    if [ "$#" -eq 0 ]; then
        cmake --build "$build" -j "$(nproc)"
        exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    fi
    cmake --build "$build" -j "$(nproc)" --target "$@"
    exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "^($(IFS='|'; echo "$*"))\$"
fi
cmake --build "$build" -j "$(nproc)"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")
vsftpd_run "$build"
stage_done Linux

if [ "${KAVRIN_SKIP_SANITIZE:-0}" != 1 ]; then
    echo "== The suite again with -fsanitize=address,undefined"
    asan="$root/build/asan"
    cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_BUILD_TESTS=ON -DKAVRIN_SANITIZE=ON >/dev/null
    cmake --build "$asan" -j "$(nproc)"
    (cd "$asan" && ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
        LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/support/leak-suppressions.txt}" ctest --output-on-failure -j "$(nproc)" "$@")
    stage_done Sanitizers
fi

# shellcheck source=windows-env.sh
source "$root/scripts/windows-env.sh"
if [ "${KAVRIN_SKIP_WINDOWS:-0}" != 1 ] && kavrin_windows_toolchain_source "$root" >/dev/null; then
    echo "== The suite cross-built for Windows, under Wine"
    bash "$root/scripts/install-deps.sh" --windows
    windows="$root/build/windows-test"
    kavrin_windows_configure "$root" "$windows" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_TESTS=ON \
        -DKAVRIN_BUILD_BENCH=ON >/dev/null
    cmake --build "$windows" -j "$(nproc)"
    status=0
    (cd "$windows" && ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
    [ "$status" -ne 0 ] || vsftpd_run --windows "$windows" || status=$?
    # Whatever a killed test left running in the build's Wine prefix ends here.
    WINEPREFIX="$windows/wine-prefix" wineserver -k 2>/dev/null || true
    [ "$status" -eq 0 ] || exit "$status"
    stage_done Windows

    echo "== The Windows installer, installed, used and uninstalled under Wine"
    bash "$root/scripts/check-installer.sh"
    stage_done Installer
fi

printf 'Time per stage:\n'
printf '  %s\n' "${times[@]}"

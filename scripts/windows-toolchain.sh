# shellcheck shell=bash
# Sourced by the Windows build scripts: find_windows_toolchain sets mingw to the folder
# of the cross-built libraries (qt6/, deps/, mingw-toolchain.cmake). It takes
# /opt/kavrin-mingw, unpacking it first from the shared archive beside the checkout when
# that is there; otherwise the cache that scripts/build-windows-toolchain.sh fills.
# KAVRIN_MINGW names a toolchain folder to take instead.

windows_toolchain_archive=kavrin-mingw-qt6.4.2-x86_64.tar.xz
windows_toolchain_sha256=95d8918c1824c9715d7411ca532ddb067009bdfbf8e5d05805e667d4799585d1
windows_toolchain_cache="${KAVRIN_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kavrin-mingw}"

windows_toolchain_complete() {
    [ -f "$1/qt6/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -f "$1/deps/lib/pkgconfig/sqlite3.pc" ]
}

# The shared folder lies beside the checkout; a git worktree looks beside its main checkout.
shared_toolchain_archive() {
    local root="$1" common
    common="$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)"
    for folder in "$root/.." ${common:+"$(dirname "$common")/.."}; do
        if [ -f "$folder/shared/toolchains/$windows_toolchain_archive" ]; then
            echo "$folder/shared/toolchains/$windows_toolchain_archive"
            return
        fi
    done
}

unpack_shared_toolchain() {
    local archive="$1"
    echo "$windows_toolchain_sha256  $archive" | sha256sum --check --quiet ||
        { echo "windows-toolchain: $archive is not the archive this checkout expects" >&2; return 1; }
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # Unpacked beside and moved into place, so an interrupted run leaves no half folder.
    local partial=/opt/kavrin-mingw.partial
    "${sudo_cmd[@]}" rm -rf "$partial"
    "${sudo_cmd[@]}" mkdir -p "$partial"
    "${sudo_cmd[@]}" tar -C "$partial" -xJf "$archive"
    "${sudo_cmd[@]}" mv "$partial/kavrin-mingw" /opt/kavrin-mingw
    "${sudo_cmd[@]}" rmdir "$partial"
}

find_windows_toolchain() {
    local root="$1" archive
    if [ -n "${KAVRIN_MINGW:-}" ]; then
        mingw="$KAVRIN_MINGW"
        windows_toolchain_complete "$mingw" ||
            { echo "windows-toolchain: $mingw is not a complete toolchain" >&2; return 1; }
        return 0
    fi
    archive="$(shared_toolchain_archive "$root")"
    if ! windows_toolchain_complete /opt/kavrin-mingw && [ -n "$archive" ]; then
        [ ! -e /opt/kavrin-mingw ] ||
            { echo "windows-toolchain: /opt/kavrin-mingw is incomplete; remove it to unpack again" >&2; return 1; }
        unpack_shared_toolchain "$archive" || return 1
    fi
    if windows_toolchain_complete /opt/kavrin-mingw; then
        mingw=/opt/kavrin-mingw
    elif [ -e "$windows_toolchain_cache/complete" ]; then
        mingw="$windows_toolchain_cache"
    else
        echo "No Windows toolchain: put ../shared/toolchains/$windows_toolchain_archive beside the" \
            "checkout, or run bash scripts/build-windows-toolchain.sh once (about an hour)." >&2
        return 1
    fi
}

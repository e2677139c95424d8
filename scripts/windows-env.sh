# Sourced by the scripts that build for Windows (ROOT: the checkout):
#   kavrin_windows_toolchain_source ROOT   prints where the cross-built Qt, ICU and SQLite
#                                          will come from, or says in one line why there
#                                          is none (status 1)
#   kavrin_windows_toolchain ROOT          sets KAVRIN_MINGW_ROOT to them, unpacking if need be
#   kavrin_windows_configure ROOT BUILD [cmake arguments...]
#                                          configures BUILD for Windows with them and
#                                          cmake/mingw-w64-toolchain.cmake
# The toolchain is, in this order: KAVRIN_MINGW_ROOT when set; /opt/kavrin-mingw; the shared
# archive ../shared/toolchains/kavrin-mingw-qt6.4.2-x86_64.tar.xz beside the checkout,
# unpacked to /opt/kavrin-mingw; the cache that scripts/build-windows-toolchain.sh fills
# (KAVRIN_MINGW_CACHE, by default ~/.cache/kavrin-mingw).

kavrin_windows_archive=kavrin-mingw-qt6.4.2-x86_64.tar.xz
kavrin_windows_archive_sha256=95d8918c1824c9715d7411ca532ddb067009bdfbf8e5d05805e667d4799585d1

kavrin_windows_toolchain_complete() {
    [ -f "$1/qt6/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -f "$1/mingw-toolchain.cmake" ] &&
        [ -f "$1/deps/lib/pkgconfig/sqlite3.pc" ]
}

# The shared folder lies beside the checkout; for a git worktree, beside its main checkout.
kavrin_windows_shared_archive() {
    local root="$1" common folder
    common="$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)"
    for folder in "$root/.." ${common:+"$(dirname "$common")/.."}; do
        if [ -f "$folder/shared/toolchains/$kavrin_windows_archive" ]; then
            echo "$folder/shared/toolchains/$kavrin_windows_archive"
            return
        fi
    done
}

kavrin_windows_unpack() {
    local archive="$1" sudo_cmd=()
    echo "$kavrin_windows_archive_sha256  $archive" | sha256sum --check --quiet ||
        { echo "windows: $archive is not the archive this checkout expects" >&2; return 1; }
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # Unpacked beside and then moved into place: an interrupted run leaves no half folder.
    "${sudo_cmd[@]}" rm -rf /opt/kavrin-mingw.partial
    "${sudo_cmd[@]}" mkdir -p /opt/kavrin-mingw.partial
    "${sudo_cmd[@]}" tar -C /opt/kavrin-mingw.partial -xJf "$archive"
    "${sudo_cmd[@]}" mv /opt/kavrin-mingw.partial/kavrin-mingw /opt/kavrin-mingw
    "${sudo_cmd[@]}" rmdir /opt/kavrin-mingw.partial
}

# Where the toolchain will come from: a complete folder, or the shared archive to unpack.
# Without either, one line on the error output says so, and the status is 1.
kavrin_windows_toolchain_source() {
    local root="$1" archive cache="${KAVRIN_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kavrin-mingw}"
    if [ -n "${KAVRIN_MINGW_ROOT:-}" ]; then
        kavrin_windows_toolchain_complete "$KAVRIN_MINGW_ROOT" && { echo "$KAVRIN_MINGW_ROOT"; return 0; }
        echo "No Windows toolchain in KAVRIN_MINGW_ROOT=$KAVRIN_MINGW_ROOT." >&2
        return 1
    fi
    archive="$(kavrin_windows_shared_archive "$root")"
    if kavrin_windows_toolchain_complete /opt/kavrin-mingw; then
        echo /opt/kavrin-mingw
    elif [ -n "$archive" ] && [ ! -e /opt/kavrin-mingw ]; then
        echo "$archive"
    elif kavrin_windows_toolchain_complete "$cache"; then
        echo "$cache"
    else
        echo "No Windows toolchain: neither /opt/kavrin-mingw, ../shared/toolchains/$kavrin_windows_archive nor $cache (bash scripts/build-windows-toolchain.sh makes it)." >&2
        return 1
    fi
}

# Sets KAVRIN_MINGW_ROOT, unpacking the shared archive to /opt/kavrin-mingw first if that
# is where the toolchain comes from.
kavrin_windows_toolchain() {
    local source
    source="$(kavrin_windows_toolchain_source "$1")" || return 1
    if [ -f "$source" ]; then
        kavrin_windows_unpack "$source" || return 1
        source=/opt/kavrin-mingw
    fi
    export KAVRIN_MINGW_ROOT="$source"
}

kavrin_windows_configure() {
    local root="$1" build="$2"
    shift 2
    kavrin_windows_toolchain "$root" || return 1
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-toolchain.cmake" \
        -DKAVRIN_MINGW_ROOT="$KAVRIN_MINGW_ROOT" "$@"
}

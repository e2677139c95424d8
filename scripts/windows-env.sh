# Sourced by the scripts that build for Windows (ROOT: the checkout):
#   kavrin_windows_toolchain_source ROOT   prints where the cross-built Qt, ICU and SQLite
#                                          will come from, or says in one line why there
#                                          is none (status 1)
#   kavrin_windows_toolchain ROOT          sets KAVRIN_MINGW_ROOT to them, unpacking if need be
#   kavrin_windows_configure ROOT BUILD [cmake arguments...]
#                                          configures BUILD for Windows with them and
#                                          cmake/mingw-w64-toolchain.cmake
# The toolchain is, in this order: KAVRIN_MINGW_ROOT when set; /opt/kavrin-mingw; the shared
# archive ../shared/toolchains/kavrin-mingw-qt6.4.2-openssl3.0.22-x86_64.tar.xz beside the
# checkout, unpacked to /opt/kavrin-mingw; the cache that scripts/build-windows-toolchain.sh
# fills (KAVRIN_MINGW_CACHE, by default ~/.cache/kavrin-mingw). A toolchain without Qt's
# OpenSSL backend is the older one, which the program cannot use: the shared archive
# replaces it in /opt/kavrin-mingw.

kavrin_windows_archive=kavrin-mingw-qt6.4.2-openssl3.0.22-x86_64.tar.xz
kavrin_windows_archive_sha256=c29634d7f4af3f3a74ef6981575005aa4efb54cd594fba31f667a1d34dc0f56e
kavrin_windows_opt=/opt/kavrin-mingw

kavrin_windows_toolchain_complete() {
    [ -f "$1/qt6/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -f "$1/mingw-toolchain.cmake" ] &&
        [ -f "$1/deps/lib/pkgconfig/sqlite3.pc" ] && [ -f "$1/qt6/plugins/tls/qopensslbackend.dll" ] &&
        [ -f "$1/deps/bin/libssl-3-x64.dll" ] && [ -f "$1/deps/bin/libcrypto-3-x64.dll" ]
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

# Unpacks the shared archive to /opt/kavrin-mingw, in place of an older toolchain there.
kavrin_windows_unpack() {
    local archive="$1" opt="$kavrin_windows_opt" sudo_cmd=()
    echo "$kavrin_windows_archive_sha256  $archive" | sha256sum --check --quiet ||
        { echo "windows: $archive is not the archive this checkout expects" >&2; return 1; }
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    # Unpacked beside and then moved into place: an interrupted run leaves no half folder,
    # and the older toolchain goes only once the new one is whole.
    "${sudo_cmd[@]}" rm -rf "$opt.partial" "$opt.older"
    "${sudo_cmd[@]}" mkdir -p "$opt.partial"
    "${sudo_cmd[@]}" tar -C "$opt.partial" -xJf "$archive"
    kavrin_windows_toolchain_complete "$opt.partial/kavrin-mingw" ||
        { echo "windows: $archive holds no complete toolchain" >&2; return 1; }
    [ ! -e "$opt" ] || "${sudo_cmd[@]}" mv "$opt" "$opt.older"
    "${sudo_cmd[@]}" mv "$opt.partial/kavrin-mingw" "$opt"
    "${sudo_cmd[@]}" rm -rf "$opt.partial" "$opt.older"
}

# Where the toolchain will come from: a complete folder, or the shared archive to unpack.
# Without either, one line on the error output says so, and the status is 1.
kavrin_windows_toolchain_source() {
    local root="$1" archive cache="${KAVRIN_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kavrin-mingw}"
    if [ -n "${KAVRIN_MINGW_ROOT:-}" ]; then
        kavrin_windows_toolchain_complete "$KAVRIN_MINGW_ROOT" && { echo "$KAVRIN_MINGW_ROOT"; return 0; }
        echo "No Windows toolchain with OpenSSL in KAVRIN_MINGW_ROOT=$KAVRIN_MINGW_ROOT." >&2
        return 1
    fi
    archive="$(kavrin_windows_shared_archive "$root")"
    if kavrin_windows_toolchain_complete "$kavrin_windows_opt"; then
        echo "$kavrin_windows_opt"
    elif [ -n "$archive" ]; then
        # Nothing there yet, or the older toolchain without OpenSSL: the archive replaces it.
        echo "$archive"
    elif kavrin_windows_toolchain_complete "$cache"; then
        echo "$cache"
    else
        echo "No Windows toolchain with OpenSSL: neither $kavrin_windows_opt, ../shared/toolchains/$kavrin_windows_archive nor $cache (bash scripts/build-windows-toolchain.sh makes it)." >&2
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
        source="$kavrin_windows_opt"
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

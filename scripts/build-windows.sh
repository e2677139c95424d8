#!/usr/bin/env bash
# Cross-builds Kavrin for 64-bit Windows (Release) and makes what the users get: a
# self-contained folder (the program, the DLLs it loads and the Qt plugins it uses),
# dist/Kavrin-<version>-win64.zip of that folder and the installer
# dist/Kavrin-<version>-setup.exe. Arguments go to CMake's configure step unchanged, e.g.
# -DKAVRIN_FTP_HOST=127.0.0.1 -DKAVRIN_FTP_PORT=2121.
#   KAVRIN_WINDOWS_BUILD  the build folder (default build/windows)
#   KAVRIN_DIST           where the zip and the installer go (default dist)
#   KAVRIN_VERSION        the version the build carries (default the project's), e.g. 1.0.1
#   KAVRIN_SIGN_PKCS12    a PKCS#12 certificate: the program, every DLL, the installer and
#   KAVRIN_SIGN_PASSWORD  the uninstaller in it are signed with it (scripts/sign-windows.sh,
#                         which also takes KAVRIN_SIGN_TIMESTAMP); without it they stay unsigned
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" --windows
source "$root/scripts/windows-env.sh"
kavrin_windows_toolchain "$root"
mingw="$KAVRIN_MINGW_ROOT"

build="${KAVRIN_WINDOWS_BUILD:-$root/build/windows}"
dist="${KAVRIN_DIST:-$root/dist}"
stage="$build/Kavrin"
cxx=x86_64-w64-mingw32-g++-posix
# The Qt plugins the program loads, by kind; the installer check proves that it loads
# each of them and nothing else. TLS is OpenSSL's (the plugin brings libssl and libcrypto
# in as its imports): the schannel plugin offers no session for a data connection to resume.
plugins=(platforms/qwindows.dll sqldrivers/qsqlite.dll styles/qwindowsvistastyle.dll tls/qopensslbackend.dll)

note() { echo "build-windows: $*"; }
fail() { echo "build-windows: $*" >&2; exit 1; }

# Where the DLLs that come with the program are found; anything else must be Windows's own.
dll_folders=("$mingw/qt6/bin" "$mingw/deps/bin"
    "$(dirname "$($cxx -print-file-name=libstdc++-6.dll)")"
    "$(dirname "$($cxx -print-file-name=libwinpthread-1.dll)")")
windows_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

# Windows resolves the api-ms-win and ext-ms-win names to its own DLLs itself.
windows_dll() {
    [[ "${1,,}" == api-ms-win-* || "${1,,}" == ext-ms-win-* ]] ||
        [ -n "$(find "$windows_dlls" -maxdepth 1 -iname "$1" -print -quit)" ]
}

imports_of() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p'
}

# Copies into the folder every DLL that the given binaries import, and what those import
# in turn, found in the folders above; a DLL found neither there nor among Windows's own
# stops the build.
copy_imported_dlls() {
    local pending=("$@") binary dll folder found
    while [ "${#pending[@]}" -gt 0 ]; do
        binary="${pending[0]}"
        pending=("${pending[@]:1}")
        for dll in $(imports_of "$binary"); do
            [ -e "$stage/$dll" ] && continue
            found=
            for folder in "${dll_folders[@]}"; do
                [ -f "$folder/$dll" ] && { found="$folder/$dll"; break; }
            done
            if [ -n "$found" ]; then
                cp "$found" "$stage/$dll"
                pending+=("$stage/$dll")
            elif ! windows_dll "$dll"; then
                fail "$(basename "$binary") needs $dll, which is neither built here nor part of Windows"
            fi
        done
    done
}

lay_out_folder() {
    rm -rf "$stage"
    mkdir -p "$stage"
    cp "$build/src/Kavrin.exe" "$stage/"
    local plugin
    for plugin in "${plugins[@]}"; do
        mkdir -p "$stage/$(dirname "$plugin")"
        cp "$mingw/qt6/plugins/$plugin" "$stage/$plugin"
    done
    copy_imported_dlls "$stage/Kavrin.exe" "${plugins[@]/#/$stage/}"
    # Symbols and debug information are of no use to the users; Debian's libstdc++ DLL alone
    # carries 20 MB of them.
    find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-all {} +
}

# The version resource holds its texts as UTF-16; a wrong code page in windres would
# garble the description's Slovenian letters.
check_version_resource() {
    local description
    description="$(sed -n 's/^CMAKE_PROJECT_DESCRIPTION:STATIC=//p' "$build/CMakeCache.txt")"
    python3 - "$stage/Kavrin.exe" "$description" "$version" <<'PY' ||
import sys
exe = open(sys.argv[1], "rb").read()
sys.exit(any(text.encode("utf-16-le") not in exe for text in sys.argv[2:]))
PY
        fail "Kavrin.exe lacks its version resource, or its texts are garbled"
}

make_zip() {
    local zip="$dist/Kavrin-$version-win64.zip"
    rm -f "$zip"
    (cd "$build" && zip -q -r -X "$zip" Kavrin)
    note "$zip ($(du -h "$zip" | cut -f1))"
}

# The installer's file list is the folder's, written out by name: the uninstaller removes
# exactly these and leaves the user's Book.db and Prenosi. Besides the files to install it
# gives each installed file's and folder's path (in $INSTDIR) to a macro that the script
# names: to see whether one is in use, to remove them (the folders deepest first).
write_installer_file_list() {
    local folder file
    echo "!define INSTALLED_SIZE_KB $(du -sk "$stage" | cut -f1)"
    echo '!macro KavrinInstallFiles'
    while IFS= read -r folder; do
        echo "    SetOutPath \"\$INSTDIR$(windows_path "${folder#.}")\""
        while IFS= read -r file; do
            echo "    File \"$stage/${file#./}\""
        done < <(cd "$stage" && find "$folder" -maxdepth 1 -type f | sort)
    done < <(cd "$stage" && find . -type d | sort)
    echo '!macroend'
    echo '!macro KavrinEachInstalledFile MACRO'
    while IFS= read -r file; do
        echo "    !insertmacro \${MACRO} \"$(windows_path "${file#./}")\""
    done < <(cd "$stage" && find . -type f | sort)
    echo '!macroend'
    echo '!macro KavrinEachInstalledFolder MACRO'
    while IFS= read -r folder; do
        echo "    !insertmacro \${MACRO} \"$(windows_path "${folder#./}")\""
    done < <(cd "$stage" && find . -mindepth 1 -type d | sort -r)
    echo '!macroend'
}

windows_path() { echo "${1//\//\\}"; }

# Signs the program and every DLL of the folder when there is a certificate to sign with.
sign_folder() {
    [ -n "${KAVRIN_SIGN_PKCS12:-}" ] || { note "no KAVRIN_SIGN_PKCS12: the program and the installer stay unsigned"; return; }
    local files
    mapfile -t files < <(find "$stage" \( -name '*.exe' -o -name '*.dll' \) | sort)
    bash "$root/scripts/sign-windows.sh" "${files[@]}" || fail "signing the folder failed"
    note "signed ${#files[@]} files with $KAVRIN_SIGN_PKCS12"
}

make_installer() {
    local setup="$dist/Kavrin-$version-setup.exe" signing=()
    write_installer_file_list > "$build/installer-files.nsh"
    rm -f "$setup"
    # makensis signs the uninstaller before it packs it, and the setup once it is written.
    [ -z "${KAVRIN_SIGN_PKCS12:-}" ] || signing=(-DSIGN="bash \"$root/scripts/sign-windows.sh\"")
    makensis -V2 -WX -INPUTCHARSET UTF8 -DBUILD="$build" -DOUTFILE="$setup" "${signing[@]}" \
        "$root/packaging/windows/Kavrin.nsi" >"$build/makensis.log" ||
        { tail -n 20 "$build/makensis.log" >&2; fail "makensis failed (log: $build/makensis.log)"; }
    note "$setup ($(du -h "$setup" | cut -f1))"
}

# The version is given on every run, so that one given once does not stay in the cache.
kavrin_windows_configure "$root" "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_TESTS=OFF \
    -DKAVRIN_VERSION="${KAVRIN_VERSION:-}" "$@" >/dev/null
cmake --build "$build" --target Kavrin -j "$(nproc)"
version="$(sed -n 's/^!define PRODUCT_VERSION "\(.*\)"$/\1/p' "$build/product.nsh")"
[ -n "$version" ] || fail "no version in $build/product.nsh"
lay_out_folder
check_version_resource
sign_folder
mkdir -p "$dist"
make_zip
make_installer
note "folder $stage"

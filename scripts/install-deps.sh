#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only those missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins librsvg2-bin
    libsqlite3-dev libqt6sql6-sqlite libicu-dev
    python3-pyftpdlib python3-openssl curl
    fonts-liberation2 fontconfig
    xvfb xdotool # the start-up tests run the program on a display of their own
)
# The Windows cross build, its installer and their runs under Wine.
windows=(g++-mingw-w64-x86-64-posix wine wine64 nsis ninja-build pkgconf xz-utils x11-utils imagemagick zip openssl)
for set in "$@"; do
    case "$set" in
        --demo) packages+=(x11-apps imagemagick) ;;
        --fuzz) packages+=(clang libclang-rt-14-dev) ;;
        --vsftpd) packages+=(vsftpd openssl) ;;
        --windows) packages+=("${windows[@]}") ;;
        # Rebuilding the cross-built libraries from Debian's source packages.
        --windows-toolchain) packages+=("${windows[@]}" dpkg-dev curl tcl xz-utils perl) ;;
        *) echo "install-deps: unknown set $set" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

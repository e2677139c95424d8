#!/usr/bin/env bash
# Checks the Windows installer end to end under Wine. It builds a setup program whose main
# profile points at a local FTP server with the demo's sample files, installs it silently
# into a fresh Wine prefix of its own for a user whose name holds a space and Slovenian
# letters, starts the installed program as its shortcut does and presses Osveži, then
# closes it with Zapri and uninstalls silently. The program must load every file that
# was installed and no DLL of its own from anywhere else; the refreshed files must be in
# Prenosi and gone from the server, with the login and every file inside TLS and each data
# connection resuming its control connection's session; the uninstaller must remove the program and leave
# Book.db and Prenosi. Every step is bounded in time; a failed fact ends the check with
# one line. Screenshots of the running program go to build/installer-check/screenshots;
# kavrin-wine.png, from a second start on a Wine desktop that draws the window's frame, is
# the README's. Without a Windows toolchain it says so in one line and exits with 77,
# the code for a check that was skipped.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" --windows
source "$root/scripts/windows-env.sh"
kavrin_windows_toolchain_source "$root" >/dev/null || exit 77
source "$root/scripts/demo-data.sh"

check="$root/build/installer-check"
facts="$root/scripts/installer_facts.py"
user="Žiga Čebašek"
folder_windows="C:\\users\\$user\\AppData\\Local\\Programs\\Kavrin"

step() { echo "check-installer: $*"; }
fail() {
    echo "check-installer: FAILED: $*" >&2
    exit 1
}

# Waits for the main window and prints its X window. Qt on Windows adds the application's
# display name to the caption.
main_window() {
    timeout 90 xdotool search --sync --onlyvisible --name '^Velmira - Kavrin 1\.0' | head -n1
}

# Clicks a point of the main window's client area (650 x 516). On a Wine desktop the X
# window also holds the frame that Wine draws, which the offsets step over.
click_at() {
    local window="$1" x="$2" y="$3" geometry width height border
    geometry="$(xdotool getwindowgeometry --shell "$window")"
    width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
    height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
    border=$(((width - 650) / 2))
    xdotool mousemove --window "$window" $((x + border)) $((y + height - 516 - border)) click 1
}

cleanup() {
    [ -z "${program_pid:-}" ] || kill "$program_pid" 2>/dev/null || true
    # Only our own prefix: the caller's WINEPREFIX may be someone's real one.
    [ "${WINEPREFIX:-}" != "$check/wine" ] || timeout 20 wineserver -k 2>/dev/null || true
    [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
    stop_demo_server
}
trap cleanup EXIT

rm -rf "$check"
mkdir -p "$check/logs" "$check/screenshots" "$check/home"
remote="$check/server/Sorvanta/Kavrin"
write_demo_files "$remote"
cp -r "$remote" "$check/sent"
# The maker's server as it should be: with TLS. The program demands it, and trusts the
# server's certificate, which the server made for itself at its start, through a pin.
start_demo_server "$check/server" "$check/logs" tls=1
pin="$(openssl x509 -in "$check/logs/server.pem" -pubkey -noout | openssl pkey -pubin -outform der |
    openssl dgst -sha256 -binary | base64)"

step "building the setup program against the server on 127.0.0.1:$demo_ftp_port, TLS required"
KAVRIN_WINDOWS_BUILD="$check/build" KAVRIN_DIST="$check/dist" bash "$root/scripts/build-windows.sh" \
    -DKAVRIN_FTP_HOST=127.0.0.1 -DKAVRIN_FTP_PORT="$demo_ftp_port" \
    -DKAVRIN_FTP_USER="$demo_ftp_user" -DKAVRIN_FTP_PASSWORD="$demo_ftp_password" \
    -DKAVRIN_FTP_TLS=required -DKAVRIN_FTP_TLS_PIN="$pin" >"$check/logs/build.log" 2>&1 ||
    fail "the Windows build failed (log: $check/logs/build.log)"
stage="$check/build/Kavrin"
setup="$(find "$check/dist" -name 'Kavrin-*-setup.exe' | head -n1)"
version="$(sed -n 's/^!define PRODUCT_VERSION "\(.*\)"$/\1/p' "$check/build/product.nsh")"
publisher="$(sed -n 's/^!define PRODUCT_PUBLISHER "\(.*\)"$/\1/p' "$check/build/product.nsh")"
mapfile -t installed < <(cd "$stage" && find . -type f | sed 's|^\./||' | sort)

# A Wine prefix and a home of our own: Wine links the desktop to the home folder and would
# otherwise add menu entries to the real user's desktop.
export HOME="$check/home" WINEPREFIX="$check/wine" USER="$user" LC_ALL=C.UTF-8
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
timeout 180 wineboot -i >"$check/logs/wineboot.log" 2>&1 || fail "the Wine prefix could not be made"
profile="$WINEPREFIX/drive_c/users/$user"
folder="$profile/AppData/Local/Programs/Kavrin"
shortcuts=("$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kavrin.lnk" "$profile/Desktop/Kavrin.lnk")

step "installing silently for $user, over the TLS plugin an earlier version left"
mkdir -p "$folder/tls"
cp "$(kavrin_windows_toolchain_source "$root")/qt6/plugins/tls/qschannelbackend.dll" "$folder/tls/"
timeout 300 wine "$setup" /S >"$check/logs/install.log" 2>&1 || fail "the silent install failed"
timeout 60 wineserver -w || fail "Wine did not come to rest after the install"
[ ! -e "$folder/tls/qschannelbackend.dll" ] || fail "the install left the earlier version's tls/qschannelbackend.dll"
for file in "${installed[@]}" Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$file is not installed in $folder"
done
for file in "${installed[@]}"; do
    cmp -s "$stage/$file" "$folder/$file" || fail "the installed $file differs from the built one"
done
for shortcut in "${shortcuts[@]}"; do
    [ -f "$shortcut" ] || fail "no shortcut $shortcut"
    python3 "$facts" shortcut "$shortcut" "$folder_windows\\Kavrin.exe" "$folder_windows" >&2 || fail "wrong shortcut"
done
python3 "$facts" entry "$WINEPREFIX/user.reg" "$folder_windows" "$version" "$publisher" >&2 ||
    fail "wrong uninstall entry"

step "starting the installed program in its shortcut's start folder and pressing Osveži"
write_demo_book "$folder/Book.db"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$check/logs/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$check/logs/display" ] && break
    sleep 0.1
done
[ -s "$check/logs/display" ] || fail "Xvfb did not start"
DISPLAY=":$(head -n1 "$check/logs/display")"
export DISPLAY
(cd "$folder" && WINEDEBUG=+loaddll exec timeout 300 wine "$folder/Kavrin.exe") 2>"$check/logs/kavrin.log" &
program_pid=$!
window="$(main_window)" || fail "the main window did not show (log: $check/logs/kavrin.log)"
sleep 2
import -window root "$check/screenshots/1-before.png"
click_at "$window" "${demo_osvezi_at[@]}"
for _ in $(seq 300); do
    [ -z "$(demo_fetched_in "$remote")" ] && break
    sleep 0.2
done
[ -z "$(demo_fetched_in "$remote")" ] || fail "the refresh left $(demo_fetched_in "$remote" | tr '\n' ' ')on the server"
sleep 2
import -window root "$check/screenshots/2-after.png"
click_at "$window" "${demo_zapri_at[@]}"
exit_code=0
wait "$program_pid" || exit_code=$?
program_pid=
[ "$exit_code" -eq 0 ] || fail "the program ended with exit code $exit_code after Zapri"

# Once more on a Wine desktop, which draws the window's frame, for the README.
(cd "$folder" && exec timeout 120 wine explorer /desktop=Kavrin,760x620 "$folder/Kavrin.exe") \
    >"$check/logs/desktop.log" 2>&1 &
program_pid=$!
window="$(main_window)" || fail "the main window did not show again on a Wine desktop"
sleep 2
click_at "$window" "${demo_novak_row_at[@]}"
sleep 1
import -window "$(xdotool search --name '^Kavrin - Wine desktop$' | head -n1)" "$check/screenshots/kavrin-wine.png"
click_at "$window" "${demo_zapri_at[@]}"
wait "$program_pid" || fail "the program did not end with Zapri on a Wine desktop"
program_pid=

mapfile -t fetched < <(demo_fetched_in "$check/sent")
[ "$(find "$folder/Prenosi" -type f -printf '%f\n' | sort)" = "$(demo_fetched_in "$check/sent")" ] ||
    fail "Prenosi holds $(find "$folder/Prenosi" -printf '%f ')instead of the fetched files ${fetched[*]}"
for file in "${fetched[@]}"; do
    cmp -s "$check/sent/$file" "$folder/Prenosi/$file" || fail "Prenosi/$file differs from the server's"
done
[ "$(demo_fetched_in "$remote" -v)" = "$(demo_fetched_in "$check/sent" -v)" ] ||
    fail "the server holds $(find "$remote" -type f -printf '%f ')after the refresh, not the files no refresh fetches"
# The server logged each command and data connection with whether it was encrypted.
log="$check/logs/ftp-commands.log"
grep -q '^control tls PASS' "$log" || fail "no login inside TLS (log: $log)"
! grep -Eq '^control clear (USER|PASS)' "$log" || fail "the account went over the network in clear (log: $log)"
grep -q '^data tls .* RETR' "$log" || fail "no file came over a protected data connection (log: $log)"
! grep -q '^data clear' "$log" || fail "data went over the network in clear (log: $log)"
! grep -q '^data tls new' "$log" || fail "a data connection did not resume the control connection's session (log: $log)"
timeout 60 wineserver -w || fail "Wine did not come to rest after the program"
python3 "$facts" loaded "$check/logs/kavrin.log" "$folder_windows" "${installed[@]}" >&2 ||
    fail "the installed folder does not match what the program loads"

step "uninstalling silently"
cp -r "$folder/Prenosi" "$check/prenosi-before"
timeout 120 wine "$folder/Uninstall.exe" /S >"$check/logs/uninstall.log" 2>&1 || fail "the silent uninstall failed"
# The uninstaller goes on in a copy of itself after the first one ends.
timeout 120 wineserver -w || fail "Wine did not come to rest after the uninstall"
for file in "${installed[@]}" Uninstall.exe; do
    [ ! -e "$folder/$file" ] || fail "the uninstaller left $file"
done
for plugins in $(cd "$stage" && find . -mindepth 1 -type d); do
    [ ! -e "$folder/$plugins" ] || fail "the uninstaller left the folder $plugins"
done
[ -f "$folder/Book.db" ] || fail "the uninstaller removed Book.db"
diff -r "$check/prenosi-before" "$folder/Prenosi" >/dev/null || fail "the uninstaller changed Prenosi"
for shortcut in "${shortcuts[@]}"; do
    [ ! -e "$shortcut" ] || fail "the uninstaller left $shortcut"
done
python3 "$facts" no-entry "$WINEPREFIX/user.reg" >&2 || fail "the uninstall entry stays"

step "passed: installed, refreshed ${#fetched[@]} files, uninstalled; screenshots in $check/screenshots"

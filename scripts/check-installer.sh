#!/usr/bin/env bash
# Checks the Windows installer end to end under Wine. It builds two setup programs whose
# main profile points at a local FTP server with the demo's sample files: the project's
# version and a newer one (the same build given a later version), each signed with a
# throwaway certificate the check makes, one per version, so that every file of the two
# differs; the signatures of every program and DLL, of both setups and of the installed
# uninstaller must verify. It installs the older setup silently into a fresh Wine prefix
# of its own for a user whose name holds a space and Slovenian letters, starts the
# installed program as its shortcut does and presses Osveži. While the program runs, a
# probe of the check's own must find its running mark as setup looks for it, the newer
# setup and the uninstaller must end with exit code 2 and change nothing, and the
# uninstaller started by hand must ask to close Kavrin, again on Retry. Then Zapri (the
# mark must go with the program), and the newer setup upgrades the closed program: exactly
# the newer files, Book.db and Prenosi kept; last, the uninstaller removes it silently.
# The program must load every file that was installed and no DLL of its own from anywhere
# else; the refreshed files must be in Prenosi and gone from the server, with the login and
# every file inside TLS and each data connection resuming its control connection's session;
# the uninstaller must remove the program and leave Book.db and Prenosi. Every step is
# bounded in time; a failed fact ends the check with one line. Screenshots go to
# build/installer-check/screenshots; kavrin-wine.png, from a start of the upgraded program on
# a Wine desktop that draws the window's frame, is the README's. Without a Windows toolchain
# it says so in one line and exits with 77, the code for a check that was skipped.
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
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavrin'
# The exit code of a setup or uninstall that changed nothing because the program runs.
in_use=2

step() { echo "check-installer: $*"; }
fail() {
    echo "check-installer: FAILED: $*" >&2
    exit 1
}

# Waits for the main window and prints its X window. Qt on Windows adds the application's
# display name to the caption.
# The first visible window whose name matches, within the given seconds. A window that Wine
# destroys while xdotool looks at it ends that search with BadWindow: it looks again.
visible_window() {
    local pattern="$1" seconds="$2" window
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        window="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && { echo "$window"; return 0; }
        sleep 0.2
    done
    return 1
}

main_window() {
    visible_window '^Velmira - Kavrin 1\.0' 90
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

# A throwaway certificate authority and, under it, one code-signing certificate per version.
make_certificates() {
    local folder="$check/certificates" signer
    mkdir -p "$folder"
    cat >"$folder/openssl.cnf" <<'CNF'
[req]
distinguished_name = name
prompt = no
[name]
CN = Kavrin installer check
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
[signer]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
CNF
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -config "$folder/openssl.cnf" -extensions authority \
        -keyout "$folder/ca.key" -out "$folder/ca.pem" 2>>"$check/logs/certificates.log"
    for signer in older newer; do
        openssl req -newkey rsa:2048 -nodes -config "$folder/openssl.cnf" -subj "/CN=Velmira $signer" \
            -keyout "$folder/$signer.key" -out "$folder/$signer.csr" 2>>"$check/logs/certificates.log"
        openssl x509 -req -days 2 -in "$folder/$signer.csr" -CA "$folder/ca.pem" -CAkey "$folder/ca.key" \
            -CAcreateserial -extfile "$folder/openssl.cnf" -extensions signer -out "$folder/$signer.pem" \
            2>>"$check/logs/certificates.log"
        openssl pkcs12 -export -inkey "$folder/$signer.key" -in "$folder/$signer.pem" -certfile "$folder/ca.pem" \
            -passout env:KAVRIN_SIGN_PASSWORD -out "$folder/$signer.p12" 2>>"$check/logs/certificates.log"
    done
}

# Builds, signed as SIGNER, a setup of VERSION (empty: the project's); its folder goes to
# $check/SIGNER.
build_setup() {
    local version="$1" signer="$2"
    KAVRIN_VERSION="$version" KAVRIN_SIGN_PKCS12="$check/certificates/$signer.p12" \
        KAVRIN_WINDOWS_BUILD="$check/build" KAVRIN_DIST="$check/dist" bash "$root/scripts/build-windows.sh" \
        -DKAVRIN_FTP_HOST=127.0.0.1 -DKAVRIN_FTP_PORT="$demo_ftp_port" \
        -DKAVRIN_FTP_USER="$demo_ftp_user" -DKAVRIN_FTP_PASSWORD="$demo_ftp_password" \
        -DKAVRIN_FTP_TLS=required -DKAVRIN_FTP_TLS_PIN="$pin" >"$check/logs/build-$signer.log" 2>&1 ||
        fail "the Windows build failed (log: $check/logs/build-$signer.log)"
    cp -r "$check/build/Kavrin" "$check/$signer"
}

verify_signatures() {
    local file
    for file in "$@"; do
        osslsigncode verify -CAfile "$check/certificates/ca.pem" -in "$file" >"$check/logs/verify.log" 2>&1 ||
            fail "$file carries no valid signature (log: $check/logs/verify.log)"
    done
}

# The installation as it lies on disk: every file of its folder, Book.db and Prenosi
# included, and the shortcuts, with their checksums.
installation_state() {
    (cd "$folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
    sha256sum "${shortcuts[@]}"
}

# The version that "Apps and features" shows, from the running Wine: its registry file on
# disk lags behind.
shown_version() {
    timeout 60 wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null |
        tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_SZ *//p'
}

# Runs the installed uninstaller silently in place and prints its exit code: started
# plainly, it hands over to a copy of itself and ends with 0 at once. NSIS takes the folder
# as the rest of the command line, without quotes, which Wine puts around an argument that
# holds a space: the folder goes as words, which Wine joins with one space each.
uninstall_in_place() {
    local words status=0
    read -ra words <<<"_?=$folder_windows"
    timeout 120 wine "$folder/Uninstall.exe" /S "${words[@]}" >>"$check/logs/uninstall-in-place.log" 2>&1 ||
        status=$?
    echo "$status"
}

# A program of the check's own that looks only for the installation's running mark, as
# setup and the uninstaller do, and ends with exit code 1 when it is there.
make_mark_probe() {
    mkdir -p "$check/probe"
    cat >"$check/probe/probe.nsi" <<NSI
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "$check/probe/mark-probe.exe"
!include LogicLib.nsh
!include "$root/packaging/windows/RunningMark.nsh"
Function .onInit
    StrCpy \$0 0
    !insertmacro KavrinRunningMarkCheck
    SetErrorLevel \$0
    Quit
FunctionEnd
Section
SectionEnd
NSI
    makensis -V2 -WX -INPUTCHARSET UTF8 "$check/probe/probe.nsi" >"$check/logs/probe.log" 2>&1
}

# Prints 1 when the probe sees the running mark of the installation, 0 when it does not.
# The folder goes as words, as for the uninstaller in place: NSIS takes /D= to the end.
mark_seen() {
    local words status=0
    read -ra words <<<"/D=$folder_windows"
    timeout 60 wine "$check/probe/mark-probe.exe" "${words[@]}" >>"$check/logs/probe.log" 2>&1 || status=$?
    echo "$status"
}

cleanup() {
    [ -z "${asking_pid:-}" ] || kill "$asking_pid" 2>/dev/null || true
    [ -z "${program_pid:-}" ] || kill "$program_pid" 2>/dev/null || true
    # Only our own prefix: the caller's WINEPREFIX may be someone's real one.
    [ "${WINEPREFIX:-}" != "$check/wine" ] || timeout 20 wineserver -k 2>/dev/null || true
    [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
    stop_demo_server
}
trap cleanup EXIT

# Everything of the last run goes but its build folder: the Windows program is built again
# only as far as the sources, the pin or the version changed (a clean checkout builds it whole).
mkdir -p "$check"
find "$check" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
mkdir -p "$check/logs" "$check/screenshots" "$check/home"
remote="$check/server/Sorvanta/Kavrin"
write_demo_files "$remote"
cp -r "$remote" "$check/sent"
# The maker's server as it should be: with TLS. The program demands it, and trusts the
# server's certificate, which the server made for itself at its start, through a pin.
start_demo_server "$check/server" "$check/logs" tls=1
pin="$(openssl x509 -in "$check/logs/server.pem" -pubkey -noout | openssl pkey -pubin -outform der |
    openssl dgst -sha256 -binary | base64)"

step "building and signing the setup programs against the server on 127.0.0.1:$demo_ftp_port, TLS required"
# Only for the throwaway certificates: it reaches openssl and the signing in the environment.
export KAVRIN_SIGN_PASSWORD="check-$RANDOM$RANDOM"
make_certificates || fail "the throwaway certificates could not be made (log: $check/logs/certificates.log)"
make_mark_probe || fail "the probe of the running mark could not be built (log: $check/logs/probe.log)"
build_setup "" older
older_version="$(sed -n 's/^!define PRODUCT_VERSION "\(.*\)"$/\1/p' "$check/build/product.nsh")"
publisher="$(sed -n 's/^!define PRODUCT_PUBLISHER "\(.*\)"$/\1/p' "$check/build/product.nsh")"
# One more in the version's last number: 1.0 is followed by 1.1.
newer_version="${older_version%.*}.$((${older_version##*.} + 1))"
build_setup "$newer_version" newer
older_setup="$check/dist/Kavrin-$older_version-setup.exe"
newer_setup="$check/dist/Kavrin-$newer_version-setup.exe"
mapfile -t installed < <(cd "$check/older" && find . -type f | sed 's|^\./||' | sort)
mapfile -t upgraded < <(cd "$check/newer" && find . -type f | sed 's|^\./||' | sort)
verify_signatures "$older_setup" "$newer_setup" "${installed[@]/#/$check/older/}" "${upgraded[@]/#/$check/newer/}"
for file in "${installed[@]}"; do
    [ ! -f "$check/newer/$file" ] || ! cmp -s "$check/older/$file" "$check/newer/$file" ||
        fail "$file is the same in both versions: the upgrade could not be told from none"
done

# A Wine prefix and a home of our own: Wine links the desktop to the home folder and would
# otherwise add menu entries to the real user's desktop.
export HOME="$check/home" WINEPREFIX="$check/wine" USER="$user" LC_ALL=C.UTF-8
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
timeout 180 wineboot -i >"$check/logs/wineboot.log" 2>&1 || fail "the Wine prefix could not be made"
profile="$WINEPREFIX/drive_c/users/$user"
folder="$profile/AppData/Local/Programs/Kavrin"
shortcuts=("$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kavrin.lnk" "$profile/Desktop/Kavrin.lnk")

step "installing $older_version silently for $user, over the TLS plugin an earlier version left"
mkdir -p "$folder/tls"
cp "$(kavrin_windows_toolchain_source "$root")/qt6/plugins/tls/qschannelbackend.dll" "$folder/tls/"
timeout 300 wine "$older_setup" /S >"$check/logs/install.log" 2>&1 || fail "the silent install failed"
timeout 60 wineserver -w || fail "Wine did not come to rest after the install"
[ ! -e "$folder/tls/qschannelbackend.dll" ] || fail "the install left the earlier version's tls/qschannelbackend.dll"
for file in "${installed[@]}" Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$file is not installed in $folder"
done
for file in "${installed[@]}"; do
    cmp -s "$check/older/$file" "$folder/$file" || fail "the installed $file differs from the built one"
done
verify_signatures "$folder/Uninstall.exe"
python3 "$facts" manifest "$folder/Kavrin.exe" >&2 || fail "Kavrin.exe lacks its manifest"
for shortcut in "${shortcuts[@]}"; do
    [ -f "$shortcut" ] || fail "no shortcut $shortcut"
    python3 "$facts" shortcut "$shortcut" "$folder_windows\\Kavrin.exe" "$folder_windows" >&2 || fail "wrong shortcut"
done
python3 "$facts" entry "$WINEPREFIX/user.reg" "$folder_windows" "$older_version" "$publisher" >&2 ||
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
(cd "$folder" && WINEDEBUG=+loaddll exec timeout 600 wine "$folder/Kavrin.exe") 2>"$check/logs/kavrin.log" &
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

step "upgrading and uninstalling silently while the program runs"
# The mark alone, apart from the files the program holds open.
[ "$(mark_seen)" = 1 ] || fail "setup does not see the running mark of the program"
before="$(installation_state)"
status=0
timeout 300 wine "$newer_setup" /S >"$check/logs/upgrade-running.log" 2>&1 || status=$?
[ "$status" -eq "$in_use" ] || fail "the newer setup ended with $status over the running program, not $in_use"
[ "$(installation_state)" = "$before" ] || fail "the newer setup changed the installation of the running program"
[ "$(shown_version)" = "$older_version" ] || fail "the newer setup changed the uninstall entry of the running program"
status="$(uninstall_in_place)"
[ "$status" -eq "$in_use" ] || fail "the uninstaller ended with $status while the program ran, not $in_use"
[ "$(installation_state)" = "$before" ] || fail "the uninstaller changed the installation of the running program"
[ "$(shown_version)" = "$older_version" ] || fail "the uninstaller removed the entry of the running program"

step "the uninstaller started by hand asks to close Kavrin"
# It hands over to a copy of itself at once, whose box is the one to answer.
(exec timeout 120 wine "$folder/Uninstall.exe") >"$check/logs/uninstall-asking.log" 2>&1 &
asking_pid=$!
box="$(visible_window '^Odstranitev Kavrin' 60)" ||
    fail "the uninstaller did not ask to close Kavrin"
import -window root "$check/screenshots/3-uninstall-asks.png"
# Retry while the program still runs: the question comes again.
xdotool windowfocus --sync "$box" key Return
asked_again=
for _ in $(seq 100); do
    asked_again="$(xdotool search --onlyvisible --name '^Odstranitev Kavrin' | grep -vx "$box" | head -n1 || true)"
    [ -n "$asked_again" ] && break
    sleep 0.2
done
[ -n "$asked_again" ] || fail "the uninstaller did not ask again on Retry while the program ran"
# Cancel: the copy that asked ends, and the installation stays as it was.
xdotool windowfocus --sync "$asked_again" key Escape
for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name '^Odstranitev Kavrin' || true)" ] && break
    sleep 0.2
done
[ -z "$(xdotool search --onlyvisible --name '^Odstranitev Kavrin' || true)" ] ||
    fail "the uninstaller did not end when it was cancelled"
wait "$asking_pid" || true
asking_pid=
[ "$(installation_state)" = "$before" ] || fail "the cancelled uninstaller changed the installation"

click_at "$window" "${demo_zapri_at[@]}"
exit_code=0
wait "$program_pid" || exit_code=$?
program_pid=
[ "$exit_code" -eq 0 ] || fail "the program ended with exit code $exit_code after Zapri"
[ "$(mark_seen)" = 0 ] || fail "the running mark outlived the program"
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

step "upgrading the closed program to $newer_version silently"
cp "$folder/Book.db" "$check/book-before"
cp -r "$folder/Prenosi" "$check/prenosi-before"
timeout 300 wine "$newer_setup" /S >"$check/logs/upgrade.log" 2>&1 || fail "the silent upgrade failed"
timeout 60 wineserver -w || fail "Wine did not come to rest after the upgrade"
# Exactly the newer version's files: none of the older one stays behind.
[ "$(cd "$folder" && find . -type f ! -path './Prenosi/*' ! -name 'Book.db' | sed 's|^\./||' | sort)" = \
    "$(printf '%s\n' "${upgraded[@]}" Uninstall.exe | sort)" ] ||
    fail "after the upgrade the folder holds $(cd "$folder" && find . -type f ! -path './Prenosi/*' | tr '\n' ' ')"
for file in "${upgraded[@]}"; do
    cmp -s "$check/newer/$file" "$folder/$file" || fail "the upgrade left the older $file"
done
verify_signatures "$folder/Uninstall.exe"
cmp -s "$check/book-before" "$folder/Book.db" || fail "the upgrade changed Book.db"
diff -r "$check/prenosi-before" "$folder/Prenosi" >/dev/null || fail "the upgrade changed Prenosi"
for shortcut in "${shortcuts[@]}"; do
    python3 "$facts" shortcut "$shortcut" "$folder_windows\\Kavrin.exe" "$folder_windows" >&2 ||
        fail "wrong shortcut after the upgrade"
done
python3 "$facts" entry "$WINEPREFIX/user.reg" "$folder_windows" "$newer_version" "$publisher" >&2 ||
    fail "wrong uninstall entry after the upgrade"

# The upgraded program on a Wine desktop, which draws the window's frame, for the README.
(cd "$folder" && exec timeout 120 wine explorer /desktop=Kavrin,760x620 "$folder/Kavrin.exe") \
    >"$check/logs/desktop.log" 2>&1 &
program_pid=$!
window="$(main_window)" || fail "the upgraded program did not show its window on a Wine desktop"
sleep 2
click_at "$window" "${demo_novak_row_at[@]}"
sleep 1
desktop="$(visible_window '^Kavrin - Wine desktop$' 30)" || fail "no Wine desktop for the upgraded program"
import -window "$desktop" "$check/screenshots/kavrin-wine.png"
click_at "$window" "${demo_zapri_at[@]}"
wait "$program_pid" || fail "the upgraded program did not end with Zapri on a Wine desktop"
program_pid=
timeout 60 wineserver -w || fail "Wine did not come to rest after the upgraded program"

step "uninstalling silently"
rm -rf "$check/prenosi-before"
cp -r "$folder/Prenosi" "$check/prenosi-before"
timeout 120 wine "$folder/Uninstall.exe" /S >"$check/logs/uninstall.log" 2>&1 || fail "the silent uninstall failed"
# The uninstaller goes on in a copy of itself after the first one ends.
timeout 120 wineserver -w || fail "Wine did not come to rest after the uninstall"
for file in "${upgraded[@]}" Uninstall.exe; do
    [ ! -e "$folder/$file" ] || fail "the uninstaller left $file"
done
for plugins in $(cd "$check/newer" && find . -mindepth 1 -type d); do
    [ ! -e "$folder/$plugins" ] || fail "the uninstaller left the folder $plugins"
done
[ -f "$folder/Book.db" ] || fail "the uninstaller removed Book.db"
diff -r "$check/prenosi-before" "$folder/Prenosi" >/dev/null || fail "the uninstaller changed Prenosi"
for shortcut in "${shortcuts[@]}"; do
    [ ! -e "$shortcut" ] || fail "the uninstaller left $shortcut"
done
python3 "$facts" no-entry "$WINEPREFIX/user.reg" >&2 || fail "the uninstall entry stays"

step "passed: installed $older_version, refreshed ${#fetched[@]} files, refused to change it while it ran, upgraded it to $newer_version, uninstalled; screenshots in $check/screenshots"

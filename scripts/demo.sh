#!/usr/bin/env bash
# Builds a demo configuration of Kavrin whose main profile points at a local FTP server,
# starts that server over sample client files, creates a demo client book and starts the
# program. Without a display it runs under Xvfb, presses Osveži itself, saves screenshots
# and prints which files moved from the server into Prenosi.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh" --demo

source "$root/scripts/demo-data.sh"

demo="$root/demo"
build="$root/build/demo"
server_root="$demo/server"
work="$demo/work"
shots="$demo/screenshots"
remote="$server_root/Sorvanta/Kavrin"
rm -rf "$demo"
mkdir -p "$remote" "$work" "$shots"
write_demo_files "$remote"
write_demo_book "$work/Book.db"

cleanup() {
    stop_demo_server
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
# The server first: its port goes into the demo build's profile.
start_demo_server "$server_root" "$demo"
port="$demo_ftp_port"
user="$demo_ftp_user"
password="$demo_ftp_password"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_TESTS=OFF \
    -DKAVRIN_FTP_HOST=127.0.0.1 -DKAVRIN_FTP_PORT="$port" \
    -DKAVRIN_FTP_USER="$user" -DKAVRIN_FTP_PASSWORD="$password" >/dev/null
cmake --build "$build" -j "$(nproc)" --target Kavrin
program="$build/src/Kavrin"
prenosi="$build/src/Prenosi"
rm -rf "$prenosi"

echo "Demo FTP server on 127.0.0.1:$port over $server_root"
echo "Waiting on the server: $(ls "$remote" | tr '\n' ' ')"
before="$(ls "$remote")"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    (cd "$work" && "$program")
else
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY="$display"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    (cd "$work" && exec "$program") &
    program_pid=$!
    window="$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmira - Kavrin 1.0$' | head -n1)"
    sleep 1
    import -window root "$shots/1-before.png"
    xdotool mousemove --window "$window" "${demo_osvezi_at[@]}" click 1
    for _ in $(seq 300); do
        sleep 0.2
        [ -z "$(demo_fetched_in "$remote")" ] && break
    done
    sleep 1.5
    import -window root "$shots/2-after.png"
    # A click on Mizarstvo Novak's row shows that client's files in the transfer folder.
    xdotool mousemove --window "$window" "${demo_novak_row_at[@]}" click 1
    sleep 0.5
    import -window root "$shots/3-client-files.png"
    xdotool mousemove --window "$window" "${demo_zapri_at[@]}" click 1
    for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$program_pid" 2>/dev/null || true
    echo "Screenshots in $shots"
fi

echo "Moved from the server into $prenosi:"
comm -23 <(echo "$before") <(ls "$remote") | sed 's/^/  /'
echo "Still on the server:"
ls "$remote" | sed 's/^/  /'
echo "In Prenosi:"
ls "$prenosi" 2>/dev/null | sed 's/^/  /'

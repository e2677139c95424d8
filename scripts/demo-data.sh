# shellcheck shell=bash
# Sourced by the demo and the installer check: the sample client files, the client book
# and the local FTP server that serves them, and where the main window's buttons are.

demo_ftp_user=demo
demo_ftp_password=demo-geslo-2026
# The files a refresh fetches: those of the active clients.
demo_fetched='^(12345678|87654321)_'

# The names of the files in a folder that a refresh fetches; with -v after the folder,
# the names of all others.
demo_fetched_in() {
    find "$1" -maxdepth 1 -type f -printf '%f\n' | sort | grep -E ${2:+"$2"} "$demo_fetched" || true
}

# Points of the main window's client area. Osveži and Zapri sit on the page at (272, 393)
# and (360, 393), 81 x 72; the page starts under the tab row of the page control at (8, 8).
# In the order by name, Mizarstvo Novak's row is the grid's third.
# shellcheck disable=SC2034 # used by the scripts that source this file
demo_osvezi_at=(321 478)
# shellcheck disable=SC2034
demo_zapri_at=(409 478)
# shellcheck disable=SC2034
demo_novak_row_at=(139 199)

# Sample files: several for one client, an already imported one, an inactive client's,
# and one of no client at all.
write_demo_files() {
    local remote="$1" name
    mkdir -p "$remote"
    for name in 12345678_2026-11.xml 12345678_2026-12.xml 12345678_racuni.csv \
                87654321_2026-12.xml Uvozeno-87654321_2026-11.xml \
                55511122_2026-12.xml 99999999_neznan.xml; do
        printf '<?xml version="1.0"?>\n<podatki datoteka="%s"/>\n' "$name" > "$remote/$name"
    done
}

# A client book of an older layout; the program brings it to its own structure at start.
write_demo_book() {
    /usr/bin/python3 - "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("create table book (Zapst integer primary key autoincrement, Davcna text, Naziv text, Aktiven boolean)")
db.executemany("insert into book (Davcna, Naziv, Aktiven) values (?, ?, ?)", [
    ("12345678", "Mizarstvo Novak", 1),
    ("87654321", "Cvetličarna Žan", 1),
    ("55511122", "Šivilja Čebela", 0),
    ("44433322", "Avtoprevozi Kos", 1),
])
db.commit()
PY
}

# Starts the FTP server over a root folder on 127.0.0.1 and sets demo_ftp_port; a third
# argument passes options on to it ("tls=1"). Its input is a pipe this shell holds open, so
# it ends with this shell even when that is killed.
start_demo_server() {
    local server_root="$1" logs="$2" options=("${@:3}")
    local repo
    repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    rm -f "$logs/ftp-stdin" "$logs/ftp-port"
    mkfifo "$logs/ftp-stdin"
    exec {demo_ftp_stdin}<>"$logs/ftp-stdin"
    /usr/bin/python3 "$repo/tests/support/ftp_server.py" "$server_root" "$demo_ftp_user" "$demo_ftp_password" \
        "$logs/ftp-commands.log" "${options[@]}" <&"$demo_ftp_stdin" >"$logs/ftp-port" 2>"$logs/ftp-server.log" &
    demo_ftp_pid=$!
    for _ in $(seq 100); do
        [ -s "$logs/ftp-port" ] && break
        sleep 0.1
    done
    demo_ftp_port="$(head -n1 "$logs/ftp-port")"
    [ -n "$demo_ftp_port" ] || { echo "The demo FTP server did not start (log: $logs/ftp-server.log)." >&2; return 1; }
}

stop_demo_server() {
    [ -n "${demo_ftp_pid:-}" ] && kill "$demo_ftp_pid" 2>/dev/null
    return 0
}

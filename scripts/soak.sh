#!/usr/bin/env bash
# Crash soak, not part of the test suite: refresh runs over mixed files (0 B to tens of MiB)
# on a local server, each killed with SIGKILL at a random moment and then run again to its
# end. After every kill each file ever served must be still on the server or whole (by its
# hash) under its own name in Prenosi (a file that is neither, or other bytes under its
# name, is lost); after the run that follows the kill no temporary file may be left.
# Usage: scripts/soak.sh [KILLS]   (default 50)   Prints "N kills, M lost".
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kills="${1:-50}"
case "$kills" in
    '' | *[!0-9]*) echo "usage: $0 [kills]" >&2; exit 2 ;;
esac
bash "$root/scripts/install-deps.sh"

build="$root/build/soak"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRIN_BUILD_TESTS=ON -DKAVRIN_BUILD_BENCH=ON \
    >/dev/null
cmake --build "$build" -j 2 --target KavrinBench >/dev/null
program="$build/bench/KavrinBench"
prenosi="$build/bench/Prenosi"
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d /tmp/kavrin-soak-XXXXXX)"
remote="$work/server/Sorvanta/Kavrin"
book="$work/book"
mkdir -p "$remote" "$book"
rm -rf "$prenosi"
: >"$work/manifest" # name and hash of every file served and not yet checked off

# The server ends when its standard input closes: this script holds it open on fd 3.
mkfifo "$work/server-input"
/usr/bin/python3 "$root/tests/support/ftp_server.py" "$work/server" kavrin prenos-test "$work/ftp.log" \
    <"$work/server-input" >"$work/port" 2>"$work/ftp-server.log" &
server_pid=$!
exec 3>"$work/server-input"
cleanup() {
    exec 3>&-
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(head -n1 "$work/port")"
[ -n "$port" ] || { echo "The local FTP server did not start." >&2; exit 1; }

# Three active clients, 30000001 to 30000003.
(cd "$book" && "$program" book 3)
taxes=(30000001 30000002 30000003)
sizes=(0 1 4096 65537 1048583 5242880 20971520 41943040)

# A few new files for the clients, unless the server still holds enough.
serve_round() {
    local round=$1 count
    count="$(find "$remote" -type f | wc -l)"
    [ "$count" -ge 6 ] && return
    for i in 0 1 2 3; do
        local tax="${taxes[RANDOM % ${#taxes[@]}]}" size="${sizes[RANDOM % ${#sizes[@]}]}"
        local name="${tax}_r${round}_${i}.bin"
        head -c "$size" /dev/urandom >"$remote/$name"
        echo "$name $(sha256sum "$remote/$name" | cut -d' ' -f1)" >>"$work/manifest"
    done
}

# Each file of the manifest: on the server, or whole in Prenosi (then checked off).
lost=0
check_files() {
    local kept="$work/manifest.kept" name hash local_hash
    : >"$kept"
    while read -r name hash; do
        local_hash=""
        [ -f "$prenosi/$name" ] && local_hash="$(sha256sum "$prenosi/$name" | cut -d' ' -f1)"
        if [ -n "$local_hash" ] && [ "$local_hash" != "$hash" ]; then
            echo "lost: $name is in Prenosi with other bytes" >&2
            lost=$((lost + 1))
        elif [ -f "$remote/$name" ]; then
            echo "$name $hash" >>"$kept"
        elif [ -n "$local_hash" ]; then
            rm -f "$prenosi/$name"
        else
            echo "lost: $name is neither on the server nor in Prenosi" >&2
            lost=$((lost + 1))
        fi
    done <"$work/manifest"
    mv "$kept" "$work/manifest"
}

temporary_files() {
    find "$prenosi" -maxdepth 1 -type f -name '.*.part' 2>/dev/null | wc -l
}

done_kills=0
left_temporary=0
stale=0
full_ms=3000 # the length of a whole run, measured anew after every kill
deadline=$((SECONDS + kills * 60))
for round in $(seq 1 $((kills * 3))); do
    [ "$done_kills" -ge "$kills" ] && break
    [ "$SECONDS" -ge "$deadline" ] && { echo "The soak ran out of time." >&2; break; }
    serve_round "$round"

    start_ms=$(date +%s%3N)
    (cd "$book" && exec "$program" refresh "$port") >/dev/null 2>&1 &
    pid=$!
    delay_ms=$((RANDOM * RANDOM % (full_ms * 12 / 10 + 1)))
    sleep "$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"
    kill -KILL "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    if [ "$status" -ne 137 ]; then
        # The run ended before the kill: now its length is known.
        full_ms=$(($(date +%s%3N) - start_ms))
        check_files
        continue
    fi
    done_kills=$((done_kills + 1))
    check_files
    [ "$(temporary_files)" -gt 0 ] && left_temporary=$((left_temporary + 1))

    # The run after the kill, to its end: it must clear what the killed one left.
    start_ms=$(date +%s%3N)
    (cd "$book" && timeout 300 "$program" refresh "$port") >/dev/null 2>&1 || echo "A run failed." >&2
    full_ms=$(($(date +%s%3N) - start_ms))
    check_files
    if [ "$(temporary_files)" -gt 0 ]; then
        echo "temporary files left after a whole run" >&2
        stale=$((stale + 1))
    fi
done
echo "$left_temporary kills left a temporary file; $stale whole runs after a kill left one."
echo "$done_kills kills, $lost lost"
[ "$lost" -eq 0 ] && [ "$stale" -eq 0 ]

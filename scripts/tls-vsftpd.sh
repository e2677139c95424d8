#!/usr/bin/env bash
# One whole refresh run against vsftpd with explicit TLS, as a common server has it: TLS
# required for the login and the data (its defaults once ssl_enable=YES), and data
# connections refused unless they resume the control connection's TLS session
# (require_ssl_reuse=YES, its default). Checks that every file arrived whole and was deleted
# on the server, and that vsftpd saw every data connection resume the session.
#
# Needs root: vsftpd runs as root and logs in a local user, which this script makes for
# the run and removes again, also when the run fails or is stopped. Everything listens on
# 127.0.0.1 only. The test command runs it for both builds.
# Usage: scripts/tls-vsftpd.sh [--windows] [BUILD]
#   BUILD: a build folder configured with -DKAVRIN_BUILD_BENCH=ON whose KavrinBench drives the
#   run (default build/bench, configured here); --windows: the Windows build's, under Wine
#   (default build/windows-test).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "tls-vsftpd.sh: run as root (vsftpd and its local user need it)" >&2; exit 2; }
windows=
if [ "${1:-}" = --windows ]; then
    windows=1
    shift
fi

bash "$root/scripts/install-deps.sh" --vsftpd
if [ -n "$windows" ]; then
    build="${1:-$root/build/windows-test}"
    if [ -z "${1:-}" ]; then
        source "$root/scripts/windows-env.sh"
        kavrin_windows_configure "$root" "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_TESTS=ON \
            -DKAVRIN_BUILD_BENCH=ON >/dev/null
    fi
    driver=KavrinBench.exe
else
    build="${1:-$root/build/bench}"
    [ -n "${1:-}" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRIN_BUILD_BENCH=ON \
        -DKAVRIN_BUILD_TESTS=ON >/dev/null
    driver=KavrinBench
fi
cmake --build "$build" -j2 --target KavrinBench
build="$(cd "$build" && pwd)"

account="kavrintls$$"
password="Tls-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
work="$(mktemp -d /tmp/kavrin-vsftpd.XXXXXX)"
vsftpd_pid=""
cleanup() {
    if [ -n "$vsftpd_pid" ]; then
        kill "$vsftpd_pid" 2>/dev/null || true
        wait "$vsftpd_pid" 2>/dev/null || true
    fi
    if id "$account" >/dev/null 2>&1; then
        userdel "$account"
    fi
    [ ! -d "$work/wine" ] || WINEPREFIX="$work/wine" timeout 20 wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A stopped run removes the user too: the EXIT trap runs on these only through exit.
trap 'exit 130' INT
trap 'exit 143' TERM HUP
# The local user must reach its home through this folder.
chmod 755 "$work"

mkdir -p "$work/home/Sorvanta/Kavrin" "$work/empty" "$work/run" "$work/expected"
useradd --no-create-home --home-dir "$work/home" --shell /bin/sh "$account"
echo "$account:$password" | chpasswd
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -keyout "$work/server.pem" -out "$work/certificate.pem" 2>/dev/null
cat "$work/certificate.pem" >>"$work/server.pem"

# Three clients with two files each (one of several MiB), and files of nobody in the book.
clients=3
first=20000001
for ((i = 0; i < clients; ++i)); do
    n=$((first + i))
    head -c $((5 * 1024 * 1024 + i)) /dev/urandom >"$work/expected/${n}_velika.bin"
    echo "<stranka n=\"$n\"/>" >"$work/expected/${n}_a.xml"
done
cp "$work/expected/"* "$work/home/Sorvanta/Kavrin/"
echo "<nihce/>" >"$work/home/Sorvanta/Kavrin/99999999_z.xml"
echo "<uvozeno/>" >"$work/home/Sorvanta/Kavrin/Uvozeno-${first}_star.xml"
chown -R "$account" "$work/home"

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat >"$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
pam_service_name=vsftpd
secure_chroot_dir=$work/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
ssl_enable=YES
ssl_ciphers=HIGH
rsa_cert_file=$work/server.pem
rsa_private_key_file=$work/server.pem
debug_ssl=YES
log_ftp_protocol=YES
xferlog_enable=YES
xferlog_std_format=NO
vsftpd_log_file=$work/vsftpd.log
EOF
vsftpd "$work/vsftpd.conf" &
vsftpd_pid=$!
for ((tries = 0; tries < 50; ++tries)); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1).close()" 2>/dev/null && break
    sleep 0.1
done

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# The program's transfer folder lies beside it: a copy of the driver in the run folder.
cp "$build/bench/$driver" "$work/run/"
drive() {
    if [ -n "$windows" ]; then
        # The build's Wine prefix, unless it belongs to another user (a run through sudo).
        local prefix=()
        [ ! -e "$build/wine-prefix" ] || [ -O "$build/wine-prefix" ] || prefix=(--prefix="$work/wine")
        "$build/wine-run.sh" "${prefix[@]}" --seconds=300 --no-log "$work/run/$driver" "$@"
    else
        timeout 300 "$work/run/$driver" "$@"
    fi
}
if ! (cd "$work/run" && export QT_QPA_PLATFORM=offscreen && drive book "$clients" "$first" &&
    drive refresh "$port" "$account" "$password"); then
    fail "the refresh run ended with an error"
fi
for file in "$work/expected/"*; do
    name="$(basename "$file")"
    cmp -s "$file" "$work/run/Prenosi/$name" || fail "$name did not arrive whole"
    [ ! -e "$work/home/Sorvanta/Kavrin/$name" ] || fail "$name is still on the server"
done
left="$(ls "$work/home/Sorvanta/Kavrin" | tr '\n' ' ')"
[ "$left" = "99999999_z.xml Uvozeno-${first}_star.xml " ] || fail "the server kept: $left"

log="$work/vsftpd.log"
logins="$(grep -c 'OK LOGIN' "$log" || true)"
sessions="$(grep -c 'SSL version: .*, not reused' "$log" || true)"
resumed="$(grep -c 'SSL version: .*, reused' "$log" || true)"
# A listing per client and a download per file, each on a data connection of its own.
[ "$logins" -eq "$clients" ] || fail "$logins logins for $clients clients"
[ "$sessions" -eq "$clients" ] || fail "$sessions TLS control connections for $clients clients"
[ "$resumed" -eq $((clients * 3)) ] || fail "$resumed resumed data connections, $((clients * 3)) expected"
! grep -q '"522 ' "$log" || fail "vsftpd refused a data connection: $(grep '"522 ' "$log" | head -1)"
grep -q '"PROT P"' "$log" || fail "no PROT P"

build_kind="the Linux build"
[ -z "$windows" ] || build_kind="the Windows build under Wine"
echo "vsftpd $(dpkg-query -W -f='${Version}' vsftpd), $(grep -m1 -o 'SSL version: [^,]*' "$log"), $build_kind"
echo "logins $logins (each inside TLS), data connections resuming the session: $resumed of $((clients * 3))"
if [ "$failures" -ne 0 ]; then
    echo "tls-vsftpd.sh: $failures check(s) failed; vsftpd's log:"
    cat "$log"
    exit 1
fi
echo "tls-vsftpd.sh: every file arrived whole and left the server"

#!/usr/bin/env bash
# Tries the program against the FTP servers Debian ships, in the TLS configurations people
# run, as a new user would: vsftpd, proftpd with mod_tls and pure-ftpd, each on 127.0.0.1,
# one refresh run per configuration and build (the Linux build's KavrinBench and the
# Windows build's under Wine), with the loopback captured. Prints one line per run: the
# files that moved, whatever crossed in clear (the password, a file's bytes, a listing),
# and how many data connections resumed the control connection's TLS session.
#
# Needs root (the servers and their local user, which the script makes and removes, and
# the capture). proftpd and pure-ftpd conflict with each other and with vsftpd as Debian
# packages: they are unpacked into the run's own folder, not installed.
# Usage: scripts/tls-servers.sh [LINUX_BUILD [WINDOWS_BUILD]]
#   default build/test and build/windows-test, each configured with -DKAVRIN_BUILD_BENCH=ON;
#   an empty argument leaves that build out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "tls-servers.sh: run as root" >&2; exit 2; }
linux_build="${1-$root/build/test}"
windows_build="${2-$root/build/windows-test}"
[ -z "$linux_build" ] || linux_build="$(cd "$linux_build" && pwd)"
[ -z "$windows_build" ] || windows_build="$(cd "$windows_build" && pwd)"

bash "$root/scripts/install-deps.sh" --vsftpd
missing=()
for package in tcpdump libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"

work="$(mktemp -d /tmp/kavrin-servers.XXXXXX)"
chmod 755 "$work"
account="kavrinsrv$$"
password="Srv-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
server_pid="" capture_pid=""
stop_server() {
    local pid
    for pid in $server_pid $capture_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    server_pid="" capture_pid=""
}
cleanup() {
    stop_server
    ! id "$account" >/dev/null 2>&1 || userdel "$account"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

(cd "$work" && apt-get download proftpd-core proftpd-mod-crypto pure-ftpd >/dev/null 2>&1) ||
    { echo "tls-servers.sh: cannot download proftpd and pure-ftpd" >&2; exit 1; }
for deb in "$work"/*.deb; do
    dpkg-deb -x "$deb" "$work/unpacked"
done
proftpd="$work/unpacked/usr/sbin/proftpd"
pure_ftpd="$work/unpacked/usr/sbin/pure-ftpd"

mkdir -p "$work/home" "$work/empty"
useradd --no-create-home --home-dir "$work/home" --shell /bin/sh "$account"
echo "$account:$password" | chpasswd
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null
cat "$work/key.pem" "$work/certificate.pem" >"$work/server.pem"

# Three clients, four files among them (one of 2 MiB), and two files no refresh takes.
clients=3
first=20000001
marker="KAVRIN-MARKER-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
mkdir -p "$work/expected"
for ((i = 0; i < clients; ++i)); do
    echo "<stranka n=\"$((first + i))\" oznaka=\"$marker\"/>" >"$work/expected/$((first + i))_a.xml"
done
{ echo "$marker"; head -c $((2 * 1024 * 1024)) /dev/urandom; } >"$work/expected/${first}_velika.bin"
serve_files() {
    rm -rf "$work/home/Sorvanta"
    mkdir -p "$work/home/Sorvanta/Kavrin"
    cp "$work/expected/"* "$work/home/Sorvanta/Kavrin/"
    echo "<nihce/>" >"$work/home/Sorvanta/Kavrin/99999999_z.xml"
    echo "<uvozeno/>" >"$work/home/Sorvanta/Kavrin/Uvozeno-${first}_star.xml"
    chown -R "$account" "$work/home"
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {
    local tries
    for ((tries = 0; tries < 100; ++tries)); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 1).close()" 2>/dev/null && return
        sleep 0.1
    done
    return 1
}

# start_vsftpd PORT PASSIVE_FROM PASSIVE_TO [SETTING...]: ssl_enable=YES and its defaults unless
# the settings say otherwise.
start_vsftpd() {
    local port="$1" from="$2" to="$3"
    shift 3
    {
        printf '%s\n' listen=YES listen_ipv6=NO listen_address=127.0.0.1 "listen_port=$port" background=NO \
            anonymous_enable=NO local_enable=YES write_enable=YES pam_service_name=vsftpd \
            "secure_chroot_dir=$work/empty" seccomp_sandbox=NO isolate=NO isolate_network=NO \
            "pasv_min_port=$from" "pasv_max_port=$to" ssl_enable=YES "rsa_cert_file=$work/server.pem" \
            "rsa_private_key_file=$work/server.pem" "vsftpd_log_file=$work/server.log"
        printf '%s\n' "$@"
    } >"$work/vsftpd.conf"
    vsftpd "$work/vsftpd.conf" >"$work/server.out" 2>&1 &
    server_pid=$!
}

# start_proftpd PORT PASSIVE_FROM PASSIVE_TO TLS_REQUIRED: mod_tls with its defaults, which
# require a data connection to resume the control connection's session.
start_proftpd() {
    cat >"$work/proftpd.conf" <<EOF
ServerType standalone
DefaultServer on
DefaultAddress 127.0.0.1
SocketBindTight on
UseIPv6 off
Port $1
PassivePorts $2 $3
User nobody
Group nogroup
PidFile $work/proftpd.pid
ScoreboardFile $work/proftpd.scoreboard
DelayTable none
WtmpLog off
SystemLog $work/server.log
AuthOrder mod_auth_unix.c
AuthPAM off
RequireValidShell off
DefaultRoot ~
AllowOverwrite on
ModulePath $work/unpacked/usr/lib/proftpd
LoadModule mod_tls.c
TLSEngine on
TLSLog $work/tls.log
TLSProtocol TLSv1.2 TLSv1.3
TLSRSACertificateFile $work/certificate.pem
TLSRSACertificateKeyFile $work/key.pem
TLSVerifyClient off
TLSRequired $4
EOF
    "$proftpd" -n -q -c "$work/proftpd.conf" >"$work/server.out" 2>&1 &
    server_pid=$!
}

# start_pure_ftpd PORT PASSIVE_FROM PASSIVE_TO TLS_LEVEL: 1 TLS optional, 2 required for the
# login, 3 required for the login and the data.
start_pure_ftpd() {
    "$pure_ftpd" -S "127.0.0.1,$1" -p "$2:$3" -Y "$4" -2 "$work/server.pem" -l unix -E -A -H \
        >"$work/server.out" 2>&1 &
    server_pid=$!
}

# The book and the driver of a build, in a run folder of its own.
prepare_build() {
    local kind="$1" build="$2" run="$work/run-$1" driver=KavrinBench
    [ "$kind" = linux ] || driver=KavrinBench.exe
    [ -f "$build/bench/$driver" ] || { echo "tls-servers.sh: no $build/bench/$driver" >&2; exit 1; }
    mkdir -p "$run"
    cp "$build/bench/$driver" "$run/"
    (cd "$run" && drive "$kind" "$build" book "$clients" "$first" >/dev/null)
}

drive() {
    local kind="$1" build="$2" run="$work/run-$1"
    shift 2
    export QT_QPA_PLATFORM=offscreen
    if [ "$kind" = linux ]; then
        timeout 300 "$run/KavrinBench" "$@"
    else
        "$build/wine-run.sh" --seconds=300 --no-log "$run/KavrinBench.exe" "$@"
    fi
}

# trial NAME SERVER [ARGUMENTS...]: one refresh run of each build against the server so
# started, and a line for each.
trial() {
    local name="$1" server="$2" kind build port from to outcome moved file line tries size
    shift 2
    for kind in linux windows; do
        build="$linux_build"
        [ "$kind" = linux ] || build="$windows_build"
        [ -n "$build" ] || continue
        serve_files
        rm -rf "$work/run-$kind/Prenosi" "$work/server.log" "$work/tls.log"
        port="$(free_port)"
        from=$((10000 + RANDOM % 20000)) # below the system's ephemeral ports
        to=$((from + 50))
        "start_$server" "$port" "$from" "$to" "$@"
        wait_for_port "$port" || { echo "tls-servers.sh: $name did not start: $(cat "$work/server.out")" >&2; exit 1; }
        tcpdump -i lo -s 0 -B 65536 -U -w "$work/capture.pcap" "tcp and (port $port or portrange $from-$to)" \
            2>"$work/tcpdump.log" &
        capture_pid=$!
        timeout 10 sh -c "until grep -q listening '$work/tcpdump.log'; do sleep 0.1; done"
        outcome=ok
        (cd "$work/run-$kind" && drive "$kind" "$build" refresh "$port" "$account" "$password" \
            >"$work/refresh.log" 2>&1) || outcome="run failed"
        # tcpdump reads the kernel's buffer behind the traffic and drops what is left there
        # when it ends: it ends once the capture has stopped growing (at most 30 s).
        for ((tries = 0; tries < 30; ++tries)); do
            size="$(stat -c %s "$work/capture.pcap")"
            sleep 1
            [ "$(stat -c %s "$work/capture.pcap")" != "$size" ] || break
        done
        stop_server
        moved=0
        for file in "$work/expected/"*; do
            cmp -s "$file" "$work/run-$kind/Prenosi/$(basename "$file")" &&
                [ ! -e "$work/home/Sorvanta/Kavrin/$(basename "$file")" ] && moved=$((moved + 1))
        done
        line="$(python3 "$root/scripts/tls_capture.py" "$work/capture.pcap" "$port" "$from" "$to" \
            "PASS $password" "$marker" 99999999_z.xml)"
        printf '%-44s %-8s %-10s moved %d of 4; %s\n' "$name" "$kind" "$outcome" "$moved" "$line"
    done
}

for kind in linux windows; do
    build="$linux_build"
    [ "$kind" = linux ] || build="$windows_build"
    [ -z "$build" ] || prepare_build "$kind" "$build"
done

echo "secrets searched for in clear: the password (PASS), the files' marker, a name only a listing holds"
trial "vsftpd, ssl_enable=YES, its defaults" vsftpd
trial "vsftpd, require_ssl_reuse=NO" vsftpd require_ssl_reuse=NO
trial "vsftpd, TLS optional" vsftpd force_local_logins_ssl=NO force_local_data_ssl=NO
trial "vsftpd, no TLS at all" vsftpd ssl_enable=NO
trial "proftpd + mod_tls, TLS optional" proftpd off
trial "proftpd + mod_tls, TLS required" proftpd on
trial "pure-ftpd --tls=1 (optional)" pure_ftpd 1
trial "pure-ftpd --tls=2 (login)" pure_ftpd 2
trial "pure-ftpd --tls=3 (login and data)" pure_ftpd 3

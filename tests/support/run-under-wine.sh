#!/usr/bin/env bash
# Runs one Windows test program under Wine; the cross build's CTest calls it for every test:
#   run-under-wine.sh --prefix=DIR --path=DIRS --plugins=DIR --seconds=N [--no-log] PROGRAM.exe [ARGUMENTS...]
# --prefix: the build's own Wine prefix, made on first use; --path: the folders of the DLLs
# the program loads, separated by ":"; --plugins: Qt's plugin folder; --seconds: after this
# long the program is killed and the run fails; --no-log: the program is no Qt Test program
# and gets no log file argument. A later option of a kind overrides an earlier one: the
# build's wine-run.sh calls this with the build's settings, and its callers add their own.
#
# Wine hands no QT_ variable to a Windows program but passes WINEQT_X on as QT_X, and
# WINEPATH as PATH. Qt Test writes its log to a file, printed here afterwards: without a
# console, a Windows program's output would go to the debugger channel. Wine's own
# messages are switched off. The FTP test servers come from a launcher on this side,
# ftp_server_launcher.py, since a Windows program under Wine cannot start Linux programs.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

prefix= dll_path= plugins= seconds= test_log=1
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix=*) prefix="${1#*=}" ;;
        --path=*) dll_path="${1#*=}" ;;
        --plugins=*) plugins="${1#*=}" ;;
        --seconds=*) seconds="${1#*=}" ;;
        --no-log) test_log= ;;
        *) break ;;
    esac
    shift
done
[ -n "$prefix" ] && [ -n "$seconds" ] && [ $# -gt 0 ] || { echo "run-under-wine: see the usage at its top" >&2; exit 2; }
program="$1"
shift
name="$(basename "$program" .exe)"

# A Unix path as a Windows program under Wine names it: the drive Z: is the Unix root.
windows_path() {
    local path="Z:$1"
    echo "${path//\//\\}"
}
wine_dll_path=
IFS=: read -ra dll_folders <<<"$dll_path"
for folder in "${dll_folders[@]}"; do
    wine_dll_path+="$(windows_path "$folder");"
done
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEPATH="$wine_dll_path" WINEQT_PLUGIN_PATH="$(windows_path "$plugins")"
# No offer to install Mono or Gecko, which would wait for an answer.
export WINEDLLOVERRIDES="mscoree,mshtml="
for variable in $(compgen -e); do
    case "$variable" in QT_*) export "WINE$variable=${!variable}" ;; esac
done

# One initialisation of the prefix, however many tests start at once; then one Wine
# session for the whole run, which ends a minute after the last test.
mkdir -p "$(dirname "$prefix")"
(
    flock -w 300 9 || { echo "run-under-wine: the prefix $prefix stays locked" >&2; exit 1; }
    [ -f "$prefix/system.reg" ] || timeout 300 wineboot --init >/dev/null 2>&1 ||
        { echo "run-under-wine: wineboot could not make $prefix" >&2; exit 1; }
) 9>"$prefix.lock" || exit 1
wineserver -p60 </dev/null >/dev/null 2>&1 || true # refused when it runs already

# Wine draws a Windows program's real windows on an X display: the tests that start the
# built program and handle its windows need one, so a program without one gets its own.
display_pid=
if [ -z "${DISPLAY:-}" ]; then
    display_file="$(mktemp)"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 -dpi 96 3>"$display_file" >/dev/null 2>&1 &
    display_pid=$!
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    [ -s "$display_file" ] || { echo "run-under-wine: Xvfb gave no display" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$display_file")"
    rm -f "$display_file"
fi

log="$(mktemp --suffix=.txt)"
output="$(mktemp)"
port_file="$(mktemp)"
key="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
KAVRIN_FTP_SERVER_LAUNCHER_KEY="$key" /usr/bin/python3 "$here/ftp_server_launcher.py" >"$port_file" 2>>"$output" &
launcher=$!
trap 'kill "$launcher" $display_pid 2>/dev/null; rm -f "$log" "$output" "$port_file"' EXIT
for _ in $(seq 100); do
    [ -s "$port_file" ] && break
    sleep 0.1
done
[ -s "$port_file" ] || { echo "run-under-wine: the FTP server launcher did not start" >&2; exit 1; }
export KAVRIN_FTP_SERVER_LAUNCHER="127.0.0.1:$(head -n1 "$port_file")" KAVRIN_FTP_SERVER_LAUNCHER_KEY="$key"

# The program's own output goes to a file too: the helper processes Wine starts for a
# session inherit it and would hold CTest's pipe open for as long as they live.
log_arguments=()
[ -z "$test_log" ] || log_arguments=(-o "$(windows_path "$log"),txt")
timeout --kill-after=10 "$seconds" wine "$program" "${log_arguments[@]}" "$@" >"$output" 2>&1
status=$?
cat "$log" "$output"
case "$status" in
    124 | 137) echo "$name: killed after $seconds s" ;;
esac
exit "$status"

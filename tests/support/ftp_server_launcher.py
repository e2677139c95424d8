#!/usr/bin/python3
"""Starts test FTP servers (ftp_server.py) for test programs that cannot start Linux
programs themselves: Windows test programs under Wine.

Usage: ftp_server_launcher.py

Listens on 127.0.0.1 at a port the system chooses and prints that port on one line. A
test program connects and sends one line of JSON:

    {"key": KEY, "arguments": [SCRIPT, ...], "errorFile": PATH}

KEY must equal the environment variable KAVRIN_FTP_SERVER_LAUNCHER_KEY of the launcher;
SCRIPT must be the ftp_server.py beside this file. The launcher runs this Python with the
arguments unchanged, except that every argument that is a Windows path on a drive letter
becomes the Unix path Wine gives that drive (the links in $WINEPREFIX/dosdevices), and
sends the server's first line back as "port N", or "error TEXT". The server's error output
goes to errorFile. The server lives as long as the connection: "stop" or the end of the
connection ends it, and "stopped" answers once it has ended.

The launcher ends when the process that started it ends, or after KAVRIN_LAUNCHER_HOURS
(1 by default) at the latest, and takes its servers with it.
"""

import json
import os
import re
import socketserver
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_SCRIPT = os.path.join(HERE, "ftp_server.py")
MAX_SERVERS = 32
PORT_WAIT_SECONDS = 15
STOP_WAIT_SECONDS = 3
DRIVE_PATH = re.compile(r"^([A-Za-z]):[\\/](.*)$", re.DOTALL)

servers_left = threading.BoundedSemaphore(MAX_SERVERS)
running = set()
running_lock = threading.Lock()


def unix_path(argument):
    """A Windows drive path as the Unix path behind it under Wine; anything else as it is."""
    match = DRIVE_PATH.match(argument)
    prefix = os.environ.get("WINEPREFIX")
    if not match or not prefix:
        return argument
    drive = os.path.realpath(os.path.join(prefix, "dosdevices", match.group(1).lower() + ":"))
    rest = match.group(2).replace("\\", "/")
    return os.path.join(drive, rest) if rest else drive


def stop(server):
    """Closing its input ends the server; a terminate and then a kill if it lingers."""
    if server.stdin and not server.stdin.closed:
        server.stdin.close()
    for ending in (None, server.terminate, server.kill):
        if ending:
            ending()
        try:
            server.wait(STOP_WAIT_SECONDS)
            return
        except subprocess.TimeoutExpired:
            pass


class Request(socketserver.StreamRequestHandler):
    timeout = PORT_WAIT_SECONDS

    def answer(self, text):
        self.wfile.write((text + "\n").encode("utf-8"))
        self.wfile.flush()

    def handle(self):
        try:
            request = json.loads(self.rfile.readline().decode("utf-8"))
            arguments = [unix_path(str(argument)) for argument in request["arguments"]]
            error_file = unix_path(str(request["errorFile"]))
            key = str(request["key"])
        except (ValueError, KeyError, TypeError, OSError) as error:
            self.answer("error the request is not understood: %s" % error)
            return
        if key != os.environ.get("KAVRIN_FTP_SERVER_LAUNCHER_KEY"):
            self.answer("error wrong key")
            return
        if not arguments or os.path.realpath(arguments[0]) != os.path.realpath(SERVER_SCRIPT):
            self.answer("error only %s is started here" % SERVER_SCRIPT)
            return
        if not servers_left.acquire(blocking=False):
            self.answer("error %d servers run already" % MAX_SERVERS)
            return
        try:
            self.serve(arguments, error_file)
        finally:
            servers_left.release()

    def serve(self, arguments, error_file):
        try:
            with open(error_file, "wb") as errors:
                server = subprocess.Popen([sys.executable] + arguments, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, stderr=errors)
        except OSError as error:
            self.answer("error cannot start the server: %s" % error)
            return
        with running_lock:
            running.add(server)
        try:
            port = read_port(server)
            if not port:
                self.answer("error the server gave no port")
                return
            self.answer("port %d" % port)
            self.connection.settimeout(None)
            # Whatever comes next, "stop" or the end of the connection, ends the server.
            self.rfile.readline()
        except OSError:
            return
        finally:
            stop(server)
            with running_lock:
                running.discard(server)
        try:
            self.answer("stopped")
        except OSError:
            pass


def read_port(server):
    """The server's first line, its port; 0 when it ends or stays silent too long."""
    line = []
    reader = threading.Thread(target=lambda: line.append(server.stdout.readline()), daemon=True)
    reader.start()
    reader.join(PORT_WAIT_SECONDS)
    text = line[0].strip() if line else b""
    return int(text) if text.isdigit() and 0 < int(text) < 65536 else 0


class Launcher(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def watch_parent(launcher, deadline):
    parent = os.getppid()
    while os.getppid() == parent and time.monotonic() < deadline:
        time.sleep(0.5)
    launcher.shutdown()


def main():
    launcher = Launcher(("127.0.0.1", 0), Request)
    print(launcher.server_address[1], flush=True)
    hours = float(os.environ.get("KAVRIN_LAUNCHER_HOURS", "1"))
    threading.Thread(target=watch_parent, args=(launcher, time.monotonic() + hours * 3600), daemon=True).start()
    try:
        launcher.serve_forever(poll_interval=0.5)
    finally:
        with running_lock:
            servers = list(running)
        for server in servers:
            stop(server)


if __name__ == "__main__":
    main()

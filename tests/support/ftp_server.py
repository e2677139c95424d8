#!/usr/bin/python3
"""A local FTP server for the tests.

Usage: ftp_server.py ROOT USER PASSWORD LOGFILE [OPTIONS]

Serves ROOT to one account on 127.0.0.1 at a port the system chooses, prints that port
on one line, and writes to LOGFILE, one line each:
  control tls|clear LINE             every command received (the password masked), and
                                     whether the control connection was encrypted then
  data tls|clear resumed|new|- VERB  every data connection when it closes: encrypted or
                                     not, whether it resumed a TLS session, its transfer
Names travel as the bytes they are on the disk, UTF-8 or not. It ends when its standard
input closes or on SIGTERM.

OPTIONS, comma-separated key=value pairs:
  tls=1               offer explicit TLS (AUTH TLS, PBSZ, PROT) with a self-signed
                      certificate for 127.0.0.1 that it makes beside LOGFILE
  tls=1.2             the same, at most TLS 1.2, as older servers
  tls=broken          AUTH TLS is answered 234, then clear text comes instead of a
                      handshake and the connection is closed
  tls_wait_close=1    a protected data connection ends with the server's close_notify, and
                      the final reply waits until the client has closed it, as vsftpd does
  tls_bare_close=1    a protected data connection ends with a TCP close alone, no close_notify
and the faults it plays:
  silent_greeting=N   the first N sessions get no greeting at all
  refuse_login=N      the N-th USER of the run is answered 530
  refuse_list=N       the N-th LIST of the run is answered 550
  refuse_dele=N       the N-th DELE of the run is answered 550
  refuse_size=1       every SIZE is answered 550, as by a server without it
  bare_list=1         LIST gives the names alone, as NLST does: no size in the lines
  list_style=STYLE    LIST gives its files' lines in another layout: eplf
                      ("+i1.2,m0,s300000,<TAB>name"), iso ("-rw-r--r-- 1 u g 300000
                      2024-01-01 00:00 name"), facts ("type=file;size=300000; name") or
                      de (an ls in German: "-rw-r--r-- 1 u g 300000  5. Mär 12:00 name")
  size_half=N         the N-th SIZE of the run answers half the file's size
  silent_retr=N       the N-th RETR of the run gets no answer and no data
  short_retr=N        the N-th RETR sends the first half of the file and ends with 226
  cut_retr=N          the N-th RETR sends the first half, then closes the data connection
                      with 426
  drop_in_retr=N      the N-th RETR sends the first half, then the control connection is
                      closed under the transfer
  abort_retr=N        the N-th RETR sends the first half, says 426 and then 226
  reset_retr=N        the N-th RETR sends the first half, resets the data connection, then
                      ends with 226
  fin_retr=N          the N-th RETR sends the first half, closes the data connection with a
                      bare TCP close (inside TLS: without close_notify), then ends with 226
  grow_retr=N         the N-th RETR sends the whole file, which then grows on the server
                      before the 226, as a file that its maker is still writing
  replace_retr=N      the N-th RETR sends the whole file; before the 226 a new version, of
                      another size, is stored in its place
"""

import datetime
import errno
import io
import ipaddress
import os
import socket
import signal
import struct
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FileProducer, FTPHandler
from pyftpdlib.servers import FTPServer


def make_certificate(folder):
    """A fresh self-signed certificate for 127.0.0.1 with its key, in one PEM file."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
    from cryptography.x509.oid import NameOID

    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
                   .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
                   .not_valid_after(now + datetime.timedelta(days=30))
                   .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                                  critical=False)
                   .sign(key, hashes.SHA256()))
    path = os.path.join(folder, "server.pem")
    with open(path, "wb") as pem:
        pem.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                    serialization.NoEncryption()))
        pem.write(certificate.public_bytes(serialization.Encoding.PEM))
    return path


def tls_state(channel):
    """Whether a connection of pyftpdlib is encrypted, and whether it resumed a TLS session."""
    connection = getattr(channel, "socket", None)
    if not getattr(channel, "_ssl_established", False) or not hasattr(connection, "get_session"):
        return "clear", "-"
    from OpenSSL._util import lib

    return "tls", "resumed" if lib.SSL_session_reused(connection._ssl) else "new"


def main():
    root, user, password, log_path = sys.argv[1:5]
    faults = dict(pair.split("=", 1) for pair in sys.argv[5].split(",") if pair) if len(sys.argv) > 5 else {}
    tls = faults.pop("tls", "0")
    tls_wait_close = faults.pop("tls_wait_close", "0") == "1"
    tls_bare_close = faults.pop("tls_bare_close", "0") == "1"
    silent_sessions = [int(faults.pop("silent_greeting", 0))]
    refused = {"USER": int(faults.pop("refuse_login", 0)), "LIST": int(faults.pop("refuse_list", 0)),
               "DELE": int(faults.pop("refuse_dele", 0))}
    refuse_size = faults.pop("refuse_size", "0") == "1"
    bare_list = faults.pop("bare_list", "0") == "1"
    list_style = faults.pop("list_style", "")
    size_half = int(faults.pop("size_half", 0))
    half_faults = ("short_retr", "cut_retr", "drop_in_retr", "abort_retr", "reset_retr", "fin_retr")
    whole_faults = ("grow_retr", "replace_retr")
    retr_faults = {int(faults.pop(key)): key for key in ("silent_retr",) + half_faults + whole_faults if key in faults}
    seen = {"USER": 0, "LIST": 0, "DELE": 0, "RETR": 0, "SIZE": 0}
    if faults:
        sys.exit("unknown options: " + ", ".join(faults))
    log = open(log_path, "a", encoding="utf-8", errors="surrogateescape", buffering=1)
    refusals = {"USER": "530 Login refused.", "LIST": "550 Listing refused.", "DELE": "550 Delete refused."}

    class PartFile(io.BytesIO):
        """Some of a file's bytes; at their end, ending() says how the transfer ends."""

        def __init__(self, data, ending):
            super().__init__(data)
            self.ending = ending

        def read(self, size=-1):
            data = super().read(size)
            if not data and self.ending:
                data, self.ending = self.ending(), None
            return data

    if tls != "0":
        from OpenSSL import SSL
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        ControlBase, DataBase = TLS_FTPHandler, TLS_DTPHandler
    else:
        ControlBase, DataBase = FTPHandler, DTPHandler

    list_layouts = {
        "eplf": "+i8388621.%(ino)d,m824255902,s%(size)d,\t%(name)s",
        "iso": "-rw-r--r-- 1 kavrin kavrin %(size)d 2024-01-01 00:00 %(name)s",
        "facts": "type=file;size=%(size)d; %(name)s",
        "de": "-rw-r--r-- 1 kavrin kavrin %(size)d  5. M\u00e4r 12:00 %(name)s",
    }
    if list_style and list_style not in list_layouts:
        sys.exit("unknown list_style: " + list_style)

    class LoggingDataHandler(DataBase):
        logged = False
        bare_close = False  # no TLS shutdown when it closes, a bare TCP close

        def close(self):
            # Once, before a TLS shutdown has begun.
            if not self.logged:
                self.logged = True
                log.write("data %s %s %s\n" % (*tls_state(self), self.cmd or "-"))
            super().close()

        def _do_ssl_shutdown(self):
            if self.bare_close or tls_bare_close:
                self._ssl_closing = True
                return self.handle_ssl_shutdown()
            if not tls_wait_close:
                return super()._do_ssl_shutdown()
            self._ssl_closing = True
            try:
                done = self.socket.shutdown()
            except SSL.WantReadError:
                done = False
            except (SSL.Error, OSError):
                done = True  # the client's close_notify or its end of the connection
            if done:
                self.handle_ssl_shutdown()
            else:
                self._ssl_want_read = True
                self.modify_ioloop_events(self.ioloop.READ)

    class LoggingHandler(ControlBase):
        # A failed login would otherwise hold the reply back for 3 seconds.
        auth_failed_timeout = 0
        # Names that are no UTF-8 reach the disk and come back as the same bytes.
        unicode_errors = "surrogateescape"
        dtp_handler = LoggingDataHandler

        def ftp_AUTH(self, line):
            if tls != "broken":
                return super().ftp_AUTH(line)
            self.respond("234 AUTH %s successful." % line.upper())
            self.push(b"This is no TLS handshake.\r\n")
            self.close_when_done()

        def handle(self):
            if silent_sessions[0] > 0:
                silent_sessions[0] -= 1
                return
            super().handle()

        def pre_process_command(self, line, cmd, arg):
            log.write("control %s %s\n" % (tls_state(self)[0], "PASS ****" if cmd == "PASS" else line))
            if cmd in seen:
                seen[cmd] += 1
                if seen[cmd] == refused.get(cmd):
                    self.respond(refusals[cmd])
                    return
                if cmd == "RETR" and retr_faults.get(seen[cmd]) == "silent_retr":
                    return
            if cmd == "SIZE" and refuse_size:
                self.respond("550 SIZE not allowed.")
                return
            super().pre_process_command(line, cmd, arg)

        def ftp_SIZE(self, path):
            if seen["SIZE"] == size_half and os.path.isfile(path):
                return self.respond("213 %d" % (os.path.getsize(path) // 2))
            return super().ftp_SIZE(path)

        def ftp_LIST(self, path):
            if bare_list:
                return self.ftp_NLST(path)
            if not list_style:
                return super().ftp_LIST(path)
            lines = []
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                if os.path.isfile(full):
                    facts = {"name": name, "size": os.path.getsize(full), "ino": os.stat(full).st_ino}
                    lines.append(list_layouts[list_style] % facts)
            self.push_dtp_data("".join(line + "\r\n" for line in lines).encode("utf8", self.unicode_errors),
                               cmd="LIST")
            return path

        def ftp_RETR(self, file):
            fault = retr_faults.get(seen["RETR"])
            if fault not in half_faults + whole_faults:
                return super().ftp_RETR(file)
            with open(file, "rb") as whole:
                data = whole.read()
            sent = data if fault in whole_faults else data[: len(data) // 2]

            def ending():
                if fault == "cut_retr":
                    raise OSError(errno.ECONNRESET, "cut off")
                if fault == "drop_in_retr":
                    # Inside TLS, the socket's own shutdown, not TLS's.
                    getattr(self.socket, "sock_shutdown", self.socket.shutdown)(socket.SHUT_RDWR)
                if fault == "abort_retr":
                    self.respond("426 Transfer aborted.")  # the data channel's close then says 226
                if fault == "reset_retr":
                    # Closed without linger: a reset instead of an orderly close.
                    self.data_channel.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                if fault == "fin_retr":
                    self.data_channel.bare_close = True
                if fault == "grow_retr":
                    with open(file, "ab") as growing:
                        growing.write(b"and more of it")
                if fault == "replace_retr":
                    with open(file, "wb") as newer:
                        newer.write(b"<a new version>" + data)
                return b""

            # No file object: pyftpdlib then sends through the producer, not sendfile().
            self.push_dtp_data(FileProducer(PartFile(sent, ending), self._current_type), isproducer=True, cmd="RETR")
            return file

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    LoggingHandler.authorizer = authorizer
    LoggingHandler.banner = "Test server ready."
    if tls != "0":
        LoggingHandler.certfile = make_certificate(os.path.dirname(os.path.abspath(log_path)))
        if tls == "1.2":
            LoggingHandler.ssl_options |= SSL.OP_NO_TLSv1_3

    server = FTPServer(("127.0.0.1", 0), LoggingHandler)
    print(server.socket.getsockname()[1], flush=True)

    def stop(*_):
        log.flush()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)

    def watch_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        stop()

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()

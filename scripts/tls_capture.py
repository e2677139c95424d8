#!/usr/bin/python3
"""What crossed the loopback in one FTP session, from a tcpdump capture (-i lo -w FILE).

Usage: tls_capture.py CAPTURE CONTROL_PORT PASSIVE_FROM PASSIVE_TO SECRET...

Of the connections to the server (to CONTROL_PORT, or to a passive port from PASSIVE_FROM to
PASSIVE_TO; others the capture caught are not ours) prints one line: every SECRET (a
password, a file's marker, a name that only a listing holds) found in clear in any of
their streams, the data connections, how many began a TLS handshake, how many of those
resumed a session (TLS 1.3: the server took a pre-shared key; TLS 1.2: the server echoed the
client's session id), and the TLS versions the servers chose:

    clear: - ; data connections: 7, TLS 7, resumed 7; versions: TLSv1.3
"""

import struct
import sys

TLS_VERSIONS = {0x0301: "TLSv1.0", 0x0302: "TLSv1.1", 0x0303: "TLSv1.2", 0x0304: "TLSv1.3"}


def packets(path):
    """(source, destination, flags, sequence number, payload) of every IPv4 TCP segment."""
    with open(path, "rb") as capture:
        data = capture.read()
    magic = data[:4]
    order = "<" if magic in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1") else ">"
    link = struct.unpack(order + "I", data[20:24])[0]
    offset = 24
    while offset + 16 <= len(data):
        length = struct.unpack(order + "I", data[offset + 8:offset + 12])[0]
        frame = data[offset + 16:offset + 16 + length]
        offset += 16 + length
        if link == 1:  # Ethernet, as tcpdump gives the loopback device
            if frame[12:14] != b"\x08\x00":
                continue
            ip = frame[14:]
        elif link == 113:  # Linux cooked capture
            if frame[14:16] != b"\x08\x00":
                continue
            ip = frame[16:]
        else:
            sys.exit("tls_capture: unknown link type %d" % link)
        if len(ip) < 20 or ip[9] != 6:
            continue
        header = (ip[0] & 0x0F) * 4
        total = struct.unpack(">H", ip[2:4])[0]
        tcp = ip[header:total]
        source = (ip[12:16], struct.unpack(">H", tcp[0:2])[0])
        destination = (ip[16:20], struct.unpack(">H", tcp[2:4])[0])
        sequence = struct.unpack(">I", tcp[4:8])[0]
        flags = tcp[13]
        yield source, destination, flags, sequence, tcp[(tcp[12] >> 4) * 4:]


def streams(path):
    """Per connection (client, server): the bytes each side sent, in order."""
    connections = {}
    for source, destination, flags, sequence, payload in packets(path):
        if flags & 0x02 and not flags & 0x10:  # the SYN opens it: its sender is the client
            connections.setdefault((source, destination), ({}, {}))
        key = (source, destination) if (source, destination) in connections else (destination, source)
        if key not in connections or not payload:
            continue
        segments = connections[key][0 if source == key[0] else 1]
        segments.setdefault(sequence, payload)
    result = {}
    for key, (sent, received) in connections.items():
        result[key] = tuple(join(segments) for segments in (sent, received))
    return result


def join(segments):
    """The segments in sequence order, a retransmitted overlap taken once."""
    stream = b""
    start = end = None
    for sequence in sorted(segments):
        payload = segments[sequence]
        if start is None:
            start = end = sequence
        if sequence + len(payload) <= end:
            continue
        stream += payload[max(0, end - sequence):]
        end = sequence + len(payload)
    return stream


# The random of a ServerHello that is a HelloRetryRequest (RFC 8446, 4.1.3).
RETRY = bytes.fromhex("cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c")


def hello(stream, kind):
    """The last handshake message of the given type among the records in clear at the start of
    a stream (a HelloRetryRequest skipped), or None."""
    found = None
    position = 0
    while position + 5 <= len(stream) and stream[position] in (0x14, 0x16):
        length = struct.unpack(">H", stream[position + 3:position + 5])[0]
        body = stream[position + 5:position + 5 + length]
        position += 5 + length
        if stream[position - 5 - length] != 0x16 or len(body) < 4:
            continue
        message = body[4:4 + int.from_bytes(body[1:4], "big")]
        if body[0] == kind and message[2:34] != RETRY:
            found = message
    return found


def parse_hello(message, server):
    """(session id, {extension type: data}, chosen version) of a ClientHello or ServerHello."""
    version = struct.unpack(">H", message[0:2])[0]
    position = 34
    session = message[position + 1:position + 1 + message[position]]
    position += 1 + message[position]
    if server:
        position += 3  # the cipher suite and compression
    else:
        position += 2 + struct.unpack(">H", message[position:position + 2])[0]
        position += 1 + message[position]
    extensions = {}
    if position + 2 <= len(message):
        end = position + 2 + struct.unpack(">H", message[position:position + 2])[0]
        position += 2
        while position + 4 <= end:
            kind, length = struct.unpack(">HH", message[position:position + 4])
            extensions[kind] = message[position + 4:position + 4 + length]
            position += 4 + length
    if server and 43 in extensions:
        version = struct.unpack(">H", extensions[43][:2])[0]
    return session, extensions, version


def main():
    path, control_port, passive_from, passive_to = sys.argv[1], *map(int, sys.argv[2:5])
    secrets = [secret.encode() for secret in sys.argv[5:]]
    clear = set()
    data = tls = resumed = 0
    versions = set()
    for (client, server), (sent, received) in streams(path).items():
        if server[1] != control_port and not passive_from <= server[1] <= passive_to:
            continue
        for secret in secrets:
            if secret in sent or secret in received:
                clear.add(secret.decode())
        if server[1] == control_port:
            continue
        data += 1
        server_hello = hello(received, 2)
        client_hello = hello(sent, 1)
        if server_hello is None or client_hello is None:
            continue
        tls += 1
        session, extensions, version = parse_hello(server_hello, True)
        client_session = parse_hello(client_hello, False)[0]
        versions.add(TLS_VERSIONS.get(version, hex(version)))
        if 41 in extensions or (version < 0x0304 and session and session == client_session):
            resumed += 1
    print("clear: %s ; data connections: %d, TLS %d, resumed %d; versions: %s"
          % (", ".join(sorted(clear)) or "-", data, tls, resumed, ", ".join(sorted(versions)) or "-"))


if __name__ == "__main__":
    main()

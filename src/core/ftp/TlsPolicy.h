#pragma once

#include <QString>

namespace kavrin::ftp {

// How much TLS a connection profile demands of its server; fixed at build time.
enum class TlsPolicy {
    Auto, // TLS wherever the server offers it; what the server declines stays plain
    Required, // a protected login and protected data with a certificate we trust, or the step fails
    Off, // plain FTP: no AUTH TLS is sent
};

// A point where a session would go on with less protection than TLS gives.
enum class TlsShortfall {
    NoTlsLibrary, // this process has no TLS library to offer
    AuthRefused, // AUTH TLS answered with anything but 234
    AuthRefusedOnRenewal, // the same, in a session made anew by a server that took TLS before
    HandshakeFailed, // after 234: a failed, closed or too slow handshake, or clear text
    UntrustedCertificate, // neither the trust store and the host name nor a pin vouch for it
    DataProtectionRefused, // PBSZ 0 or PROT P answered with anything but 200
    ProtectedDataRefused, // a protected data connection refused (522, 425, a failed handshake)
    PlainDataRefused, // PROT C refused after that
};

enum class TlsVerdict {
    GoOn, // that part of the session goes on without TLS (a certificate: unverified)
    Fail, // the step fails and the connection is closed
};

// Every downgrade is decided here. Under Required nothing is given up. Under Auto a server
// that says no leaves that part plain, but once it has said yes to AUTH TLS the session is
// encrypted or it fails: a listener who could spoil or slow the handshake must not get the
// password for it, nor in a session made anew. Off never asks for TLS.
constexpr TlsVerdict verdict(TlsPolicy policy, TlsShortfall shortfall)
{
    if (policy == TlsPolicy::Required)
        return TlsVerdict::Fail;
    switch (shortfall) {
    case TlsShortfall::NoTlsLibrary:
    case TlsShortfall::AuthRefused:
    case TlsShortfall::UntrustedCertificate:
    case TlsShortfall::DataProtectionRefused:
    case TlsShortfall::ProtectedDataRefused:
        return TlsVerdict::GoOn;
    case TlsShortfall::AuthRefusedOnRenewal:
    case TlsShortfall::HandshakeFailed:
    case TlsShortfall::PlainDataRefused:
        return TlsVerdict::Fail;
    }
    return TlsVerdict::Fail;
}

// What the shortfall is, in words: the start of a failed step's error and of a downgrade's
// record.
QString describe(TlsShortfall shortfall);

} // namespace kavrin::ftp

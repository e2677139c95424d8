/*
 * Gives each TLS shortfall a fixed English sentence with no trailing period; the switch covers
 * every enumerator and the result depends only on the value passed in.
 */
#include "ftp/TlsPolicy.h"

namespace kavrin::ftp {

QString describe(TlsShortfall shortfall)
{
    switch (shortfall) {
    case TlsShortfall::NoTlsLibrary:
        return QStringLiteral("This program has no TLS library");
    case TlsShortfall::AuthRefused:
        return QStringLiteral("The server refused TLS for the login (AUTH TLS)");
    case TlsShortfall::AuthRefusedOnRenewal:
        return QStringLiteral(
            "The server refused TLS for the login (AUTH TLS) in a new session, after it had taken it");
    case TlsShortfall::HandshakeFailed:
        return QStringLiteral("The TLS handshake after AUTH TLS failed");
    case TlsShortfall::UntrustedCertificate:
        return QStringLiteral("The server's certificate is not trusted and matches no pin");
    case TlsShortfall::DataProtectionRefused:
        return QStringLiteral("The server refused protected data connections (PBSZ 0, PROT P)");
    case TlsShortfall::ProtectedDataRefused:
        return QStringLiteral("The server refused a protected data connection");
    case TlsShortfall::PlainDataRefused:
        // This text says the refusal came after a refused protected connection, so it fits only a
        // session where ProtectedDataRefused happened first.
        return QStringLiteral("The server refused plain data connections (PROT C) after refusing a protected one");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it gives
    // an empty string.
    return {};
}

} // namespace kavrin::ftp

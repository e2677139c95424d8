#pragma once

#include "ftp/TlsPolicy.h"

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

namespace kavrin::ftp {

// One part of the session that went on with less than TLS gives, and why.
struct TlsDowngrade
{
    TlsShortfall shortfall;
    QString detail; // the server's reply, or what the TLS library said
};

// What protects an FTP session, as its login and its transfers left it.
struct SessionSecurity
{
    bool controlEncrypted = false; // commands and replies, the password included, go over TLS
    bool dataProtected = false; // data connections go over TLS too (PROT P)
    QSslCertificate certificate; // the server's, from the control connection's handshake
    QList<QSslError> certificateErrors; // why the trust store does not vouch for it; empty when it does
    bool certificatePinned = false; // its public key is one the profile pins
    QList<TlsDowngrade> downgrades; // in the order they happened
};

} // namespace kavrin::ftp

#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslError>

namespace kavrin::ftp {

// What protects an FTP session, as its login left it. Encryption is opportunistic: a
// server's certificate that fails the check is still used, and the failure is kept here.
struct SessionSecurity
{
    bool controlEncrypted = false; // commands and replies, the password included, go over TLS
    bool dataProtected = false; // data connections go over TLS too (PROT P)
    QSslCertificate certificate; // the server's, from the control connection's handshake
    QList<QSslError> certificateErrors; // why it is not trusted; empty when it is
};

} // namespace kavrin::ftp

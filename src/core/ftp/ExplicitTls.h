#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QSslCertificate;
class QSslSocket;

namespace kavrin::ftp {

// Sets a connected socket up for its client handshake. The server's certificate is checked
// against the system's trust store and the host name, and the result is reported through
// sslErrors(), whose receiver decides whether to go on. The socket keeps its TLS session, so
// that a data connection can offer it back for resumption (session, from the control
// connection; empty for the control connection itself).
void prepareTls(QSslSocket& socket, const QString& host, const QByteArray& session);

// The control connection's session, in the form prepareTls() takes.
QByteArray resumableSession(const QSslSocket& control);

// A reply by which a server tells that it cannot or will not make a protected data connection:
// 522 (RFC 4217) or 425 (no data connection), the answers to a session it will not resume.
bool refusesProtectedData(int code);

// The SHA-256 of the certificate's public key (its SubjectPublicKeyInfo): what a pin holds.
// Empty when the key cannot be read.
QByteArray publicKeyPin(const QSslCertificate& certificate);
bool matchesPin(const QSslCertificate& certificate, const QList<QByteArray>& pins);

} // namespace kavrin::ftp

#include "ftp/ExplicitTls.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace kavrin::ftp {

void prepareTls(QSslSocket& socket, const QString& host, const QByteArray& session)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Off by default: without it Qt hands out no session to resume.
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!session.isEmpty())
        configuration.setSessionTicket(session);
    socket.setSslConfiguration(configuration);
    // A data connection goes to an address; the certificate names the host.
    socket.setPeerVerifyName(host);
}

QByteArray resumableSession(const QSslSocket& control)
{
    return control.sslConfiguration().sessionTicket();
}

bool refusesProtectedData(int code)
{
    return code == 522 || code == 425;
}

QByteArray publicKeyPin(const QSslCertificate& certificate)
{
    // Qt gives a public key's DER as its SubjectPublicKeyInfo.
    const QByteArray key = certificate.publicKey().toDer();
    return key.isEmpty() ? QByteArray() : QCryptographicHash::hash(key, QCryptographicHash::Sha256);
}

bool matchesPin(const QSslCertificate& certificate, const QList<QByteArray>& pins)
{
    const QByteArray pin = publicKeyPin(certificate);
    return !pin.isEmpty() && pins.contains(pin);
}

} // namespace kavrin::ftp

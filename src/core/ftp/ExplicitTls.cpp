#include "ftp/ExplicitTls.h"

#include <QSslConfiguration>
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

} // namespace kavrin::ftp

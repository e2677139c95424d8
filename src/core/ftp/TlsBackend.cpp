#include "ftp/TlsBackend.h"

#include "ftp/FtpError.h"

#include <QSslSocket>

namespace kavrin::ftp {

void useOpenSsl()
{
    const QString openSsl = QStringLiteral("openssl");
    // Chosen before any socket asks; once a backend is in use it cannot change.
    if (QSslSocket::availableBackends().contains(openSsl))
        QSslSocket::setActiveBackend(openSsl);
    if (QSslSocket::activeBackend() != openSsl || !QSslSocket::supportsSsl())
        throw FtpError(0,
                       QStringLiteral("The TLS library OpenSSL cannot be loaded (TLS backends found: %1). "
                                      "Install the program again.")
                           .arg(QSslSocket::availableBackends().join(QStringLiteral(", "))));
}

} // namespace kavrin::ftp

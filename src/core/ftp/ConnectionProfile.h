#pragma once

#include "ftp/TlsPolicy.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kavrin::ftp {

// One fixed set of connection settings, written into the FTP client just before it connects.
struct ConnectionProfile
{
    QString host;
    quint16 port = 21;
    QString user;
    QString password;
    bool passive = true;
    TlsPolicy tls = TlsPolicy::Auto;
    // SHA-256 digests of server public keys (SubjectPublicKeyInfo) trusted without the trust
    // store: two let a server change its key without a new build.
    QList<QByteArray> tlsPins;
    // Our own limits: the server's silence must not hold the program for long.
    int connectTimeoutMs = 15000;
    int replyTimeoutMs = 30000;

    static ConnectionProfile mainProfile();
    static ConnectionProfile secondProfile();
};

} // namespace kavrin::ftp

/*
 * Builds the two fixed connection profiles from built-in constants and decodes the comma-separated
 * base64 pin list into raw digests.
 */
#include "ftp/ConnectionProfile.h"

#include "ConnectionProfiles.h"

namespace kavrin::ftp {

namespace {

ConnectionProfile builtIn(const char* host, int port, const char* user, const char* password, TlsPolicy tls,
                          const char* pins)
{
    ConnectionProfile p;
    p.host = QString::fromUtf8(host);
    p.port = quint16(port);
    p.user = QString::fromUtf8(user);
    p.password = QString::fromUtf8(password);
    p.tls = tls;
    // CMake has checked each to be the base64 of 32 bytes.
    for (const QByteArray& pin : QByteArray(pins).split(','))
        p.tlsPins.append(QByteArray::fromBase64(pin.trimmed()));
    // An empty list or doubled commas give empty parts (e.g. "a,,b" splits into three), and these
    // are dropped so the list holds only real digests.
    p.tlsPins.removeAll(QByteArray());
    return p;
}

} // namespace

ConnectionProfile ConnectionProfile::mainProfile()
{
    // Each call decodes the pins anew and returns a fresh profile; passive mode and the time
    // limits keep the struct's defaults.
    return builtIn(built_in::mainHost, built_in::mainPort, built_in::mainUser, built_in::mainPassword,
                   built_in::mainTls, built_in::mainTlsPins);
}

ConnectionProfile ConnectionProfile::secondProfile()
{
    return builtIn(built_in::secondHost, built_in::secondPort, built_in::secondUser, built_in::secondPassword,
                   built_in::secondTls, built_in::secondTlsPins);
}

} // namespace kavrin::ftp

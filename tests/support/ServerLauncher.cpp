/*
 * Has an outside launcher start the FTP test server: the launcher's loopback host:port comes from
 * an environment variable, one JSON line carries the key, arguments and error file, and a "port N"
 * line comes back. The socket stays connected while the server runs. stop(), also run by the
 * destructor, sends "stop", waits a bounded time for one line and aborts the connection.
 */
#include "support/ServerLauncher.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr char kAddressVariable[] = "KAVRIN_FTP_SERVER_LAUNCHER";
constexpr char kKeyVariable[] = "KAVRIN_FTP_SERVER_LAUNCHER_KEY";
constexpr int kAnswerWaitMs = 20000;
constexpr int kStopWaitMs = 10000;

// One line from the launcher within the time left; empty when none came.
QByteArray readLine(QTcpSocket& socket, const QDeadlineTimer& deadline)
{
    // Waits in steps bounded by the time left; a connection that drops ends the wait early with an
    // empty result.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState)
            return {};
        // At least 1 ms, so the wait is never zero nor the endless -1.
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return socket.readLine().trimmed();
}

} // namespace

ServerLauncher::~ServerLauncher()
{
    stop();
}

bool ServerLauncher::isAvailable()
{
    return qEnvironmentVariableIsSet(kAddressVariable);
}

quint16 ServerLauncher::start(const QStringList& arguments, const QString& errorFile, QString* error)
{
    // Every failure aborts the socket and returns port 0; error is written without a null check,
    // so callers must pass one.
    auto failed = [&](const QString& why) {
        *error = why;
        m_socket.abort();
        return quint16(0);
    };
    const QString address = qEnvironmentVariable(kAddressVariable);
    bool ok = false;
    const quint16 port = address.section(QLatin1Char(':'), -1).toUShort(&ok);
    const QHostAddress host(address.section(QLatin1Char(':'), 0, -2));
    if (!ok || !host.isLoopback())
        return failed(QStringLiteral("%1 is not a loopback address: %2").arg(kAddressVariable, address));

    m_socket.connectToHost(host, port);
    if (!m_socket.waitForConnected(5000))
        return failed(QStringLiteral("no launcher at %1: %2").arg(address, m_socket.errorString()));
    const QJsonObject request { { QStringLiteral("key"), qEnvironmentVariable(kKeyVariable) },
                                { QStringLiteral("arguments"), QJsonArray::fromStringList(arguments) },
                                { QStringLiteral("errorFile"), errorFile } };
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    const QByteArray answer = readLine(m_socket, QDeadlineTimer(kAnswerWaitMs));
    // Anything but "port N" with N above zero, including no line in time, is a failure.
    const quint16 serverPort = answer.startsWith("port ") ? answer.mid(5).toUShort() : 0;
    if (serverPort == 0)
        return failed(QStringLiteral("the launcher started no server: %1").arg(QString::fromUtf8(answer)));
    return serverPort;
}

void ServerLauncher::stop()
{
    // Unconnected means no server was started or it was already stopped, so a second call does
    // nothing.
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    m_socket.write("stop\n");
    readLine(m_socket, QDeadlineTimer(kStopWaitMs)); // "stopped", once the server has ended
    m_socket.abort();
}

#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kavrin::platform {

namespace {

const QByteArray frontRequest = "front\n";
constexpr int retryMs = 50;

// Whose copies are one. On Windows a session's: pipe names are seen from every session,
// and a window cannot come to the front of another session's desktop. Elsewhere a user's:
// the lock file and the socket lie in a folder that all users share.
QString scope()
{
#ifdef Q_OS_WIN
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return QString::number(session);
#else
    return QString::number(::getuid());
#endif
}

// Windows gives the foreground only to a process that the one holding it allows to take
// it; a start of the program holds it, having just been started by the user.
void allowToTakeForeground(const QLocalSocket& socket)
{
#ifdef Q_OS_WIN
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &server))
        AllowSetForegroundWindow(server);
#else
    Q_UNUSED(socket);
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_name(key + u'-' + scope())
    , m_lock(QDir(QDir::tempPath()).filePath(m_name + QStringLiteral(".lock")))
{
    // A lock is given up only by a copy that has died, however long it has been held.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

bool SingleInstance::claim(int answerTimeoutMs)
{
    if (m_lock.tryLock(0)) {
        // A socket that a killed copy left would stand in the way.
        QLocalServer::removeServer(m_name);
        m_server.listen(m_name);
        return true;
    }
    if (m_lock.error() != QLockFile::LockFailedError)
        return true;
    return !askToComeToFront(answerTimeoutMs);
}

bool SingleInstance::askToComeToFront(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The first copy listens just after it has taken the lock: until then, again.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            allowToTakeForeground(socket);
            socket.write(frontRequest);
            // A copy busy with a download takes the request when it next looks at its
            // events; it hangs up once it has.
            if (socket.waitForBytesWritten(int(deadline.remainingTime())))
                socket.waitForDisconnected(int(deadline.remainingTime()));
            return true;
        }
        QThread::msleep(retryMs);
    }
    return false;
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto take = [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine(frontRequest.size() + 1) == frontRequest)
                Q_EMIT frontRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        take();
    }
}

} // namespace kavrin::platform

#include "support/ScriptedFtpServer.h"

#include "support/TestCertificate.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {

// Hands out its connections as QSslSocket, plain until a handshake is started.
class SslCapableServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(testCertificate());
        socket->setPrivateKey(testPrivateKey());
        addPendingConnection(socket);
    }
};

QSslSocket* nextSslConnection(QTcpServer* server)
{
    return static_cast<QSslSocket*>(server->nextPendingConnection());
}

} // namespace

ScriptedFtpServer::ScriptedFtpServer(QObject* parent)
    : QObject(parent)
    , m_server(new SslCapableServer(this))
    , m_greeting({ reply("220 Scripted server ready.") })
    , m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    connect(m_pause, &QTimer::timeout, this, &ScriptedFtpServer::run);
    on("USER", { reply("331 Password please.") });
    on("PASS", { reply("230 Logged in.") });
    on("TYPE", { reply("200 Type set.") });
    on("SYST", { reply("215 UNIX Type: L8") });
    on("PASV", { passive() });
    on("CWD", { reply("250 Folder changed.") });
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedFtpServer::acceptControl);
}

ScriptedFtpServer::~ScriptedFtpServer() = default;

void ScriptedFtpServer::onEach(const QByteArray& prefix, const QList<QList<Step>>& scripts)
{
    m_rules[prefix] = scripts;
    m_ruleUses[prefix] = 0;
}

QList<QByteArray> ScriptedFtpServer::commandsOn(int connection) const
{
    const qsizetype start = m_connectionStarts.value(connection, m_commands.size());
    const qsizetype end = m_connectionStarts.value(connection + 1, m_commands.size());
    return m_commands.mid(start, end - start);
}

bool ScriptedFtpServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedFtpServer::port() const
{
    return m_server->serverPort();
}

kavrin::ftp::ConnectionProfile ScriptedFtpServer::profile(int timeoutMs) const
{
    kavrin::ftp::ConnectionProfile p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port();
    p.user = QStringLiteral("kavrin");
    p.password = QStringLiteral("secret");
    p.connectTimeoutMs = timeoutMs;
    p.replyTimeoutMs = timeoutMs;
    return p;
}

std::unique_ptr<kavrin::ftp::FtpClient> ScriptedFtpServer::connectedClient(int timeoutMs) const
{
    auto client = std::make_unique<kavrin::ftp::FtpClient>();
    client->setProfile(profile(timeoutMs));
    client->connectToHost();
    return client;
}

void ScriptedFtpServer::acceptControl()
{
    while (QSslSocket* socket = nextSslConnection(m_server)) {
        if (m_control)
            m_control->deleteLater();
        m_control = socket;
        m_input.clear();
        m_queue.clear();
        m_floodLeft = 0;
        m_protectData = false;
        m_deaf = false;
        m_connectionStarts.append(m_commands.size());
        connect(socket, &QTcpSocket::readyRead, this, &ScriptedFtpServer::readCommands);
        connect(socket, &QTcpSocket::bytesWritten, this, &ScriptedFtpServer::pumpFlood);
        m_queue = m_greeting;
        run();
    }
}

void ScriptedFtpServer::readCommands()
{
    if (!m_control)
        return;
    if (m_deaf) {
        m_control->readAll();
        return;
    }
    m_input += m_control->readAll();
    for (qsizetype end; (end = m_input.indexOf("\r\n")) >= 0;) {
        const QByteArray line = m_input.left(end);
        m_input.remove(0, end + 2);
        m_commands.append(line);
        const QByteArray* prefix = nullptr;
        for (auto rule = m_rules.cbegin(); rule != m_rules.cend(); ++rule) {
            if (line.startsWith(rule.key()) && (!prefix || rule.key().size() > prefix->size()))
                prefix = &rule.key();
        }
        if (prefix) {
            const QList<QList<Step>>& scripts = m_rules[*prefix];
            int& uses = m_ruleUses[*prefix];
            m_queue += scripts.at(std::min<qsizetype>(uses++, scripts.size() - 1));
        } else {
            m_queue += reply("502 Not implemented.");
        }
    }
    run();
}

void ScriptedFtpServer::acceptData()
{
    if (!m_dataServer)
        return;
    while (QSslSocket* socket = nextSslConnection(m_dataServer)) {
        ++m_dataConnections;
        if (m_data)
            m_data->deleteLater();
        m_data = socket;
        if (m_protectData) {
            connect(socket, &QSslSocket::encrypted, this, [this] {
                ++m_encryptedDataConnections;
                run();
            });
            socket->startServerEncryption();
        }
        connect(socket, &QTcpSocket::bytesWritten, this, &ScriptedFtpServer::run);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { m_received += socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket->isOpen())
                m_received += socket->readAll();
            run();
        });
    }
    run();
}

// Plays the queued steps until one has to wait for the data connection.
void ScriptedFtpServer::run()
{
    // Closing a socket signals at once; the outer call goes on with the queue.
    if (m_running)
        return;
    m_running = true;
    playSteps();
    m_running = false;
    // The steps' bytes leave now: on Windows buffered bytes wait for a write notification that
    // may come late, and the script's order would blur. A close this completes plays on. (A
    // socket that is gone has nothing to send: its TLS state is gone too.)
    for (QSslSocket* socket : { m_control.data(), m_data.data() }) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->flush();
    }
}

void ScriptedFtpServer::playSteps()
{
    while (!m_queue.isEmpty() && m_control) {
        const Step step = m_queue.first();
        switch (step.kind) {
        case Step::Kind::Reply:
            m_control->write(step.bytes + "\r\n");
            break;
        case Step::Kind::Raw:
            m_control->write(step.bytes);
            break;
        case Step::Kind::Passive: {
            if (m_dataServer)
                m_dataServer->deleteLater();
            if (m_data)
                m_data->deleteLater();
            m_data = nullptr;
            m_dataServer = new SslCapableServer(this);
            connect(m_dataServer, &QTcpServer::newConnection, this, &ScriptedFtpServer::acceptData);
            if (!m_dataServer->listen(QHostAddress::LocalHost, 0)) {
                m_control->write("425 No data port.\r\n");
                break;
            }
            const quint16 port = m_dataServer->serverPort();
            m_control->write("227 Entering Passive Mode (" + step.bytes + ',' + QByteArray::number(port / 256) + ','
                             + QByteArray::number(port % 256) + ").\r\n");
            break;
        }
        case Step::Kind::SendData:
            if (!dataReady())
                return;
            m_data->write(step.bytes);
            break;
        case Step::Kind::CloseData:
            if (!dataReady())
                return;
            // The next step follows the close itself: a socket with bytes still to send (and
            // on Windows any socket) closes only later, when its disconnected() runs this again.
            if (m_data->state() != QAbstractSocket::UnconnectedState) {
                m_data->disconnectFromHost();
                m_data->flush(); // the bytes before the close (and TLS's close_notify), then the close
                if (m_data->state() != QAbstractSocket::UnconnectedState)
                    return;
            }
            break;
        case Step::Kind::AbortData:
            if (!dataReady() || m_data->bytesToWrite() > 0 || m_data->encryptedBytesToWrite() > 0)
                return;
            if (m_data->state() != QAbstractSocket::UnconnectedState) {
                // Not inside a signal of the socket's own: its TLS layer goes on after the
                // signal with what abort() has freed.
                QTimer::singleShot(0, this, [this, data = m_data] {
                    if (data)
                        data->abort();
                    run();
                });
                return;
            }
            break;
        case Step::Kind::ReadData:
            if (!dataReady() || m_data->state() == QAbstractSocket::ConnectedState)
                return;
            break;
        case Step::Kind::DropControl:
            m_queue.clear();
            m_control->flush(); // the replies before the drop still go out
            m_control->abort();
            return;
        case Step::Kind::Flood:
            m_floodLeft = step.count;
            pumpFlood();
            break;
        case Step::Kind::StartTls:
            m_control->startServerEncryption();
            break;
        case Step::Kind::ProtectData:
            m_protectData = step.count != 0;
            break;
        case Step::Kind::Deaf:
            m_deaf = true;
            m_input.clear();
            break;
        case Step::Kind::Pause:
            // Over when the timer has fired, not by the clock: a timer may fire a moment early.
            if (!m_pausing) {
                m_pausing = true;
                m_pause->start(int(step.count));
            }
            if (m_pause->isActive())
                return;
            m_pausing = false;
            break;
        }
        m_queue.removeFirst();
    }
}

bool ScriptedFtpServer::dataReady() const
{
    // A protected connection that the client dropped in its handshake is ready to be seen gone.
    return m_data && (!m_protectData || m_data->isEncrypted() || m_data->state() != QAbstractSocket::ConnectedState);
}

void ScriptedFtpServer::pumpFlood()
{
    constexpr qint64 chunk = 64 * 1024;
    static const QByteArray filler(chunk, 'x');
    // Keep little queued, so what was sent shows how much the client has taken.
    while (m_control && m_floodLeft > 0 && m_control->bytesToWrite() < chunk) {
        const qint64 n = std::min(chunk, m_floodLeft);
        m_control->write(filler.constData(), n);
        m_floodLeft -= n;
        m_floodSent += n;
    }
}

// How a TCP connection ended, told apart on the connection itself: the peer's orderly close,
// the peer's reset, and our own end of it.
#include "platform/ConnectionEnd.h"
#include "support/UnderWine.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#ifdef Q_OS_WIN
#include <winsock2.h>
using NativeSocket = SOCKET;
#else
#include <sys/socket.h>
using NativeSocket = int;
#endif

using kavrin::platform::ConnectionEnd;

namespace {

enum class End { PeerClosed, PeerReset, PeerResetUnread, WeAborted };

constexpr qint64 sentBytes = 64 * 1024;
// Only stops a test whose connection never ends: Wine on a busy machine may take seconds to
// tell a socket's events.
constexpr int waitMs = 60000;

// The peer's close without linger: a reset instead of an orderly close.
void resetFromPeer(QTcpSocket& peer)
{
    const linger immediately { 1, 0 };
    QVERIFY(::setsockopt(NativeSocket(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER,
                         reinterpret_cast<const char*>(&immediately), sizeof immediately)
            == 0);
    peer.abort();
}

} // namespace

Q_DECLARE_METATYPE(End)

class TestConnectionEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void howTheConnectionEnded_data();
    void howTheConnectionEnded();
    void nothingWatched();
};

void TestConnectionEnd::howTheConnectionEnded_data()
{
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("reset");
    QTest::newRow("peer closed in order") << End::PeerClosed << false;
    QTest::newRow("peer reset, all read") << End::PeerReset << true;
    QTest::newRow("peer reset, data unread") << End::PeerResetUnread << true;
    QTest::newRow("we aborted, peer still there") << End::WeAborted << false;
}

void TestConnectionEnd::howTheConnectionEnded()
{
    QFETCH(End, end);
    QFETCH(bool, reset);
    if (end == End::PeerResetUnread && runsUnderWine())
        QSKIP("Wine tells a Windows program's socket nothing of a reset that arrives before its data was read");

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    ConnectionEnd connectionEnd;
    // Watched and asked as the FTP client does with its data connection.
    connect(&client, &QTcpSocket::connected, this, [&] { connectionEnd.watch(client.socketDescriptor()); });
    bool disconnected = false;
    connect(&client, &QTcpSocket::disconnected, this, [&] {
        connectionEnd.ended();
        disconnected = true;
    });
    qint64 received = 0;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll().size(); });
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(waitMs));
    QVERIFY(server.waitForNewConnection(waitMs));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    QVERIFY(peer);

    peer->write(QByteArray(sentBytes, 'x'));
    QVERIFY(peer->waitForBytesWritten(waitMs));
    if (end != End::PeerResetUnread)
        QTRY_COMPARE_WITH_TIMEOUT(received, sentBytes, waitMs);
    switch (end) {
    case End::PeerClosed:
        peer->disconnectFromHost();
        break;
    case End::PeerReset:
    case End::PeerResetUnread:
        resetFromPeer(*peer);
        break;
    case End::WeAborted:
        client.abort();
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(disconnected, waitMs);
    QCOMPARE(connectionEnd.wasReset(), reset);
    // Once told, the copy is let go: only then does the peer see our end.
    if (end == End::WeAborted)
        QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, waitMs);
}

void TestConnectionEnd::nothingWatched()
{
    ConnectionEnd never;
    never.ended();
    QVERIFY(!never.wasReset());

    // A descriptor that is no socket leaves nothing to ask.
    ConnectionEnd noSocket;
    noSocket.watch(-1);
    noSocket.ended();
    QVERIFY(!noSocket.wasReset());
}

QTEST_MAIN(TestConnectionEnd)
#include "TestConnectionEnd.moc"

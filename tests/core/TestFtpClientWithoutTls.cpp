// The FTP client in a process that has no TLS library, as a package without Qt's TLS plugin:
// it asks for no TLS and works in plain FTP as before. A program of its own, because a
// process finds its TLS library once.
#include "ftp/FtpClient.h"
#include "support/ScriptedFtpServer.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTest>

using S = ScriptedFtpServer;

class TestFtpClientWithoutTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void plainSessionWithoutAuth();
};

void TestFtpClientWithoutTls::initTestCase()
{
    // Nowhere to find plugins, the TLS backends among them.
    QCoreApplication::setLibraryPaths({});
    QVERIFY(!QSslSocket::supportsSsl());
}

void TestFtpClientWithoutTls::plainSessionWithoutAuth()
{
    ScriptedFtpServer server;
    QVERIFY(server.listen());
    server.on("AUTH TLS", { S::reply("234 Go ahead"), S::startTls() });
    QElapsedTimer clock;
    clock.start();
    const auto client = server.connectedClient(3000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.commands(), (QList<QByteArray> { "USER kavrin", "PASS secret", "TYPE I", "SYST" }));
    QVERIFY(!client->security().controlEncrypted);
    client->changeDir("Kavrin");
}

QTEST_GUILESS_MAIN(TestFtpClientWithoutTls)
#include "TestFtpClientWithoutTls.moc"

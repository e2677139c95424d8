// The FTP client in a process that has no TLS library, as a package without Qt's TLS plugin.
// A program of its own, because a process finds its TLS library once.
#include "ftp/FtpClient.h"
#include "ftp/FtpError.h"
#include "ftp/TlsBackend.h"
#include "support/Outcome.h"
#include "support/ScriptedFtpServer.h"

#include <QSslSocket>
#include <QTest>

using kavrin::ftp::TlsPolicy;
using S = ScriptedFtpServer;

Q_DECLARE_METATYPE(TlsPolicy)

class TestFtpClientWithoutTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void programRefusesToStart();
    void policies_data();
    void policies();
};

void TestFtpClientWithoutTls::initTestCase()
{
    // Nowhere to find plugins, the TLS backends among them.
    QCoreApplication::setLibraryPaths({});
    QVERIFY(!QSslSocket::supportsSsl());
}

// What the program checks at its start.
void TestFtpClientWithoutTls::programRefusesToStart()
{
    const Outcome outcome = attempt([] { kavrin::ftp::useOpenSsl(); });
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.text.contains(QLatin1String("OpenSSL")), qPrintable(outcome.text));
}

void TestFtpClientWithoutTls::policies_data()
{
    QTest::addColumn<TlsPolicy>("policy");
    QTest::addColumn<bool>("loggedIn");
    // Plain, as before, rather than a handshake that cannot start; and recorded.
    QTest::newRow("auto") << TlsPolicy::Auto << true;
    QTest::newRow("off") << TlsPolicy::Off << true;
    QTest::newRow("required") << TlsPolicy::Required << false;
}

void TestFtpClientWithoutTls::policies()
{
    QFETCH(TlsPolicy, policy);
    QFETCH(bool, loggedIn);
    ScriptedFtpServer server;
    QVERIFY(server.listen());
    server.on("AUTH TLS", { S::reply("234 Go ahead"), S::startTls() });
    kavrin::ftp::FtpClient client;
    kavrin::ftp::ConnectionProfile profile = server.profile(3000);
    profile.tls = policy;
    client.setProfile(profile);
    const Outcome outcome = attempt([&] { client.connectToHost(); });
    // No AUTH TLS whatever the policy: nothing to encrypt with.
    if (!loggedIn) {
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.text.contains(QLatin1String("no TLS library")), qPrintable(outcome.text));
        QVERIFY(server.commands().isEmpty());
        QVERIFY(!client.isConnected());
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.text));
    QCOMPARE(server.commands(), (QList<QByteArray> { "USER kavrin", "PASS secret", "TYPE I", "SYST" }));
    QVERIFY(!client.security().controlEncrypted);
    QCOMPARE(client.security().downgrades.size(), policy == TlsPolicy::Auto ? 1 : 0);
    client.changeDir("Kavrin");
}

QTEST_GUILESS_MAIN(TestFtpClientWithoutTls)
#include "TestFtpClientWithoutTls.moc"

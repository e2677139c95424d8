// Explicit TLS against a scripted server: servers that refuse it, break its handshake, refuse
// protected data or will not resume our session on a data connection.
#include "ftp/FtpClient.h"
#include "ftp/FtpError.h"
#include "support/Outcome.h"
#include "support/ScriptedFtpServer.h"
#include "support/TestCertificate.h"
#include "support/UnderWine.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTest>
#include <QTimer>
#include <memory>

using kavrin::ftp::FtpClient;
using kavrin::ftp::FtpError;
using S = ScriptedFtpServer;
using Script = QList<ScriptedFtpServer::Step>;

Q_DECLARE_METATYPE(ScriptedFtpServer::Step)

namespace {

const QList<QByteArray> plainLogin { "USER kavrin", "PASS secret", "TYPE I", "SYST" };
const QByteArray body("0123456789");

// A RETR that sends body and ends well.
Script retrieved()
{
    return { S::reply("150 Opening"), S::sendData(body), S::closeData(), S::reply("226 Done") };
}

} // namespace

class TestFtpClientTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void refusedAuthKeepsThePlainSession_data();
    void refusedAuthKeepsThePlainSession();
    void brokenHandshakeFallsBackToPlain_data();
    void brokenHandshakeFallsBackToPlain();
    void dataProtection_data();
    void dataProtection();
    void closeNotifyTellsAnEndFromACut_data();
    void closeNotifyTellsAnEndFromACut();
    void refusedProtectedDownloadIsRepeatedInPlain_data();
    void refusedProtectedDownloadIsRepeatedInPlain();
    void emptyProtectedTransfersAreNoRefusal();
    void sessionEndedWithTheRefusalIsMadeAnew_data();
    void sessionEndedWithTheRefusalIsMadeAnew();
    void cutOffDuringTheRefusalMakesNoNewSession();
    void refusedProtectedUploadIsSentAgain_data();
    void refusedProtectedUploadIsSentAgain();

private:
    // AUTH TLS accepted with a real handshake, PBSZ and PROT P accepted, data protected.
    void serveTls();
    std::unique_ptr<FtpClient> connected();

    std::unique_ptr<ScriptedFtpServer> m_server;
};

// A fresh server for each test; the last one goes with the test object.
void TestFtpClientTls::init()
{
    // Under Wine the server end of the in-process handshake fails in its schannel (GnuTLS:
    // "requested data not available"); only the rows that refuse or break TLS run there.
    const QByteArray test(QTest::currentTestFunction());
    if (runsUnderWine() && test != "refusedAuthKeepsThePlainSession" && test != "brokenHandshakeFallsBackToPlain")
        QSKIP("Wine's schannel cannot be the server end of the in-process TLS handshake");
    m_server = std::make_unique<ScriptedFtpServer>();
    QVERIFY(m_server->listen());
}

void TestFtpClientTls::serveTls()
{
    m_server->on("AUTH TLS", { S::reply("234 Go ahead"), S::startTls() });
    m_server->on("PBSZ 0", { S::reply("200 PBSZ=0") });
    m_server->on("PROT P", { S::reply("200 Private"), S::protectData(true) });
    m_server->on("PROT C", { S::reply("200 Clear"), S::protectData(false) });
}

std::unique_ptr<FtpClient> TestFtpClientTls::connected()
{
    return m_server->connectedClient(1000);
}

void TestFtpClientTls::refusedAuthKeepsThePlainSession_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("500") << QByteArray("500 Unknown command");
    QTest::newRow("502") << QByteArray("502 Not implemented");
    QTest::newRow("504") << QByteArray("504 Unknown mechanism");
    QTest::newRow("530") << QByteArray("530 Log in first");
    QTest::newRow("534") << QByteArray("534 Policy");
    QTest::newRow("multi-line 431") << QByteArray("431-No TLS\r\n431 today");
}

void TestFtpClientTls::refusedAuthKeepsThePlainSession()
{
    QFETCH(QByteArray, reply);
    m_server->on("AUTH TLS", { S::reply(reply) });
    m_server->on("LIST", { S::reply("150 Here"), S::sendData("a\r\nb"), S::closeData(), S::reply("226 Done") });
    auto client = connected();
    QCOMPARE(client->list(), (QList<QByteArray> { "a", "b" }));
    QCOMPARE(m_server->controlConnections(), 1);
    QCOMPARE(m_server->commands(),
             (QList<QByteArray> { "AUTH TLS" } + plainLogin + QList<QByteArray> { "PASV", "LIST" }));
    QVERIFY(!client->security().controlEncrypted);
    QVERIFY(!client->security().dataProtected);
}

void TestFtpClientTls::brokenHandshakeFallsBackToPlain_data()
{
    QTest::addColumn<Script>("answer"); // to AUTH TLS
    QTest::newRow("no TLS after 234") << Script { S::reply("234 Go ahead"), S::deaf(), S::raw("Not TLS at all\r\n") };
    QTest::newRow("closed after 234") << Script { S::reply("234 Go ahead"), S::dropControl() };
    QTest::newRow("silence after 234") << Script { S::reply("234 Go ahead"), S::deaf() };
    // Whatever follows the 234 in clear would pass for replies inside TLS.
    QTest::newRow("clear text after 234") << Script { S::raw("234 Go ahead\r\n331 Injected\r\n"), S::startTls() };
}

void TestFtpClientTls::brokenHandshakeFallsBackToPlain()
{
    QFETCH(Script, answer);
    // Only the first connection is offered TLS; the fallback connection sends no AUTH.
    m_server->onEach("AUTH TLS", { answer, { S::reply("500 Once only") } });
    QElapsedTimer clock;
    clock.start();
    auto client = connected();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed()))); // within the connect limit
    QVERIFY(client->isConnected());
    QVERIFY(!client->security().controlEncrypted);
    QCOMPARE(m_server->controlConnections(), 2);
    // Nothing of the login on the spoilt connection; all of it, in plain, on the new one.
    QCOMPARE(m_server->commandsOn(0).value(0), QByteArray("AUTH TLS"));
    QVERIFY(!m_server->commandsOn(0).contains("USER kavrin"));
    QCOMPARE(m_server->commandsOn(1), plainLogin);
    client->changeDir("Kavrin");
}

void TestFtpClientTls::dataProtection_data()
{
    QTest::addColumn<Script>("pbsz");
    QTest::addColumn<Script>("prot");
    QTest::addColumn<bool>("protectedData");
    QTest::addColumn<QList<QByteArray>>("sent"); // after the login

    const Script pbszAccepted { S::reply("200 PBSZ=0") };
    QTest::newRow("PROT P accepted") << pbszAccepted << Script { S::reply("200 Private"), S::protectData(true) } << true
                                     << QList<QByteArray> { "PBSZ 0", "PROT P" };
    QTest::newRow("PROT P refused") << pbszAccepted << Script { S::reply("534 Not with you") } << false
                                    << QList<QByteArray> { "PBSZ 0", "PROT P" };
    QTest::newRow("PBSZ refused") << Script { S::reply("502 No PBSZ") } << Script { S::reply("200 Private") } << false
                                  << QList<QByteArray> { "PBSZ 0" };
}

void TestFtpClientTls::dataProtection()
{
    QFETCH(Script, pbsz);
    QFETCH(Script, prot);
    QFETCH(bool, protectedData);
    QFETCH(QList<QByteArray>, sent);

    m_server->on("AUTH TLS", { S::reply("234 Go ahead"), S::startTls() });
    m_server->on("PBSZ", pbsz);
    m_server->on("PROT", prot);
    m_server->on("RETR", retrieved());
    auto client = connected();
    const kavrin::ftp::SessionSecurity security = client->security();
    QVERIFY(security.controlEncrypted);
    QCOMPARE(security.dataProtected, protectedData);
    // Our test certificate is trusted by nobody: it encrypts all the same, and that is kept.
    QCOMPARE(security.certificate, testCertificate());
    QVERIFY(!security.certificateErrors.isEmpty());

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QCOMPARE(client->retrieve("f.bin", sink), body.size());
    QCOMPARE(sink.data(), body);
    QCOMPARE(m_server->encryptedDataConnections(), protectedData ? 1 : 0);
    QCOMPARE(m_server->commands(),
             (QList<QByteArray> { "AUTH TLS" } + plainLogin + sent + QList<QByteArray> { "PASV", "RETR f.bin" }));
}

void TestFtpClientTls::closeNotifyTellsAnEndFromACut_data()
{
    QTest::addColumn<Script>("prot");
    QTest::addColumn<Script>("end"); // of the data connection, after the bytes
    QTest::addColumn<bool>("closeNotify");
    const Script privateData { S::reply("200 Private"), S::protectData(true) };
    QTest::newRow("protected, close_notify") << privateData << Script { S::closeData() } << true;
    QTest::newRow("protected, a bare TCP close") << privateData << Script { S::abortData() } << false;
    QTest::newRow("plain data") << Script { S::reply("534 Not with you") } << Script { S::closeData() } << false;
}

void TestFtpClientTls::closeNotifyTellsAnEndFromACut()
{
    QFETCH(Script, prot);
    QFETCH(Script, end);
    QFETCH(bool, closeNotify);
    m_server->on("AUTH TLS", { S::reply("234 Go ahead"), S::startTls() });
    m_server->on("PBSZ 0", { S::reply("200 PBSZ=0") });
    m_server->on("PROT P", prot);
    // The same bytes and the same 226 either way: only TLS can tell a cut.
    m_server->on("RETR", Script { S::reply("150 Opening"), S::sendData(body) } + end + Script { S::reply("226 Done") });
    auto client = connected();
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const qint64 received = client->retrieve("f.bin", sink);
    QCOMPARE(client->lastDataEndedWithCloseNotify(),
             closeNotify && QSslSocket::isFeatureSupported(QSsl::SupportedFeature::Alerts));
    // How much of the data a bare close inside TLS lets through is not judged here; how it ended is.
    if (closeNotify)
        QCOMPARE(sink.data(), body);
    QVERIFY(received <= body.size());
}

void TestFtpClientTls::refusedProtectedDownloadIsRepeatedInPlain_data()
{
    QTest::addColumn<Script>("firstPasv");
    QTest::addColumn<Script>("protectedAttempt"); // to the first RETR
    QTest::addColumn<Script>("plainAttempt"); // to the next
    QTest::addColumn<Script>("protC");
    QTest::addColumn<int>("code"); // -1: the plain attempt delivered the file
    QTest::addColumn<bool>("repeated"); // PROT C and a second RETR were sent
    QTest::addColumn<bool>("connectedAfter");

    const Script clear { S::reply("200 Clear"), S::protectData(false) };
    const Script pasv { S::passive() };
    // The first data connection without TLS on the server's side: our handshake fails.
    const Script plainPasv { S::protectData(false), S::passive() };
    QTest::newRow("522 at once") << pasv << Script { S::reply("522 TLS session not resumed") } << retrieved() << clear
                                 << -1 << true << true;
    QTest::newRow("425 at once") << pasv << Script { S::reply("425 Cannot open data connection") } << retrieved()
                                 << clear << -1 << true << true;
    // The server closes it once its handshake is done: the session was not resumed.
    QTest::newRow("closed after the handshake, 522")
        << pasv << Script { S::reply("150 Opening"), S::closeData(), S::reply("522 Session reuse required") }
        << retrieved() << clear << -1 << true << true;
    QTest::newRow("handshake broken by clear bytes")
        << plainPasv
        << Script { S::reply("150 Opening"), S::sendData("Not TLS at all"), S::closeData(), S::reply("522 Failed") }
        << retrieved() << clear << -1 << true << true;
    // Within the connect limit; the server answers once we have given up the connection.
    QTest::newRow("handshake unanswered")
        << plainPasv << Script { S::reply("150 Opening"), S::readData(), S::reply("425 Gone") } << retrieved() << clear
        << -1 << true << true;
    // A late reply to the refused RETR comes before PROT C's.
    QTest::newRow("522, then a late 425")
        << pasv << Script { S::reply("522 SSL handshake failed"), S::reply("425 Cannot open data connection") }
        << retrieved() << clear << -1 << true << true;
    QTest::newRow("the plain attempt refused too")
        << pasv << Script { S::reply("522 No") } << Script { S::reply("550 No such file") } << clear << 550 << true
        << true;
    // Its refusal reads as a late reply, then the time limit ends the session: a new one,
    // without protection.
    QTest::newRow("PROT C refused") << pasv << Script { S::reply("522 No") } << retrieved()
                                    << Script { S::reply("504 Clear is not for you") } << -1 << true << true;
    // Data arrived, so this is no refusal of the protection: the transfer failed.
    QTest::newRow("data, then 522") << pasv
                                    << Script { S::reply("150 Opening"), S::sendData(body), S::closeData(),
                                                S::reply("522 Odd") }
                                    << retrieved() << clear << 522 << false << true;
    QTest::newRow("550 is no refusal") << pasv << Script { S::reply("550 No such file") } << retrieved() << clear << 550
                                       << false << true;
}

void TestFtpClientTls::refusedProtectedDownloadIsRepeatedInPlain()
{
    QFETCH(Script, firstPasv);
    QFETCH(Script, protectedAttempt);
    QFETCH(Script, plainAttempt);
    QFETCH(Script, protC);
    QFETCH(int, code);
    QFETCH(bool, repeated);
    QFETCH(bool, connectedAfter);

    serveTls();
    m_server->on("PROT C", protC);
    m_server->onEach("PASV", { firstPasv, { S::passive() } });
    m_server->onEach("RETR", { protectedAttempt, plainAttempt });
    auto client = connected();
    QByteArray arrived;
    QBuffer sink(&arrived);
    sink.open(QIODevice::WriteOnly);
    const Outcome outcome = attempt([&] { client->retrieve("f.bin", sink); });
    if (code < 0) {
        QVERIFY2(outcome.ok, qPrintable(outcome.text));
        QCOMPARE(arrived, body);
        QVERIFY(!client->security().dataProtected); // and so it stays
    } else {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, code);
    }
    const QList<QByteArray> commands = m_server->commands();
    QCOMPARE(commands.count("RETR f.bin"), repeated ? 2 : 1);
    QCOMPARE(commands.contains("PROT C"), repeated || !connectedAfter);
    QCOMPARE(client->isConnected(), connectedAfter);
    QVERIFY(client->security().controlEncrypted || !connectedAfter);
    if (connectedAfter) // still in step with the server
        client->changeDir("next");
}

void TestFtpClientTls::emptyProtectedTransfersAreNoRefusal()
{
    serveTls();
    // The server closes as soon as its handshake is done, nothing to send, and we have seen
    // it all before its 150 arrives.
    const Script empty { S::closeData(), S::pause(50), S::reply("150 Opening"), S::reply("226 Done") };
    m_server->on("RETR", empty);
    m_server->on("LIST", empty);
    auto client = connected();
    for (int round = 0; round < 10; ++round) {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QCOMPARE(client->retrieve("empty.bin", sink), 0);
        QVERIFY(client->list().isEmpty());
    }
    QVERIFY(!m_server->commands().contains("PROT C"));
    QVERIFY(client->security().dataProtected);
    QCOMPARE(m_server->encryptedDataConnections(), 20);
}

void TestFtpClientTls::sessionEndedWithTheRefusalIsMadeAnew_data()
{
    QTest::addColumn<bool>("folderRefused"); // in the new session
    QTest::newRow("folders entered again") << false;
    // Going on elsewhere could remove another folder's file of that name: closed instead.
    QTest::newRow("a folder refused the second time") << true;
}

void TestFtpClientTls::sessionEndedWithTheRefusalIsMadeAnew()
{
    QFETCH(bool, folderRefused);
    serveTls();
    if (folderRefused)
        m_server->onEach("CWD Kavrin", { { S::reply("250 In") }, { S::reply("550 Gone") } });
    // As vsftpd, which wants its session resumed: the refusal ends the whole session.
    m_server->onEach(
        "RETR",
        { { S::reply("150 Opening"), S::closeData(), S::reply("522 Session reuse required"), S::dropControl() },
          retrieved() });
    auto client = connected();
    client->changeDir("Sorvanta");
    client->changeDir("Kavrin");
    QByteArray arrived;
    QBuffer sink(&arrived);
    sink.open(QIODevice::WriteOnly);
    const Outcome outcome = attempt([&] { client->retrieve("f.bin", sink); });
    if (folderRefused) {
        QCOMPARE(outcome.code, 550);
        QVERIFY(!client->isConnected());
        QCOMPARE(m_server->commandsOn(1).last(), QByteArray("CWD Kavrin"));
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.text));
    QCOMPARE(arrived, body);
    // The same session anew, inside TLS, in the same folders; data plain.
    QCOMPARE(m_server->controlConnections(), 2);
    const QList<QByteArray> login = QList<QByteArray> { "AUTH TLS" } + plainLogin;
    const QList<QByteArray> folders { "CWD Sorvanta", "CWD Kavrin" };
    const QList<QByteArray> transfer { "PASV", "RETR f.bin" };
    const QList<QByteArray> protection { "PBSZ 0", "PROT P" };
    QCOMPARE(m_server->commandsOn(0), login + protection + folders + transfer);
    QCOMPARE(m_server->commandsOn(1), login + folders + transfer);
    QVERIFY(client->security().controlEncrypted);
    QVERIFY(!client->security().dataProtected);
    client->changeDir("next");
}

void TestFtpClientTls::cutOffDuringTheRefusalMakesNoNewSession()
{
    serveTls();
    m_server->on("RETR", { S::reply("522 Session reuse required") });
    m_server->on("PROT C", {});
    auto client = connected();
    QTimer::singleShot(100, client.get(), [&] { client->disconnectFromHost(); }); // as Zapri would
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const Outcome outcome = attempt([&] { client->retrieve("f.bin", sink); });
    QCOMPARE(outcome.text, QStringLiteral("Connection closed."));
    QTest::qWait(200); // a connection begun meanwhile would be made by now
    QVERIFY(!client->isConnected());
    QCOMPARE(m_server->controlConnections(), 1);
}

void TestFtpClientTls::refusedProtectedUploadIsSentAgain_data()
{
    QTest::addColumn<bool>("sequential"); // a source that cannot be read again
    QTest::newRow("file") << false;
    QTest::newRow("sequential source") << true;
}

void TestFtpClientTls::refusedProtectedUploadIsSentAgain()
{
    QFETCH(bool, sequential);
    serveTls();
    // Some bytes may leave before the server closes; what it keeps is the second upload.
    m_server->onEach("STOR",
                     { { S::reply("150 Send"), S::closeData(), S::reply("522 Session reuse required") },
                       { S::reply("150 Send"), S::readData(), S::reply("226 Stored") } });
    auto client = connected();
    QByteArray bytes(3 * 1024 * 1024, 'u');
    bytes[12345] = 'v';
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    struct Sequential : QBuffer
    {
        using QBuffer::QBuffer;
        bool isSequential() const override { return true; }
    } stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    QIODevice& source = sequential ? static_cast<QIODevice&>(stream) : file;

    const Outcome outcome = attempt([&] { client->store(source, "up.bin"); });
    QCOMPARE(m_server->commands().contains("PROT C"), true); // data plain from now on either way
    if (sequential) {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, 522);
        QCOMPARE(m_server->commands().count("STOR up.bin"), 1);
    } else {
        QVERIFY2(outcome.ok, qPrintable(outcome.text));
        QCOMPARE(m_server->commands().count("STOR up.bin"), 2);
        QVERIFY(m_server->received().endsWith(bytes));
    }
    QVERIFY(client->isConnected());
}

QTEST_GUILESS_MAIN(TestFtpClientTls)
#include "TestFtpClientTls.moc"

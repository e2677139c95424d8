// Explicit TLS against a scripted server, under each TLS policy: servers that refuse it,
// break or stall its handshake, refuse protected data or will not resume our session on a
// data connection, and certificates trusted only through a pin.
#include "ftp/ExplicitTls.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpError.h"
#include "ftp/TlsBackend.h"
#include "support/Outcome.h"
#include "support/ScriptedFtpServer.h"
#include "support/TestCertificate.h"

#include <QBuffer>
#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

using kavrin::ftp::FtpClient;
using kavrin::ftp::FtpError;
using kavrin::ftp::TlsPolicy;
using kavrin::ftp::TlsShortfall;
using S = ScriptedFtpServer;
using Script = QList<ScriptedFtpServer::Step>;
using Shortfalls = QList<TlsShortfall>;

Q_DECLARE_METATYPE(ScriptedFtpServer::Step)
Q_DECLARE_METATYPE(TlsPolicy)
Q_DECLARE_METATYPE(TlsShortfall)

namespace {

const QList<QByteArray> plainLogin { "USER kavrin", "PASS secret", "TYPE I", "SYST" };
const QByteArray body("0123456789");
// SHA-256 of the test certificate's SubjectPublicKeyInfo, base64, as openssl computes it:
//   openssl x509 -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64
const QByteArray testCertificatePin = QByteArray::fromBase64("faTR0Wa47sGzuYEerZL0qzuCfunm1Vj70nHvfuNv0R8=");
const QByteArray otherPin(32, '\x5a');
// The time limits are roomy for a busy machine, unless a test wants one of them to fire.
constexpr int roomyLimitMs = 15000;

// A RETR that sends body and ends well.
Script retrieved()
{
    return { S::reply("150 Opening"), S::sendData(body), S::closeData(), S::reply("226 Done") };
}

// Rows of the fault tables below: what the server does, then what the client must do.

struct BrokenHandshake
{
    Script authAnswer {}; // after AUTH TLS
    QString failure {}; // in the text of the connect's failure
};

struct Protection
{
    Script pbsz { S::reply("200 PBSZ=0") };
    Script prot { S::reply("200 Private"), S::protectData(true) };
    bool dataProtected = false;
    QList<QByteArray> sent { "PBSZ 0", "PROT P" }; // after the login
};

struct DataEnd
{
    Script prot { S::reply("200 Private"), S::protectData(true) };
    ScriptedFtpServer::Step end {}; // of the data connection, after the bytes
    bool closeNotify = false; // seen by the client
};

struct Required
{
    QList<QByteArray> pins { testCertificatePin };
    QByteArray refused {}; // the one command the server refuses, if any
    Script refusal {};
    std::optional<int> failsWith {}; // the failure's code; none: the file arrives, protected
    QString because {}; // in the failure's text
    QList<QByteArray> sent {}; // all the server received
};

struct RefusedDownload
{
    Script firstPasv { S::passive() };
    Script protectedRetr {}; // the answer to the first RETR, whose data would be protected
    Script plainRetr = retrieved(); // to the second, after PROT C
    Script protC { S::reply("200 Clear"), S::protectData(false) };
    std::optional<int> failsWith {}; // the failure's code; none: the plain attempt delivers the file
    bool retriedInPlain = true; // PROT C and a second RETR were sent
    bool connectedAfter = true;
    int limitMs = roomyLimitMs; // roomy unless a limit is what ends the protected attempt
};

Shortfalls shortfallsOf(const FtpClient& client)
{
    Shortfalls shortfalls;
    for (const kavrin::ftp::TlsDowngrade& downgrade : client.security().downgrades)
        shortfalls.append(downgrade.shortfall);
    return shortfalls;
}

} // namespace

Q_DECLARE_METATYPE(BrokenHandshake)
Q_DECLARE_METATYPE(Protection)
Q_DECLARE_METATYPE(DataEnd)
Q_DECLARE_METATYPE(Required)
Q_DECLARE_METATYPE(RefusedDownload)

class TestFtpClientTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void withoutTlsFromTheServer_data();
    void withoutTlsFromTheServer();
    void failedHandshakeAfter234FailsTheConnect_data();
    void failedHandshakeAfter234FailsTheConnect();
    void dataProtection_data();
    void dataProtection();
    void closeNotifyTellsAnEndFromACut_data();
    void closeNotifyTellsAnEndFromACut();
    void requiredPolicy_data();
    void requiredPolicy();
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
    std::unique_ptr<FtpClient> connected(int limitMs = roomyLimitMs);
    Outcome connect(std::unique_ptr<FtpClient>& client, TlsPolicy policy, const QList<QByteArray>& pins = {},
                    int limitMs = roomyLimitMs);

    std::unique_ptr<ScriptedFtpServer> m_server;
};

void TestFtpClientTls::initTestCase()
{
    // As the program does at start: every connection here, both ends, goes through OpenSSL.
    kavrin::ftp::useOpenSsl();
    QCOMPARE(QSslSocket::activeBackend(), QStringLiteral("openssl"));
    // The pins below are what openssl says of the test certificate: the key Qt hands us is
    // the same SubjectPublicKeyInfo.
    QCOMPARE(kavrin::ftp::publicKeyPin(testCertificate()), testCertificatePin);
}

// A fresh server for each test; the last one goes with the test object.
void TestFtpClientTls::init()
{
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

Outcome TestFtpClientTls::connect(std::unique_ptr<FtpClient>& client, TlsPolicy policy, const QList<QByteArray>& pins,
                                  int limitMs)
{
    client = std::make_unique<FtpClient>();
    kavrin::ftp::ConnectionProfile profile = m_server->profile(limitMs);
    profile.tls = policy;
    profile.tlsPins = pins;
    client->setProfile(profile);
    return attempt([&] { client->connectToHost(); });
}

std::unique_ptr<FtpClient> TestFtpClientTls::connected(int limitMs)
{
    std::unique_ptr<FtpClient> client;
    const Outcome outcome = connect(client, TlsPolicy::Auto, {}, limitMs);
    if (!outcome.ok)
        throw FtpError(outcome.code, outcome.text);
    return client;
}

void TestFtpClientTls::withoutTlsFromTheServer_data()
{
    QTest::addColumn<TlsPolicy>("policy");
    QTest::addColumn<QByteArray>("reply"); // to AUTH TLS
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("500") << TlsPolicy::Auto << QByteArray("500 Unknown command") << true;
    QTest::newRow("502") << TlsPolicy::Auto << QByteArray("502 Not implemented") << true;
    QTest::newRow("504") << TlsPolicy::Auto << QByteArray("504 Unknown mechanism") << true;
    QTest::newRow("530") << TlsPolicy::Auto << QByteArray("530 Log in first") << true;
    QTest::newRow("534") << TlsPolicy::Auto << QByteArray("534 Policy") << true;
    QTest::newRow("multi-line 431") << TlsPolicy::Auto << QByteArray("431-No TLS\r\n431 today") << true;
    // Never asked, though the server would.
    QTest::newRow("off") << TlsPolicy::Off << QByteArray("234 Go ahead") << true;
    QTest::newRow("required, 500") << TlsPolicy::Required << QByteArray("500 Unknown command") << false;
}

void TestFtpClientTls::withoutTlsFromTheServer()
{
    QFETCH(TlsPolicy, policy);
    QFETCH(QByteArray, reply);
    QFETCH(bool, loggedIn);
    Script answer { S::reply(reply) };
    if (reply.startsWith("234"))
        answer.append(S::startTls());
    m_server->on("AUTH TLS", answer);
    m_server->on("LIST", { S::reply("150 Here"), S::sendData("a\r\nb"), S::closeData(), S::reply("226 Done") });
    std::unique_ptr<FtpClient> client;
    const Outcome outcome = connect(client, policy);
    const QList<QByteArray> auth = policy == TlsPolicy::Off ? QList<QByteArray>() : QList<QByteArray> { "AUTH TLS" };
    if (!loggedIn) {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, 500);
        QVERIFY2(outcome.text.contains(QLatin1String("(AUTH TLS)")), qPrintable(outcome.text));
        QVERIFY(!client->isConnected());
        QCOMPARE(m_server->commands(), auth); // no USER in clear
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.text));
    QCOMPARE(client->list(), (QList<QByteArray> { "a", "b" }));
    QCOMPARE(m_server->controlConnections(), 1);
    QCOMPARE(m_server->commands(), (auth + plainLogin + QList<QByteArray> { "PASV", "LIST" }));
    QVERIFY(!client->security().controlEncrypted);
    QVERIFY(!client->security().dataProtected);
    const Shortfalls expected = policy == TlsPolicy::Off ? Shortfalls() : Shortfalls { TlsShortfall::AuthRefused };
    QCOMPARE(shortfallsOf(*client), expected);
}

void TestFtpClientTls::failedHandshakeAfter234FailsTheConnect_data()
{
    QTest::addColumn<BrokenHandshake>("row");
    const QString failed("The TLS handshake after AUTH TLS failed");
    QTest::newRow("no TLS after 234") << BrokenHandshake {
        .authAnswer = { S::reply("234 Go ahead"), S::deaf(), S::raw("Not TLS at all\r\n") }, .failure = failed
    };
    QTest::newRow("closed after 234") << BrokenHandshake { .authAnswer = { S::reply("234 Go ahead"), S::dropControl() },
                                                           .failure = failed };
    QTest::newRow("silence after 234") << BrokenHandshake { .authAnswer = { S::reply("234 Go ahead"), S::deaf() },
                                                            .failure = "connect limit" };
    // A slow link or server: the handshake would come, long after the test's connect limit.
    QTest::newRow("handshake later than the connect limit")
        << BrokenHandshake { .authAnswer = { S::reply("234 Go ahead"), S::deaf(), S::pause(60000), S::startTls() },
                             .failure = "connect limit" };
    // Whatever follows the 234 in clear would pass for replies inside TLS.
    QTest::newRow("clear text after 234")
        << BrokenHandshake { .authAnswer = { S::raw("234 Go ahead\r\n331 Injected\r\n"), S::startTls() },
                             .failure = failed };
}

void TestFtpClientTls::failedHandshakeAfter234FailsTheConnect()
{
    QFETCH(BrokenHandshake, row);
    // A plain session would be served if the client asked for one.
    m_server->onEach("AUTH TLS", { row.authAnswer, { S::reply("500 Once only") } });
    std::unique_ptr<FtpClient> client;
    // Short: where nothing comes, the connect limit ends the wait.
    const Outcome outcome = connect(client, TlsPolicy::Auto, {}, 1000);
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.text.contains(row.failure), qPrintable(outcome.text));
    QVERIFY(!client->isConnected());
    // Neither the account nor anything else in clear, on this connection or a new one.
    QCOMPARE(m_server->controlConnections(), 1);
    QCOMPARE(m_server->commands(), QList<QByteArray> { "AUTH TLS" });
}

void TestFtpClientTls::dataProtection_data()
{
    QTest::addColumn<Protection>("row");
    QTest::newRow("PROT P accepted") << Protection { .dataProtected = true };
    QTest::newRow("PROT P refused") << Protection { .prot = { S::reply("534 Not with you") }, .dataProtected = false };
    QTest::newRow("PBSZ refused") << Protection { .pbsz = { S::reply("502 No PBSZ") },
                                                  .prot = { S::reply("200 Private") },
                                                  .dataProtected = false,
                                                  .sent = { "PBSZ 0" } };
}

void TestFtpClientTls::dataProtection()
{
    QFETCH(Protection, row);
    const bool protectedData = row.dataProtected;
    m_server->on("AUTH TLS", { S::reply("234 Go ahead"), S::startTls() });
    m_server->on("PBSZ", row.pbsz);
    m_server->on("PROT", row.prot);
    m_server->on("RETR", retrieved());
    auto client = connected();
    const kavrin::ftp::SessionSecurity security = client->security();
    QVERIFY(security.controlEncrypted);
    QCOMPARE(security.dataProtected, protectedData);
    // Our test certificate is trusted by nobody: it encrypts all the same, and that is kept.
    QCOMPARE(security.certificate, testCertificate());
    QVERIFY(!security.certificateErrors.isEmpty());
    Shortfalls expected { TlsShortfall::UntrustedCertificate };
    if (!protectedData)
        expected.append(TlsShortfall::DataProtectionRefused);
    QCOMPARE(shortfallsOf(*client), expected);

    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QCOMPARE(client->retrieve("f.bin", sink), body.size());
    QCOMPARE(sink.data(), body);
    QCOMPARE(m_server->encryptedDataConnections(), protectedData ? 1 : 0);
    QCOMPARE(m_server->commands(),
             (QList<QByteArray> { "AUTH TLS" } + plainLogin + row.sent + QList<QByteArray> { "PASV", "RETR f.bin" }));
}

void TestFtpClientTls::closeNotifyTellsAnEndFromACut_data()
{
    QTest::addColumn<DataEnd>("row");
    QTest::newRow("protected, close_notify") << DataEnd { .end = S::closeData(), .closeNotify = true };
    QTest::newRow("protected, a bare TCP close") << DataEnd { .end = S::abortData(), .closeNotify = false };
    QTest::newRow("plain data") << DataEnd { .prot = { S::reply("534 Not with you") },
                                             .end = S::closeData(),
                                             .closeNotify = false };
}

void TestFtpClientTls::closeNotifyTellsAnEndFromACut()
{
    QFETCH(DataEnd, row);
    const bool closeNotify = row.closeNotify;
    m_server->on("AUTH TLS", { S::reply("234 Go ahead"), S::startTls() });
    m_server->on("PBSZ 0", { S::reply("200 PBSZ=0") });
    m_server->on("PROT P", row.prot);
    // The same bytes and the same 226 either way: only TLS can tell a cut.
    m_server->on("RETR", { S::reply("150 Opening"), S::sendData(body), row.end, S::reply("226 Done") });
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

void TestFtpClientTls::requiredPolicy_data()
{
    QTest::addColumn<Required>("row");
    const QList<QByteArray> protectedLogin = QList<QByteArray> { "AUTH TLS" } + plainLogin;
    const QList<QByteArray> transfer { "PBSZ 0", "PROT P", "PASV", "RETR f.bin" };
    QTest::newRow("the right pin") << Required { .sent = protectedLogin + transfer };
    QTest::newRow("the second pin right, for a key change")
        << Required { .pins = { otherPin, testCertificatePin }, .sent = protectedLogin + transfer };
    // The certificate is the scripted server's own: no trust store knows it.
    QTest::newRow("a wrong pin") << Required {
        .pins = { otherPin }, .failsWith = 0, .because = "certificate is not trusted", .sent = { "AUTH TLS" }
    };
    QTest::newRow("no pin") << Required {
        .pins = {}, .failsWith = 0, .because = "certificate is not trusted", .sent = { "AUTH TLS" }
    };
    QTest::newRow("PBSZ refused") << Required { .refused = "PBSZ 0",
                                                .refusal = { S::reply("502 No PBSZ") },
                                                .failsWith = 502,
                                                .because = "(PBSZ 0, PROT P): 502 No PBSZ",
                                                .sent = protectedLogin + QList<QByteArray> { "PBSZ 0" } };
    QTest::newRow("PROT P refused") << Required { .refused = "PROT P",
                                                  .refusal = { S::reply("534 Not with you") },
                                                  .failsWith = 534,
                                                  .because = "(PBSZ 0, PROT P): 534",
                                                  .sent = protectedLogin + QList<QByteArray> { "PBSZ 0", "PROT P" } };
    // Never PROT C: the data stay protected or nothing moves.
    QTest::newRow("protected data connection refused")
        << Required { .refused = "RETR",
                      .refusal = { S::reply("522 TLS session not resumed") },
                      .failsWith = 522,
                      .because = "refused a protected data connection: 522",
                      .sent = protectedLogin + transfer };
}

// Against a server that does TLS throughout, but for the one refusal of the row.
void TestFtpClientTls::requiredPolicy()
{
    QFETCH(Required, row);
    serveTls();
    m_server->on("RETR", retrieved());
    if (!row.refused.isEmpty())
        m_server->on(row.refused, row.refusal);
    std::unique_ptr<FtpClient> client;
    Outcome outcome = connect(client, TlsPolicy::Required, row.pins);
    QByteArray arrived;
    QBuffer sink(&arrived);
    sink.open(QIODevice::WriteOnly);
    if (outcome.ok)
        outcome = attempt([&] { client->retrieve("f.bin", sink); });
    QCOMPARE(m_server->commands(), row.sent);
    if (row.failsWith) {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, *row.failsWith);
        QVERIFY2(outcome.text.contains(row.because), qPrintable(outcome.text));
        QVERIFY(!client->isConnected());
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.text));
    QCOMPARE(arrived, body);
    const kavrin::ftp::SessionSecurity& security = client->security();
    QVERIFY(security.dataProtected);
    QVERIFY(security.certificatePinned);
    QVERIFY(security.downgrades.isEmpty());
    QCOMPARE(m_server->encryptedDataConnections(), 1);
}

void TestFtpClientTls::refusedProtectedDownloadIsRepeatedInPlain_data()
{
    QTest::addColumn<RefusedDownload>("row");
    // The server has no TLS on its side of the first data connection: our handshake fails.
    const Script plainFirstPasv { S::protectData(false), S::passive() };
    QTest::newRow("522 at once") << RefusedDownload { .protectedRetr = { S::reply("522 TLS session not resumed") } };
    QTest::newRow("425 at once") << RefusedDownload { .protectedRetr
                                                      = { S::reply("425 Cannot open data connection") } };
    // The server closes it once its handshake is done: the session was not resumed.
    QTest::newRow("closed after the handshake, 522")
        << RefusedDownload { .protectedRetr
                             = { S::reply("150 Opening"), S::closeData(), S::reply("522 Session reuse required") } };
    QTest::newRow("handshake broken by clear bytes")
        << RefusedDownload { .firstPasv = plainFirstPasv,
                             .protectedRetr = { S::reply("150 Opening"), S::sendData("Not TLS at all"), S::closeData(),
                                                S::reply("522 Failed") } };
    // The test's own connect limit ends the handshake; the server answers once we have given
    // up the connection.
    QTest::newRow("handshake unanswered")
        << RefusedDownload { .firstPasv = plainFirstPasv,
                             .protectedRetr = { S::reply("150 Opening"), S::readData(), S::reply("425 Gone") },
                             .limitMs = 3000 };
    // A late reply to the refused RETR comes before PROT C's.
    QTest::newRow("522, then a late 425")
        << RefusedDownload { .protectedRetr
                             = { S::reply("522 SSL handshake failed"), S::reply("425 Cannot open data connection") } };
    QTest::newRow("the plain attempt refused too") << RefusedDownload { .protectedRetr = { S::reply("522 No") },
                                                                        .plainRetr = { S::reply("550 No such file") },
                                                                        .failsWith = 550 };
    // Neither protected nor plain data: the step fails on that reply.
    QTest::newRow("PROT C refused") << RefusedDownload { .protectedRetr = { S::reply("522 No") },
                                                         .protC = { S::reply("504 Clear is not for you") },
                                                         .failsWith = 504,
                                                         .retriedInPlain = false,
                                                         .connectedAfter = false };
    // Data arrived, so this is no refusal of the protection: the transfer failed.
    QTest::newRow("data, then 522") << RefusedDownload { .protectedRetr = { S::reply("150 Opening"), S::sendData(body),
                                                                            S::closeData(), S::reply("522 Odd") },
                                                         .failsWith = 522,
                                                         .retriedInPlain = false };
    QTest::newRow("550 is no refusal") << RefusedDownload { .protectedRetr = { S::reply("550 No such file") },
                                                            .failsWith = 550,
                                                            .retriedInPlain = false };
}

void TestFtpClientTls::refusedProtectedDownloadIsRepeatedInPlain()
{
    QFETCH(RefusedDownload, row);
    serveTls();
    m_server->on("PROT C", row.protC);
    m_server->onEach("PASV", { row.firstPasv, { S::passive() } });
    m_server->onEach("RETR", { row.protectedRetr, row.plainRetr });
    auto client = connected(row.limitMs);
    QByteArray arrived;
    QBuffer sink(&arrived);
    sink.open(QIODevice::WriteOnly);
    const Outcome outcome = attempt([&] { client->retrieve("f.bin", sink); });
    if (!row.failsWith) {
        QVERIFY2(outcome.ok, qPrintable(outcome.text));
        QCOMPARE(arrived, body);
        QVERIFY(!client->security().dataProtected); // and so it stays
        QVERIFY(shortfallsOf(*client).contains(TlsShortfall::ProtectedDataRefused));
    } else {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, *row.failsWith);
    }
    const QList<QByteArray> commands = m_server->commands();
    QCOMPARE(commands.count("RETR f.bin"), row.retriedInPlain ? 2 : 1);
    QCOMPARE(commands.contains("PROT C"), row.retriedInPlain || !row.connectedAfter);
    QCOMPARE(client->isConnected(), row.connectedAfter);
    QVERIFY(client->security().controlEncrypted || !row.connectedAfter);
    if (row.connectedAfter) // still in step with the server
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
    QTest::addColumn<bool>("authRefused"); // in the new session
    QTest::newRow("folders entered again") << false << false;
    // Going on elsewhere could remove another folder's file of that name: closed instead.
    QTest::newRow("a folder refused the second time") << true << false;
    // The server took TLS a moment ago: a session without it is no reason to log in in clear.
    QTest::newRow("TLS refused the second time") << false << true;
}

void TestFtpClientTls::sessionEndedWithTheRefusalIsMadeAnew()
{
    QFETCH(bool, folderRefused);
    QFETCH(bool, authRefused);
    serveTls();
    if (folderRefused)
        m_server->onEach("CWD Kavrin", { { S::reply("250 In") }, { S::reply("550 Gone") } });
    if (authRefused)
        m_server->onEach("AUTH TLS", { { S::reply("234 Go ahead"), S::startTls() }, { S::reply("500 Not now") } });
    // As vsftpd, which wants its session resumed: the refusal ends the whole session, here
    // with the first line of a reply that never ends, and a protected data connection the
    // server closed with its close_notify. Neither may pass into the new session.
    m_server->onEach("RETR",
                     { { S::reply("150 Opening"), S::closeData(),
                         S::raw("522 Session reuse required\r\n421-Closing the session\r\n"), S::dropControl() },
                       retrieved() });
    auto client = connected();
    client->changeDir("Sorvanta");
    client->changeDir("Kavrin");
    // A profile set while the transfer waits is the next operation's: the new session is
    // still the transfer's, with the account it started with.
    kavrin::ftp::ConnectionProfile another = client->profile();
    another.user = QStringLiteral("someone-else");
    QTimer::singleShot(0, client.get(), [&] { client->setProfile(another); });
    QByteArray arrived;
    QBuffer sink(&arrived);
    sink.open(QIODevice::WriteOnly);
    const Outcome outcome = attempt([&] { client->retrieve("f.bin", sink); });
    QCOMPARE(client->profile().user, another.user);
    QVERIFY(!client->lastDataEndedWithCloseNotify());
    if (folderRefused) {
        QCOMPARE(outcome.code, 550);
        QVERIFY(!client->isConnected());
        QCOMPARE(m_server->commandsOn(1).last(), QByteArray("CWD Kavrin"));
        return;
    }
    if (authRefused) {
        QCOMPARE(outcome.code, 500);
        QVERIFY2(outcome.text.contains(QLatin1String("in a new session")), qPrintable(outcome.text));
        QVERIFY(!client->isConnected());
        QCOMPARE(m_server->commandsOn(1), QList<QByteArray> { "AUTH TLS" });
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
    QVERIFY(shortfallsOf(*client).contains(TlsShortfall::ProtectedDataRefused));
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
    QVERIFY(!client->isConnected());
    // A connection the client had begun would be in the server's queue before this probe's,
    // and so accepted before the probe is greeted.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_server->port());
    QTRY_VERIFY_WITH_TIMEOUT(probe.canReadLine(), 30000);
    QCOMPARE(m_server->controlConnections(), 2); // the first session and the probe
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

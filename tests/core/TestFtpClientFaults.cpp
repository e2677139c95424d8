// The FTP client against a scripted server: odd replies, broken and silent connections,
// a hostile 227, and operations cut off from a handler that runs inside the client's waits.
#include "ftp/FtpClient.h"
#include "ftp/FtpError.h"
#include "support/Outcome.h"
#include "support/ProcessCpuTime.h"
#include "support/ScriptedFtpServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

using kavrin::ftp::FtpClient;
using kavrin::ftp::FtpError;
using Step = ScriptedFtpServer::Step;
using Script = QList<ScriptedFtpServer::Step>;

// Registers Step as a meta type, so a Script (a list of steps) can be a QTest data column and read
// back with QFETCH.
Q_DECLARE_METATYPE(ScriptedFtpServer::Step)

namespace {

// A local file on a disk that fills up: takes capacity bytes, then refuses every write.
class FillingSink : public QIODevice
{
public:
    // Opens itself for writing at construction, so it can be passed straight to retrieve().
    explicit FillingSink(qint64 capacity)
        : m_capacity(capacity)
    {
        open(QIODevice::WriteOnly);
    }
    // Everything that was accepted, for the test to inspect afterwards.
    QByteArray data;

protected:
    // Write-only, so any read reports failure.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 n) override
    {
        // A negative capacity never refuses. A write that would overflow is refused whole, so
        // nothing is added: with 1,048,000 bytes held and a capacity of 1,048,576, a 1,000-byte
        // write fails.
        if (m_capacity >= 0 && data.size() + n > m_capacity) {
            // The client is expected to carry this text into its error, after "Cannot write the
            // local file: ".
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        data.append(bytes, n);
        return n;
    }

private:
    qint64 m_capacity;
};

} // namespace

// Each test gets a fresh scripted server in init() and frees it in cleanup(), so scripts and logs
// never carry over between tests.
class TestFtpClientFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void login_data();
    void login();
    void dataGoesToTheControlPeer();
    void retrieveEndings_data();
    void retrieveEndings();
    void localWriteFailureEndsOnlyTheTransfer();
    void storeEndings_data();
    void storeEndings();
    void size_data();
    void size();
    void silenceEndsWithinTheLimit();
    void serverClosingWhileIdle();
    void overLongReplyLineIsBounded();
    void namesThatCouldInjectAreRefused_data();
    void namesThatCouldInjectAreRefused();
    void disconnectFromWorkCutsTheTransferOff();
    void disconnectFromAPumpedEvent();
    void disconnectDuringAReplyWait();
    void freedDuringAWait();
    void operationInsideAWaitIsRefused();
    void applicationQuitDoesNotEndTheWait();

private:
    // The argument is the reply limit in milliseconds. The default of 300 keeps the rows that end
    // in silence short.
    std::unique_ptr<FtpClient> connected(int timeoutMs = 300);

    std::unique_ptr<ScriptedFtpServer> m_server;
};

void TestFtpClientFaults::init()
{
    m_server = std::make_unique<ScriptedFtpServer>();
    QVERIFY(m_server->listen());
}

void TestFtpClientFaults::cleanup()
{
    m_server.reset();
}

std::unique_ptr<FtpClient> TestFtpClientFaults::connected(int timeoutMs)
{
    return m_server->connectedClient(timeoutMs);
}

void TestFtpClientFaults::login_data()
{
    // Each row scripts the greeting and at most one command's reply. Every other command gets the
    // scripted server's own reply.
    QTest::addColumn<QByteArray>("greeting"); // empty: silence
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply"); // to that command; empty: silence
    // Code 0 means an error without a server code, for example a malformed reply or a timeout.
    QTest::addColumn<int>("code"); // -1: logged in
    QTest::addColumn<QString>("text");

    const QByteArray ready("220 Ready");
    QTest::newRow("usual") << ready << QByteArray() << QByteArray() << -1 << QString();
    // Continuation lines end only at "220 ", so "221 inside", with its different code, is just
    // part of the greeting's text.
    QTest::newRow("multi-line greeting") << QByteArray("220-Welcome\r\n221 inside\r\n220-more\r\n220 Ready")
                                         << QByteArray() << QByteArray() << -1 << QString();
    // A 230 to USER completes the login, so PASS must not be sent.
    QTest::newRow("USER 230 needs no PASS") << ready << QByteArray("USER") << QByteArray("230 In.") << -1 << QString();
    QTest::newRow("multi-line 331") << ready << QByteArray("USER") << QByteArray("331-Who\r\n230 x\r\n331 Pass") << -1
                                    << QString();
    // The SYST reply is ignored, so both a 500 and an unusual 200 still log in.
    QTest::newRow("SYST 500") << ready << QByteArray("SYST") << QByteArray("500 Unknown") << -1 << QString();
    QTest::newRow("SYST 200") << ready << QByteArray("SYST") << QByteArray("200 Fine") << -1 << QString();
    // A preliminary 120 greeting is treated as a failure, not waited out.
    QTest::newRow("greeting 120") << QByteArray("120 Wait") << QByteArray() << QByteArray() << 120 << "Wait";
    QTest::newRow("greeting 421") << QByteArray("421 Busy") << QByteArray() << QByteArray() << 421 << "Busy";
    QTest::newRow("USER 530") << ready << QByteArray("USER") << QByteArray("530 No") << 530 << "No";
    QTest::newRow("USER 332") << ready << QByteArray("USER") << QByteArray("332 Account") << 332 << "Account";
    QTest::newRow("PASS 530") << ready << QByteArray("PASS") << QByteArray("530 Wrong") << 530 << "Wrong";
    // 202 to PASS is not taken as logged in, so it fails with its own code and text.
    QTest::newRow("PASS 202") << ready << QByteArray("PASS") << QByteArray("202 Whatever") << 202 << "Whatever";
    QTest::newRow("TYPE 504") << ready << QByteArray("TYPE") << QByteArray("504 No") << 504 << "No";
    QTest::newRow("SYST 502") << ready << QByteArray("SYST") << QByteArray("502 No") << 502 << "No";
    // The reply is not valid UTF-8. As the row name says, it is expected to be read as
    // Windows-1250, giving the text in the last column.
    QTest::newRow("Windows-1250 text") << ready << QByteArray("USER")
                                       << QByteArray("530 Mapa \x9a"
                                                     "e ne obstaja")
                                       << 530 << QStringLiteral("Mapa še ne obstaja");
    QTest::newRow("UTF-8 text") << ready << QByteArray("USER") << QByteArray("530 Mapa še ne obstaja") << 530
                                << QStringLiteral("Mapa še ne obstaja");
    // The lines of a multi-line reply are joined with a newline, and each line's code prefix is
    // dropped.
    QTest::newRow("multi-line Windows-1250 text") << ready << QByteArray("PASS")
                                                  << QByteArray("530-Geslo ni pravilno\r\n530 Poskusite \x9a"
                                                                "e enkrat")
                                                  << 530 << QStringLiteral("Geslo ni pravilno\nPoskusite še enkrat");
    QTest::newRow("malformed greeting") << QByteArray("Hello") << QByteArray() << QByteArray() << 0
                                        << "Malformed reply from the server.";
    QTest::newRow("silent greeting") << QByteArray() << QByteArray() << QByteArray() << 0 << "Read timed out.";
    QTest::newRow("silent PASS") << ready << QByteArray("PASS") << QByteArray() << 0 << "Read timed out.";
}

void TestFtpClientFaults::login()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, code);
    QFETCH(QString, text);

    // An empty column means an empty script, so the server says nothing at all.
    m_server->setGreeting(greeting.isEmpty() ? Script {} : Script { ScriptedFtpServer::reply(greeting) });
    if (!command.isEmpty())
        m_server->on(command, reply.isEmpty() ? Script {} : Script { ScriptedFtpServer::reply(reply) });
    FtpClient client;
    client.setProfile(m_server->profile());
    const Outcome outcome = attempt([&] { client.connectToHost(); });
    if (code < 0) {
        QVERIFY2(outcome.ok, qPrintable(outcome.text));
        QVERIFY(client.isConnected());
        // The scripted server logs the password in clear. PASS is expected unless USER was
        // answered with 230.
        const bool askedForPassword = m_server->commands().contains("PASS secret");
        QCOMPARE(askedForPassword, !reply.startsWith("230"));
        // On success SYST is the last login command, so nothing follows it.
        QCOMPARE(m_server->commands().last(), QByteArray("SYST"));
    } else {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.text, text);
        QVERIFY(!client.isConnected()); // closed before the error reaches the caller
    }
}

void TestFtpClientFaults::dataGoesToTheControlPeer()
{
    // The reply names another loopback address; the data port listens on 127.0.0.1 only, so
    // a client that followed the reply would find nothing there.
    m_server->on("PASV", { ScriptedFtpServer::passive("127,0,0,2") });
    // The data mixes CR LF, a lone CR and LF line ends. The last line has no end at all.
    m_server->on("LIST",
                 { ScriptedFtpServer::reply("150 Here"), ScriptedFtpServer::sendData("a\r\nb\rc\n\nd"),
                   ScriptedFtpServer::closeData(), ScriptedFtpServer::reply("226 Done") });
    auto client = connected();
    QList<QByteArray> lines;
    const Outcome outcome = attempt([&] { lines = client->list(); });
    QVERIFY2(outcome.ok, qPrintable(outcome.text));
    // Each of CR LF, CR and LF ends a line. Two LFs in a row give an empty line, and the
    // unterminated "d" is kept.
    QCOMPARE(lines, (QList<QByteArray> { "a", "b", "c", "", "d" }));
    // Exactly one data connection was made, to the control peer on the port from the 227 reply.
    QCOMPARE(m_server->dataConnections(), 1);
    QCOMPARE(m_server->commands().last(), QByteArray("LIST"));
}

void TestFtpClientFaults::retrieveEndings_data()
{
    using S = ScriptedFtpServer;
    QTest::addColumn<Script>("script"); // for RETR
    QTest::addColumn<int>("code"); // -1: success
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("connectedAfter");

    const QByteArray body("0123456789");
    // The common start of a transfer: the opening reply, ten bytes, then the data connection
    // closed.
    const Script sent { S::reply("150 Opening"), S::sendData(body), S::closeData() };
    QTest::newRow("226") << sent + Script { S::reply("226 Done") } << -1 << QString() << true;
    // 225 and 250 are accepted as final replies just like 226.
    QTest::newRow("225") << sent + Script { S::reply("225 Done") } << -1 << QString() << true;
    QTest::newRow("250") << sent + Script { S::reply("250 Done") } << -1 << QString() << true;
    QTest::newRow("125 then 226") << Script { S::reply("125 Already open"), S::sendData(body), S::closeData(),
                                              S::reply("226 Done") }
                                  << -1 << QString() << true;
    // Aborted, though the server goes on to 226 and all data arrived: the client cannot know.
    QTest::newRow("426 then 226") << sent + Script { S::reply("426 Aborted"), S::reply("226 Done") } << 426 << "Aborted"
                                  << true;
    // When two replies follow the data, the later one decides: 451 is reported, not 426.
    QTest::newRow("426 then 451") << sent + Script { S::reply("426 Aborted"), S::reply("451 Failed") } << 451
                                  << "Failed" << true;
    QTest::newRow("short, then 451") << sent + Script { S::reply("451 Local error") } << 451 << "Local error" << true;
    // After a 426 the client waits for one more reply, as in the rows above. None comes here, so
    // the limit ends the wait and closes the connection.
    QTest::newRow("cut off, then 426 and silence")
        << Script { S::reply("150 Opening"), S::sendData(body), S::abortData(), S::reply("426 Cut") } << 0
        << "Read timed out." << false;
    QTest::newRow("refused") << Script { S::reply("550 No such file") } << 550 << "No such file" << true;
    // 200 is not a preliminary reply, so RETR fails with it, and the connection stays in step.
    QTest::newRow("200 is no opening") << Script { S::reply("200 Odd") } << 200 << "Odd" << true;
    // The data connection never closes, so the transfer waits until the limit.
    QTest::newRow("data stalls") << Script { S::reply("150 Opening"), S::sendData(body) } << 0 << "Read timed out."
                                 << false;
    QTest::newRow("no final reply") << sent << 0 << "Read timed out." << false;
    QTest::newRow("control dropped mid-transfer")
        << Script { S::reply("150 Opening"), S::sendData(body), S::dropControl() } << 0
        << "Connection closed by the server." << false;
    // A final reply whose code is not numeric closes the connection, because its position in the
    // reply stream can no longer be trusted.
    QTest::newRow("malformed final reply")
        << sent + Script { S::reply("2x6 Done") } << 0 << "Malformed reply from the server." << false;
}

void TestFtpClientFaults::retrieveEndings()
{
    QFETCH(Script, script);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, connectedAfter);

    m_server->on("RETR", script);
    auto client = connected();
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    qint64 received = -1;
    const Outcome outcome = attempt([&] { received = client->retrieve("f.bin", sink); });
    if (code < 0) {
        QVERIFY2(outcome.ok, qPrintable(outcome.text));
        // Ten is the length of the body that was sent.
        QCOMPARE(received, 10);
        QCOMPARE(sink.data(), QByteArray("0123456789"));
    } else {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.text, text);
    }
    QCOMPARE(client->isConnected(), connectedAfter);
    QVERIFY(!client->isBusy());
    // The client sends no further command after RETR, whatever the ending.
    QCOMPARE(m_server->commands().last(), QByteArray("RETR f.bin"));
    if (connectedAfter) // still in step with the server
        client->changeDir("next");
}

void TestFtpClientFaults::localWriteFailureEndsOnlyTheTransfer()
{
    // More than the socket buffers hold, so the server is still sending when the client gives up.
    const QByteArray body(8 * 1024 * 1024, 'd');
    m_server->on("RETR",
                 { ScriptedFtpServer::reply("150 Opening"), ScriptedFtpServer::sendData(body),
                   ScriptedFtpServer::closeData(), ScriptedFtpServer::reply("426 Connection closed.") });
    auto client = connected(5000);
    FillingSink sink(1024 * 1024);
    const Outcome outcome = attempt([&] { client->retrieve("f.bin", sink); });
    // The sink's error string is carried into the client's text. The code is 0 because the server
    // did not fail.
    QCOMPARE(outcome.text, QStringLiteral("Cannot write the local file: No space left on device"));
    QCOMPARE(outcome.code, 0);
    // Refused writes add nothing, so the sink never exceeds its capacity.
    QVERIFY(sink.data.size() <= 1024 * 1024);
    // The server's word on the transfer was read: the next command gets its own reply.
    QVERIFY(client->isConnected());
    QVERIFY(!client->isBusy());
    client->changeDir("next");
    QCOMPARE(m_server->commands().last(), QByteArray("CWD next"));
}

void TestFtpClientFaults::storeEndings_data()
{
    using S = ScriptedFtpServer;
    QTest::addColumn<Script>("script"); // for STOR
    QTest::addColumn<int>("code"); // -1: success
    QTest::addColumn<bool>("connectedAfter");

    // 150 and 110 openings are both followed by the upload. The final 226 or 250 means success.
    QTest::newRow("150, 226") << Script { S::reply("150 Send"), S::readData(), S::reply("226 Stored") } << -1 << true;
    QTest::newRow("110, 250") << Script { S::reply("110 Marker"), S::readData(), S::reply("250 Stored") } << -1 << true;
    QTest::newRow("426 then 226") << Script { S::reply("125 Send"), S::readData(), S::reply("426 Hm"),
                                              S::reply("226 Stored") }
                                  << 426 << true;
    QTest::newRow("refused") << Script { S::reply("553 Not allowed") } << 553 << true;
    QTest::newRow("final 452") << Script { S::reply("150 Send"), S::readData(), S::reply("452 Disk full") } << 452
                               << true;
    // The server closes the data connection without reading, then sends 451. The client reports
    // that code and stays connected.
    QTest::newRow("data closed by the server")
        << Script { S::reply("150 Send"), S::closeData(), S::reply("451 Aborted") } << 451 << true;
    // Without a final reply the limit ends the wait and closes the connection.
    QTest::newRow("no final reply") << Script { S::reply("150 Send"), S::readData() } << 0 << false;
}

void TestFtpClientFaults::storeEndings()
{
    QFETCH(Script, script);
    QFETCH(int, code);
    QFETCH(bool, connectedAfter);

    m_server->on("STOR", script);
    // Room for a data connection closed under a running upload to be told: under Wine that
    // takes longer than the other rows' limit.
    auto client = connected(3000);
    // Large enough that the data connection closed early is seen before all is sent.
    QByteArray bytes(8 * 1024 * 1024, 'u');
    // A single different byte, so the check of what the server received needs that byte in its
    // place, not just the right number of 'u' bytes.
    bytes[12345] = 'v';
    // The buffer reads straight from bytes, with no copy of its own.
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    const Outcome outcome = attempt([&] { client->store(source, "up.bin"); });
    if (code < 0) {
        QVERIFY2(outcome.ok, qPrintable(outcome.text));
        // On success the server holds exactly the eight MiB that were sent.
        QVERIFY(m_server->received() == bytes);
    } else {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, code);
    }
    QCOMPARE(client->isConnected(), connectedAfter);
    QCOMPARE(m_server->commands().last(), QByteArray("STOR up.bin"));
}

void TestFtpClientFaults::size_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("size");
    // Only "213" with a plain non-negative number is a size. Any other form gives -1 without an
    // error.
    QTest::newRow("number") << QByteArray("213 1234") << qint64(1234);
    QTest::newRow("zero") << QByteArray("213 0") << qint64(0);
    // Larger than 32 bits, so the value must be parsed as a 64-bit number.
    QTest::newRow("large") << QByteArray("213 6000000000") << qint64(6000000000);
    // Extra spaces before the number are accepted.
    QTest::newRow("two spaces") << QByteArray("213  77") << qint64(77);
    QTest::newRow("not a number") << QByteArray("213 abc") << qint64(-1);
    QTest::newRow("number and words") << QByteArray("213 12 bytes") << qint64(-1);
    QTest::newRow("negative") << QByteArray("213 -5") << qint64(-1);
    QTest::newRow("no text") << QByteArray("213") << qint64(-1);
    QTest::newRow("refused") << QByteArray("550 No such file") << qint64(-1);
    // A number after any code other than 213 is not a size.
    QTest::newRow("other code with a number") << QByteArray("212 99") << qint64(-1);
}

void TestFtpClientFaults::size()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, size);
    m_server->on("SIZE", { ScriptedFtpServer::reply(reply) });
    auto client = connected();
    // The name with a space is sent unchanged, as the log check below confirms.
    QCOMPARE(client->size("a b.xml"), size);
    QVERIFY(client->isConnected());
    QCOMPARE(m_server->commands().last(), QByteArray("SIZE a b.xml"));

    // A broken connection is an error, not a -1.
    m_server->on("SIZE", { ScriptedFtpServer::dropControl() });
    QVERIFY_THROWS_EXCEPTION(FtpError, client->size("x"));
    QVERIFY(!client->isConnected());
}

void TestFtpClientFaults::silenceEndsWithinTheLimit()
{
    // An empty script: CWD is never answered.
    m_server->on("CWD", {});
    auto client = connected(300);
    // Only stops a client that ignores its limit; its close tells itself by another text.
    QTimer::singleShot(60000, client.get(), [&] { client->disconnectFromHost(); });
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = attempt([&] { client->changeDir("Sorvanta"); });
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(outcome.text, QStringLiteral("Read timed out."));
    QCOMPARE(outcome.code, 0);
    // The timeout closes the connection, so no late reply can be mistaken for the next command's.
    QVERIFY(!client->isConnected());
    // No sooner than the limit; how much later is up to the machine.
    QVERIFY2(elapsed >= 250, qPrintable(QString::number(elapsed)));
}

void TestFtpClientFaults::serverClosingWhileIdle()
{
    // The server answers the CWD, then closes the control connection while the client is idle.
    m_server->on("CWD", { ScriptedFtpServer::reply("250 Fine"), ScriptedFtpServer::dropControl() });
    auto client = connected();
    client->changeDir("Sorvanta");
    // The client notices the close on its own, without sending a command, within two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!client->isConnected(), 2000);
    const Outcome outcome = attempt([&] { client->changeDir("Kavrin"); });
    // The next call fails at once as not connected, without trying the server.
    QCOMPARE(outcome.text, QStringLiteral("Not connected."));
}

void TestFtpClientFaults::overLongReplyLineIsBounded()
{
    // 256 MiB in one reply line with no line end.
    constexpr qint64 flood = 256 * 1024 * 1024;
    m_server->on("CWD", { ScriptedFtpServer::flood(flood) });
    auto client = connected(5000);
    const Outcome outcome = attempt([&] { client->changeDir("Sorvanta"); });
    QCOMPARE(outcome.text, QStringLiteral("A reply line from the server is too long."));
    QVERIFY(!client->isConnected());
    // The client stopped reading at once instead of taking in the whole line.
    QVERIFY2(m_server->floodSent() < 32 * 1024 * 1024, qPrintable(QString::number(m_server->floodSent())));
}

void TestFtpClientFaults::namesThatCouldInjectAreRefused_data()
{
    // The number picks a client call in the switch below: 0 CWD, 1 SIZE, 2 RETR, 3 STOR, 4 RNFR, 5
    // RNTO, 6 DELE.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("name");
    // A CR, an LF or a NUL in a name would end the command line early. Several names carry a
    // second command after the break.
    QTest::newRow("CWD with CR LF") << 0 << QByteArray("Kavrin\r\nDELE x");
    QTest::newRow("SIZE with LF") << 1 << QByteArray("a\nDELE x");
    QTest::newRow("RETR with CR") << 2 << QByteArray("a\rb");
    QTest::newRow("STOR with NUL") << 3 << QByteArray("a\0b", 3);
    QTest::newRow("RNFR with LF") << 4 << QByteArray("a\nb");
    QTest::newRow("RNTO with LF") << 5 << QByteArray("a\nb");
    QTest::newRow("DELE with CR LF") << 6 << QByteArray("x\r\nDELE y");
}

void TestFtpClientFaults::namesThatCouldInjectAreRefused()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, name);
    auto client = connected();
    const auto before = m_server->commands();
    QBuffer buffer;
    // Opened for both reading and writing, so the same buffer can be the sink for retrieve() and
    // the source for store().
    buffer.open(QIODevice::ReadWrite);
    const Outcome outcome = attempt([&] {
        switch (operation) {
        case 0:
            client->changeDir(name);
            break;
        case 1:
            client->size(name);
            break;
        case 2:
            client->retrieve(name, buffer);
            break;
        case 3:
            client->store(buffer, name);
            break;
        case 4:
            client->rename(name, "b");
            break;
        case 5:
            client->rename("a", name);
            break;
        case 6:
            client->remove(name);
            break;
        }
    });
    // The refusal has code 0, because it comes from the client before anything is sent. The
    // connection stays open.
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.code, 0);
    QVERIFY(client->isConnected());
    // The server takes commands in order: anything sent before arrives ahead of this one.
    client->changeDir("next");
    // The log must grow by "CWD next" only. This shows that nothing of the refused call went out,
    // not even PASV.
    QCOMPARE(m_server->commands(), before + QList<QByteArray> { "CWD next" });
}

void TestFtpClientFaults::disconnectFromWorkCutsTheTransferOff()
{
    // Sixteen MiB, so the transfer is still running when the first progress signal comes.
    const QByteArray big(16 * 1024 * 1024, 'b');
    m_server->on("RETR",
                 { ScriptedFtpServer::reply("150 Opening"), ScriptedFtpServer::sendData(big),
                   ScriptedFtpServer::closeData(), ScriptedFtpServer::reply("226 Done") });
    auto client = connected(5000);
    int events = 0;
    // The close is called from inside the progress signal, after pumping events, while retrieve()
    // is still running.
    connect(client.get(), &FtpClient::work, this, [&](FtpClient::WorkMode, qint64) {
        ++events;
        QCoreApplication::processEvents();
        client->disconnectFromHost();
    });
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const Outcome outcome = attempt([&] { client->retrieve("big.bin", sink); });
    QCOMPARE(outcome.text, QStringLiteral("Connection closed."));
    QCOMPARE(outcome.code, 0);
    // Exactly one progress signal: after the close, the transfer reports no more work.
    QCOMPARE(events, 1);
    // The sink got only part of the data, so the transfer really was cut off.
    QVERIFY(sink.size() < big.size());
    QVERIFY(!client->isConnected());
    QVERIFY(!client->isBusy());
}

void TestFtpClientFaults::disconnectFromAPumpedEvent()
{
    // As a button click would: posted while the transfer runs, handled in the progress pump.
    QByteArray big(32 * 1024 * 1024, 'b');
    m_server->on("STOR",
                 { ScriptedFtpServer::reply("150 Send"), ScriptedFtpServer::readData(),
                   ScriptedFtpServer::reply("226 Stored") });
    auto client = connected(5000);
    bool posted = false;
    connect(client.get(), &FtpClient::work, this, [&](FtpClient::WorkMode mode, qint64) {
        QCOMPARE(mode, FtpClient::WorkMode::Write);
        // The close is only posted, on the first signal. It runs in a later processEvents() call
        // inside this same handler.
        if (!posted)
            QTimer::singleShot(0, client.get(), [&] { client->disconnectFromHost(); });
        posted = true;
        QCoreApplication::processEvents();
    });
    QBuffer source(&big);
    source.open(QIODevice::ReadOnly);
    const Outcome outcome = attempt([&] { client->store(source, "big.bin"); });
    QCOMPARE(outcome.text, QStringLiteral("Connection closed."));
    QVERIFY(posted);
    QVERIFY(!client->isConnected());
    // The server received less than the whole upload, so the store stopped once the posted close
    // ran.
    QVERIFY(m_server->received().size() < big.size());
}

void TestFtpClientFaults::disconnectDuringAReplyWait()
{
    m_server->on("CWD", {});
    // Had the close not ended the wait, its limit would, as "Read timed out.".
    auto client = connected(10000);
    // Fires 50 ms into the unanswered CWD, while changeDir() is waiting for its reply.
    QTimer::singleShot(50, client.get(), [&] { client->disconnectFromHost(); });
    const Outcome outcome = attempt([&] { client->changeDir("Sorvanta"); });
    QCOMPARE(outcome.text, QStringLiteral("Connection closed."));
    QVERIFY(!client->isConnected());
    // Usable again afterwards.
    m_server->on("CWD", { ScriptedFtpServer::reply("250 Fine") });
    client->connectToHost();
    client->changeDir("Sorvanta");
}

void TestFtpClientFaults::freedDuringAWait()
{
    m_server->on("CWD", {});
    // The QPointer becomes null when the client is deleted, so the test can check that the delete
    // happened.
    QPointer<FtpClient> client = new FtpClient;
    client->setProfile(m_server->profile(10000));
    client->connectToHost();
    // Deletes the client 50 ms into its wait for the CWD reply.
    QTimer::singleShot(50, [&] { delete client.data(); });
    const Outcome outcome = attempt([&] { client->changeDir("Sorvanta"); });
    // The waiting call still returns by throwing "Connection closed.", even though its object has
    // been deleted.
    QCOMPARE(outcome.text, QStringLiteral("Connection closed."));
    QVERIFY(client.isNull());
}

void TestFtpClientFaults::operationInsideAWaitIsRefused()
{
    m_server->on("RETR",
                 { ScriptedFtpServer::reply("150 Opening"), ScriptedFtpServer::sendData("abc"),
                   ScriptedFtpServer::closeData(), ScriptedFtpServer::reply("226 Done") });
    auto client = connected();
    std::optional<Outcome> nested;
    connect(client.get(), &FtpClient::work, this, [&](FtpClient::WorkMode, qint64) {
        // The client reports busy for the whole of the retrieve, including during its progress
        // signal.
        QVERIFY(client->isBusy());
        // A second operation from inside the wait must fail without being sent.
        nested = attempt([&] { client->changeDir("elsewhere"); });
    });
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // The outer retrieve still completes with the three bytes "abc".
    QCOMPARE(client->retrieve("f", sink), 3);
    QVERIFY(nested.has_value());
    QVERIFY(!nested->ok);
    QVERIFY(!m_server->commands().contains("CWD elsewhere"));
    QVERIFY(client->isConnected());
}

void TestFtpClientFaults::applicationQuitDoesNotEndTheWait()
{
    using namespace std::chrono_literals;
    // The measure below must count work, or its limit would prove nothing.
    const auto spinStart = processCpuTime();
    QElapsedTimer spin;
    spin.start();
    // Spins until 30 ms of CPU time has been used, with a five-second cap on wall time.
    while (processCpuTime() - spinStart < 30ms && spin.elapsed() < 5000) { }
    QVERIFY2(processCpuTime() - spinStart >= 30ms, "the process's CPU time does not count work");

    m_server->on("CWD", {});
    // A 400 ms reply limit on a CWD that is never answered.
    auto client = connected(400);
    Outcome outcome;
    qint64 elapsed = 0;
    std::chrono::microseconds cpu {};
    // Runs once exec() has started, so the wait below happens inside a running event loop.
    QTimer::singleShot(0, [&] {
        // Asks the application to quit 20 ms into the wait. The wait must still run until its
        // limit.
        QTimer::singleShot(20, [] { QCoreApplication::quit(); });
        QElapsedTimer timer;
        timer.start();
        const auto start = processCpuTime();
        outcome = attempt([&] { client->changeDir("Sorvanta"); });
        cpu = processCpuTime() - start;
        elapsed = timer.elapsed();
        // Ends the outer exec() once the attempt has returned.
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    QCOMPARE(outcome.text, QStringLiteral("Read timed out."));
    // The wait lasted about the full 400 ms limit, so the quit did not cut it short.
    QVERIFY2(elapsed >= 350, qPrintable(QString::number(elapsed)));
    // Waiting, not spinning, after every new event loop has started to return at once.
    QVERIFY2(cpu < 100ms, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpu.count() / 1000.0)));
}

QTEST_GUILESS_MAIN(TestFtpClientFaults)
#include "TestFtpClientFaults.moc"

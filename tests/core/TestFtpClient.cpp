// The FTP client against a real server: the local pyftpdlib server and its command log.
// Every test runs against the plain server, and against the same server with TLS: as today's
// servers have it, and at most TLS 1.2, as older ones.
#include "ftp/FtpClient.h"
#include "ftp/FtpError.h"
#include "support/Files.h"
#include "support/FtpTestServer.h"
#include "support/Outcome.h"
#include "support/UnderWine.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

using kavrin::ftp::FtpClient;
using kavrin::ftp::FtpError;
using Tls = FtpTestServer::Tls;

// Registers the TLS mode as a meta type so QTest can hold it in the global data column and
// QFETCH_GLOBAL can read it back in init().
Q_DECLARE_METATYPE(FtpTestServer::Tls)

namespace {

// What the client sends to log in, from its AUTH TLS on.
QStringList loginCommands(bool tls)
{
    // AUTH TLS is expected even against the plain server, so the client always tries it first. The
    // password appears masked because that is how the server's command log records it. On a TLS
    // server PBSZ 0 and PROT P come last, after SYST.
    QStringList sent { "AUTH TLS", "USER kavrin", "PASS ****", "TYPE I", "SYST" };
    if (tls)
        sent += QStringList { "PBSZ 0", "PROT P" };
    return sent;
}

} // namespace

// Each test slot runs once per global data row (plain, TLS, TLS up to 1.2). init() points m_server
// at the server for that row, and every test reads that server's command log.
class TestFtpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // These are global rows, so every test function below runs once for each of the three server
    // modes.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void loginSendsTheTable();
    void wrongPasswordCloses();
    void connectWhileOpenCloses();
    void changeDir_data();
    void changeDir();
    void listGivesTheServersLines();
    void size_data();
    void size();
    void retrieveExactBytes_data();
    void retrieveExactBytes();
    void storeThenRenameThenRemove();
    void setBinaryOnlyWhenNeeded();
    void disconnectedClientRefuses();
    void neverQuit();
    void silentGreetingFault();
    void cutTransfersFail_data();
    void cutTransfersFail();
    void securityFollowsTheServer();
    void endOfProtectedDataIsSeenAtOnce_data();
    void endOfProtectedDataIsSeenAtOnce();

private:
    // The client reaches this folder as Sorvanta/Kavrin. Tests write files here directly on disk
    // and then read them through the server.
    QString kavrinFolder() const { return m_root.filePath(QStringLiteral("Sorvanta/Kavrin")); }
    std::unique_ptr<FtpClient> connected();
    // Gives only the commands logged since m_seen. The servers live for the whole run, so without
    // this offset earlier tests' commands would show up.
    QStringList newCommands() const { return m_server->commands().mid(m_seen); }

    QTemporaryDir m_root;
    // The three servers are started once, one per TLS mode, and all share m_root. A file written
    // under kavrinFolder() is seen by whichever server the current row uses.
    std::map<Tls, std::unique_ptr<FtpTestServer>> m_servers;
    FtpTestServer* m_server = nullptr; // the one of this run
    Tls m_serverTls = Tls::Off;
    bool m_tls = false; // the server offers TLS
    // The length of the current server's command log when the current test began. Tests that want
    // only the commands after login raise it again.
    qsizetype m_seen = 0;
};

void TestFtpClient::initTestCase_data()
{
    QTest::addColumn<Tls>("tls");
    QTest::newRow("plain") << Tls::Off;
    QTest::newRow("tls") << Tls::On;
    QTest::newRow("tls 1.2") << Tls::UpTo12;
}

void TestFtpClient::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Every server below serves this same root, so the folder tree has to exist before any of them
    // starts.
    QVERIFY(FtpTestServer::makeProgramFolder(m_root.path()));
    for (Tls tls : { Tls::Off, Tls::On, Tls::UpTo12 }) {
        auto server = std::make_unique<FtpTestServer>(m_root.path());
        server->setTls(tls);
        QString error;
        // On failure the server's own start error is printed, so a missing server setup shows its
        // cause rather than a bare failed check.
        QVERIFY2(server->start(&error), qPrintable(error));
        m_servers[tls] = std::move(server);
    }
}

void TestFtpClient::init()
{
    // Picks this row's mode and server. The log length is taken here so that newCommands() starts
    // empty for each test.
    QFETCH_GLOBAL(Tls, tls);
    m_serverTls = tls;
    m_tls = tls != Tls::Off;
    m_server = m_servers.at(tls).get();
    m_seen = m_server->commands().size();
}

void TestFtpClient::cleanup()
{
    // Empty the folder but keep it: the server process may stand in it.
    QDir folder(kavrinFolder());
    // Only plain files are listed, so the Sorvanta/Kavrin tree itself stays for the next test.
    for (const QString& name : folder.entryList(QDir::Files))
        QVERIFY(folder.remove(name));
}

std::unique_ptr<FtpClient> TestFtpClient::connected()
{
    auto client = std::make_unique<FtpClient>();
    client->setProfile(m_server->profile());
    // connectToHost() reports failure by throwing FtpError, so a failed login here ends the
    // calling test with that exception.
    client->connectToHost();
    return client;
}

void TestFtpClient::loginSendsTheTable()
{
    auto client = connected();
    QVERIFY(client->isConnected());
    QVERIFY(!client->isBusy());
    // This is an exact, ordered comparison, so a single extra, missing or reordered login command
    // fails the test.
    QCOMPARE(newCommands(), loginCommands(m_tls));
}

void TestFtpClient::wrongPasswordCloses()
{
    FtpClient client;
    auto profile = m_server->profile();
    profile.password = QStringLiteral("wrong");
    client.setProfile(profile);
    try {
        client.connectToHost();
        QFAIL("a wrong password logged in");
    } catch (const FtpError& e) {
        QCOMPARE(e.code(), 530);
    }
    QVERIFY(!client.isConnected());
    // The login stops at the refused PASS: TYPE, SYST and, on TLS, PBSZ and PROT are never sent.
    // The client is also left closed.
    QCOMPARE(newCommands(), (QStringList { "AUTH TLS", "USER kavrin", "PASS ****" }));
}

void TestFtpClient::connectWhileOpenCloses()
{
    auto client = connected();
    // The log is measured again after the first login, so the check below sees only what the
    // second connect sent, which must be nothing.
    m_seen = m_server->commands().size();
    try {
        client->connectToHost();
        QFAIL("a second connect succeeded");
    } catch (const FtpError& e) {
        QCOMPARE(e.text(), QStringLiteral("Already connected."));
    }
    // The refused second connect also closes the connection that was open, not just the new
    // attempt.
    QVERIFY(!client->isConnected());
    QVERIFY(newCommands().isEmpty());
    // Closed, so the next connect works.
    client->connectToHost();
    QVERIFY(client->isConnected());
}

void TestFtpClient::changeDir_data()
{
    QTest::addColumn<QList<QByteArray>>("folders");
    QTest::addColumn<int>("code"); // of the last change, 0 when all succeed
    QTest::addColumn<QString>("logged"); // the last command line the server received

    // Worked example: both changes succeed, so code stays 0, and the last logged line is the
    // second CWD.
    QTest::newRow("program folder") << QList<QByteArray> { "Sorvanta", "Kavrin" } << 0 << "CWD Kavrin";
    QTest::newRow("missing folder") << QList<QByteArray> { "Nowhere" } << 550 << "CWD Nowhere";
    // The name is sent byte for byte, so the log shows two spaces after CWD and a trailing space.
    // The server finds no such folder.
    QTest::newRow("spaces sent unchanged") << QList<QByteArray> { "Sorvanta", " Kavrin " } << 550 << "CWD  Kavrin ";
    // f.txt is written by changeDir() itself, so the last change names an existing file rather
    // than a missing one.
    QTest::newRow("a file is no folder") << QList<QByteArray> { "Sorvanta", "Kavrin", "f.txt" } << 550 << "CWD f.txt";
}

void TestFtpClient::changeDir()
{
    QFETCH(QList<QByteArray>, folders);
    QFETCH(int, code);
    QFETCH(QString, logged);

    QVERIFY(writeFile(kavrinFolder() + "/f.txt", "x"));
    auto client = connected();
    // Stays 0 if every change succeeds. The loop stops at the first FtpError, so the last logged
    // command is the one that was refused.
    int failed = 0;
    try {
        for (const QByteArray& folder : folders)
            client->changeDir(folder);
    } catch (const FtpError& e) {
        failed = e.code();
    }
    QCOMPARE(failed, code);
    QVERIFY(client->isConnected()); // a refused change leaves the connection open
    QCOMPARE(newCommands().last(), logged);
}

void TestFtpClient::listGivesTheServersLines()
{
    // One name contains a space, so that extracting the name from a listing line has to keep
    // everything after the timestamp.
    const QStringList names { "12345678_a.xml", "Uvozeno-12345678_b.xml", "with space.txt" };
    for (const QString& name : names)
        QVERIFY(writeFile(kavrinFolder() + '/' + name, "data"));
    auto client = connected();
    client->changeDir("Sorvanta");
    client->changeDir("Kavrin");
    qint64 lastCount = -1;
    int events = 0;
    // Every progress signal during a listing must be in Read mode. Only the last count is kept,
    // because it has to equal the whole listing's size.
    connect(client.get(), &FtpClient::work, this, [&](FtpClient::WorkMode mode, qint64 count) {
        QCOMPARE(mode, FtpClient::WorkMode::Read);
        lastCount = count;
        ++events;
    });
    const QList<QByteArray> lines = client->list();
    QCOMPARE(lines.size(), names.size());
    QStringList found;
    qint64 bytes = 0;
    for (const QByteArray& line : lines) {
        QVERIFY2(line.startsWith('-'), line.constData()); // detailed listing, unparsed
        // Keeps the text after the last "hh:mm " or four-digit year followed by a space, which
        // ends the timestamp in a detailed listing. A name such as "with space.txt" therefore
        // comes out whole.
        found.append(QString::fromUtf8(line).section(QRegularExpression("\\d\\d:\\d\\d |\\d{4} "), -1));
        // list() returns lines without their CR LF, while the progress count covers the raw bytes.
        // Each line therefore adds 2, so a 60-byte line counts 62.
        bytes += line.size() + 2;
    }
    found.sort();
    QCOMPARE(found, names);
    QVERIFY(events >= 1);
    QCOMPARE(lastCount, bytes);
    QVERIFY(newCommands().contains("LIST"));

    // The parent folder Sorvanta holds only the Kavrin folder, so its listing is a single line
    // ending in that name.
    client->changeDir("..");
    const QList<QByteArray> parent = client->list();
    QCOMPARE(parent.size(), 1);
    QVERIFY(parent.first().endsWith(" Kavrin"));
}

void TestFtpClient::size_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("file") << QByteArray("Sorvanta/Kavrin/f.bin") << qint64(12345);
    QTest::newRow("empty file") << QByteArray("Sorvanta/Kavrin/empty.bin") << qint64(0);
    // size() returns -1 instead of throwing for a missing file and for a folder. The test then
    // also checks that the connection is still open.
    QTest::newRow("missing file") << QByteArray("Sorvanta/Kavrin/none.bin") << qint64(-1);
    QTest::newRow("folder") << QByteArray("Sorvanta") << qint64(-1);
}

void TestFtpClient::size()
{
    QFETCH(QByteArray, name);
    QFETCH(qint64, expected);
    QVERIFY(writeFile(kavrinFolder() + "/f.bin", randomBytes(12345)));
    QVERIFY(writeFile(kavrinFolder() + "/empty.bin", {}));
    auto client = connected();
    QCOMPARE(client->size(name), expected);
    QVERIFY(client->isConnected());
    // The SIZE command is the last one logged, so size() sends nothing after it.
    QCOMPARE(newCommands().last(), "SIZE " + QString::fromUtf8(name));
}

void TestFtpClient::retrieveExactBytes_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("one byte") << qsizetype(1);
    // A little over five MiB, so the transfer takes many reads and its end does not fall on a
    // whole MiB.
    QTest::newRow("several blocks") << qsizetype(5 * 1024 * 1024 + 17);
}

void TestFtpClient::retrieveExactBytes()
{
    QFETCH(qsizetype, size);
    const QByteArray bytes = randomBytes(size);
    QVERIFY(writeFile(kavrinFolder() + "/12345678_x.xml", bytes));
    auto client = connected();
    client->changeDir("Sorvanta");
    QList<qint64> counts;
    connect(client.get(), &FtpClient::work, this, [&](FtpClient::WorkMode mode, qint64 count) {
        QCOMPARE(mode, FtpClient::WorkMode::Read);
        counts.append(count);
    });
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // The path is relative to Sorvanta, the current folder. The return value is the number of
    // bytes written to the sink.
    QCOMPARE(client->retrieve("Kavrin/12345678_x.xml", sink), qint64(size));
    QVERIFY(sink.data() == bytes);
    // An empty file gives no progress signal at all. Otherwise the counts are running totals: they
    // start above zero, never fall, and end at the file size.
    if (size == 0) {
        QVERIFY(counts.isEmpty());
    } else {
        QVERIFY(counts.first() > 0);
        QCOMPARE(counts.last(), qint64(size));
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
    }
    // The connection serves the next command.
    QCOMPARE(client->size("Kavrin/12345678_x.xml"), qint64(size));
    QVERIFY(newCommands().contains("RETR Kavrin/12345678_x.xml"));
}

void TestFtpClient::storeThenRenameThenRemove()
{
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 5);
    auto client = connected();
    client->changeDir("Sorvanta");
    client->changeDir("Kavrin");
    QList<qint64> counts;
    connect(client.get(), &FtpClient::work, this, [&](FtpClient::WorkMode mode, qint64 count) {
        QCOMPARE(mode, FtpClient::WorkMode::Write);
        counts.append(count);
    });
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    // The current folder is Sorvanta/Kavrin, so the upload should land in kavrinFolder(), where it
    // is then read back from disk.
    client->store(source, "12345678_up.xml");
    QFile stored(kavrinFolder() + "/12345678_up.xml");
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QVERIFY(stored.readAll() == bytes);
    stored.close();
    QVERIFY(!counts.isEmpty());
    QCOMPARE(counts.last(), qint64(bytes.size()));

    // Storing again replaces, never appends.
    QBuffer small;
    small.setData("short");
    small.open(QIODevice::ReadOnly);
    client->store(small, "12345678_up.xml");
    // 5 is the length of "short", so the 3 MiB file was cut to the new upload rather than added
    // to.
    QCOMPARE(QFileInfo(stored).size(), 5);

    client->rename("12345678_up.xml", "Uvozeno-12345678_up.xml");
    QVERIFY(!QFile::exists(stored.fileName()));
    QVERIFY(QFile::exists(kavrinFolder() + "/Uvozeno-12345678_up.xml"));
    try {
        client->rename("missing.xml", "other.xml");
        QFAIL("renamed a missing file");
    } catch (const FtpError& e) {
        QCOMPARE(e.code(), 550);
    }
    // The missing source is refused at RNFR with 550, so RNTO must never go out.
    QVERIFY(!newCommands().contains("RNTO other.xml")); // RNFR was refused

    client->remove("Uvozeno-12345678_up.xml");
    QVERIFY(!QFile::exists(kavrinFolder() + "/Uvozeno-12345678_up.xml"));
    try {
        // A second remove of the same name must fail with the server's 550 and leave the
        // connection open.
        client->remove("Uvozeno-12345678_up.xml");
        QFAIL("removed a missing file");
    } catch (const FtpError& e) {
        QCOMPARE(e.code(), 550);
    }
    QVERIFY(client->isConnected());
    const QStringList sent = newCommands();
    QVERIFY(sent.contains("STOR 12345678_up.xml"));
    QVERIFY(!sent.contains("APPE 12345678_up.xml"));
}

void TestFtpClient::setBinaryOnlyWhenNeeded()
{
    auto client = connected();
    m_seen = m_server->commands().size();
    // Login already sent TYPE I, so setBinary() sends nothing. Only the following CWD should be
    // logged.
    client->setBinary();
    client->changeDir("Sorvanta");
    QCOMPARE(newCommands(), QStringList { "CWD Sorvanta" });
}

void TestFtpClient::disconnectedClientRefuses()
{
    auto client = connected();
    client->disconnectFromHost();
    QVERIFY(!client->isConnected());
    // A second disconnect on a closed client must neither throw nor send anything.
    client->disconnectFromHost(); // nothing on a closed connection
    // Taken after both disconnects, so the final comparison counts only what the refused calls and
    // the later login sent.
    m_seen = m_server->commands().size();
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QVERIFY_THROWS_EXCEPTION(FtpError, client->changeDir("Sorvanta"));
    QVERIFY_THROWS_EXCEPTION(FtpError, client->list());
    QVERIFY_THROWS_EXCEPTION(FtpError, client->size("x"));
    QVERIFY_THROWS_EXCEPTION(FtpError, client->retrieve("x", sink));
    QVERIFY_THROWS_EXCEPTION(FtpError, client->setBinary());
    QVERIFY(!client->isBusy());
    client->connectToHost();
    client->changeDir("Sorvanta");
    // The refused calls sent nothing: the log holds only a fresh full login and the one CWD.
    QCOMPARE(newCommands(), loginCommands(m_tls) << "CWD Sorvanta");
}

void TestFtpClient::neverQuit()
{
    {
        // One session is closed by an explicit call, the other only by the unique_ptr going out of
        // scope at the end of this block.
        auto closedByCall = connected();
        closedByCall->disconnectFromHost();
        auto closedByDestructor = connected();
        closedByDestructor->changeDir("Sorvanta");
    }
    // One more session, so the server has surely read whatever the others sent.
    auto last = connected();
    last->changeDir("Sorvanta");
    const QStringList all = m_server->commands();
    // The shared server's whole log is scanned, including earlier tests. More than ten lines
    // ensures the check is not passing on a nearly empty log.
    QVERIFY(all.size() > 10);
    for (const QString& line : all)
        QVERIFY2(!line.startsWith("QUIT", Qt::CaseInsensitive), qPrintable(line));
}

void TestFtpClient::silentGreetingFault()
{
    // A separate server with the same TLS mode as this row, because the silent greeting setting
    // must not affect the shared servers.
    FtpTestServer server(m_root.path());
    server.setTls(m_serverTls);
    server.setFaults(QStringLiteral("silent_greeting=1"));
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    FtpClient client;
    // A 300 ms limit on the profile, so the unanswered greeting ends quickly as a read timeout.
    client.setProfile(server.profile(300));
    try {
        client.connectToHost();
        QFAIL("the first session was greeted");
    } catch (const FtpError& e) {
        QCOMPARE(e.text(), QStringLiteral("Read timed out."));
    }
    QVERIFY(!client.isConnected());
    // The default profile again. The second session's greeting does arrive and the login
    // completes.
    client.setProfile(server.profile());
    client.connectToHost(); // only the first session is silent
    QVERIFY(client.isConnected());
}

void TestFtpClient::cutTransfersFail_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    // Half the file, then the server's 226: only the way the data connection ended tells.
    QTest::newRow("data connection reset") << "reset_retr=1" << 0;
    QTest::newRow("426, then 226") << "abort_retr=1" << 426;
}

void TestFtpClient::cutTransfersFail()
{
    QFETCH(QString, fault);
    QFETCH(int, code);
    // Only the reset row is skipped under Wine. The 426 row still runs there.
    if (fault.startsWith(QLatin1String("reset")) && runsUnderWine())
        QSKIP("Wine does not tell a Windows program's socket of a reset before the time limit");
    // Four MiB, so the cut comes well before the end and the sink ends up short.
    const QByteArray bytes = randomBytes(4 * 1024 * 1024);
    QVERIFY(writeFile(kavrinFolder() + "/12345678_x.xml", bytes));
    // This server is set only with the fault. Its TLS mode is not taken from the current row.
    FtpTestServer server(m_root.path());
    server.setFaults(fault);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    FtpClient client;
    client.setProfile(server.profile());
    client.connectToHost();
    client.changeDir("Sorvanta");
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    try {
        client.retrieve("Kavrin/12345678_x.xml", sink);
        QFAIL(qPrintable(QStringLiteral("a cut transfer of %1 bytes counted as complete").arg(sink.size())));
    } catch (const FtpError& e) {
        QCOMPARE(e.code(), code);
    }
    QVERIFY(sink.size() < bytes.size());
    // The server's 226 was read: the connection is in step for the next command.
    QVERIFY(client.isConnected());
    // SIZE still reports the full size, so the file on the server is intact and the control
    // connection reads replies in order.
    QCOMPARE(client.size("Kavrin/12345678_x.xml"), qint64(bytes.size()));
}

void TestFtpClient::securityFollowsTheServer()
{
    // Log entries before this point belong to earlier tests. Only the entries from this session
    // are checked below.
    const qsizetype logged = m_server->log().size();
    QVERIFY(writeFile(kavrinFolder() + "/12345678_x.xml", randomBytes(100000)));
    auto client = connected();
    client->changeDir("Sorvanta");
    client->changeDir("Kavrin");
    client->list();
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    client->retrieve("12345678_x.xml", sink);
    QBuffer source;
    source.setData("up");
    source.open(QIODevice::ReadOnly);
    client->store(source, "12345678_up.xml");

    const kavrin::ftp::SessionSecurity& security = client->security();
    QCOMPARE(security.controlEncrypted, m_tls);
    QCOMPARE(security.dataProtected, m_tls);
    // The test server's certificate is its own making: it encrypts all the same, and why it
    // is not trusted is kept.
    QCOMPARE(security.certificate.isNull(), !m_tls);
    // Under TLS the server's certificate is present and the reasons it is not trusted are
    // recorded. On a plain server both are empty.
    QCOMPARE(security.certificateErrors.isEmpty(), !m_tls);

    // The server's own account: after AUTH TLS nothing in clear, and every data connection
    // resumed the control connection's session.
    QList<FtpTestServer::LogEntry> log;
    // QTRY_VERIFY retries until enough entries have appeared, so the check waits for the server's
    // log to catch up with the client.
    QTRY_VERIFY((log = m_server->log().mid(logged)).size() >= 12); // 9 commands, 3 data connections
    QStringList transfers;
    for (const FtpTestServer::LogEntry& entry : log) {
        // AUTH TLS itself arrives before any encryption, so it is exempt from the check that
        // follows.
        if (entry.text == QLatin1String("AUTH TLS")) {
            QVERIFY(!entry.encrypted);
            continue;
        }
        QVERIFY2(entry.encrypted == m_tls, qPrintable(entry.text));
        // Data connection entries must reuse the control session under TLS, and they must come in
        // the order of the calls above: LIST, RETR, STOR.
        if (entry.data) {
            QCOMPARE(entry.resumed, m_tls);
            transfers.append(entry.text);
        }
    }
    QCOMPARE(transfers, (QStringList { "LIST", "RETR", "STOR" }));
}

void TestFtpClient::endOfProtectedDataIsSeenAtOnce_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("close_notify, the server waiting for our close") << "tls_wait_close=1";
    QTest::newRow("TCP close without close_notify") << "tls_bare_close=1";
}

// Waiting for an end that had come would fail each transfer at the reply limit, as "Read timed
// out.". The limit is long enough for a busy machine and no wait in a passing run. What a
// bare close means for the file is another matter: here only that it is seen.
void TestFtpClient::endOfProtectedDataIsSeenAtOnce()
{
    QFETCH(QString, end);
    // On the plain server there is no protected data connection, so both ways of ending one are
    // meaningless there.
    if (!m_tls)
        QSKIP("a protected data connection exists only inside TLS");
    FtpTestServer server(m_root.path());
    server.setTls(m_serverTls);
    server.setFaults(end);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QByteArray bytes = randomBytes(300000);
    QVERIFY(writeFile(kavrinFolder() + "/12345678_x.xml", bytes));
    FtpClient client;
    // A 20-second reply limit, so a wait for an end that had already come would show up as "Read
    // timed out." rather than as a slow pass.
    client.setProfile(server.profile(20000));
    client.connectToHost();
    client.changeDir("Sorvanta");
    client.changeDir("Kavrin");
    QCOMPARE(client.list().size(), 1);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // Only a timeout fails the test here. Any other outcome is allowed, as long as every byte
    // reached the sink.
    const Outcome outcome = attempt([&] { client.retrieve("12345678_x.xml", sink); });
    QVERIFY2(outcome.text != QLatin1String("Read timed out."), qPrintable(outcome.text));
    QVERIFY(sink.data() == bytes);
    QVERIFY(client.isConnected()); // the final reply was read
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFtpClient)
#include "TestFtpClient.moc"

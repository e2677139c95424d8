/*
 * GUI tests of the refresh run against a local FTP test server that RefreshRunRig starts and
 * watches. Each test serves files on the server, starts it with optional fault flags and a TLS
 * mode, starts the program with a client list, and clicks Osveži, which returns only after the run
 * has ended. The checks then compare the transfer folder, the server's folder, the server's
 * command log and the main window's state. init builds a fresh rig for every test and cleanup
 * destroys it, so no server, window or file carries over. Timers started before Osveži fire while
 * the run pumps events, which is how a test acts in the middle of a step.
 */
#include "KavrinOsnovaForm.h"
#include "PrenosNaFTPForm.h"
#include "support/Files.h"
#include "support/gui/MessageBoxWatcher.h"
#include "support/gui/RefreshRunRig.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using Tls = FtpTestServer::Tls;

// Lets QTest::addColumn<Tls> and QFETCH carry the server's TLS mode as a data column.
Q_DECLARE_METATYPE(FtpTestServer::Tls)

namespace {

// Lets the windows that closed go, as the event loop does after a run.
void passThroughEventLoop()
{
    QCoreApplication::processEvents();
    // Plain processEvents does not carry out deleteLater deletions; this call does, so a QPointer
    // to a closed window reads null afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString transferFolder()
{
    return RefreshRunRig::transferFolder();
}

} // namespace

class TestRefreshRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fetchesEveryActiveClientsFilesAndRemovesThem_data();
    void fetchesEveryActiveClientsFilesAndRemovesThem();
    void filesThatCannotBeWrittenHereStayOnTheServer();
    void aFailedConnectionDoesNotStopTheNextClient();
    void aListingErrorEndsTheRunAndKeepsItsWindow();
    void zapriOfTheTransferWindowEndsOnlyThatClientsStep_data();
    void zapriOfTheTransferWindowEndsOnlyThatClientsStep();
    void clicksDuringARunStartNothingAndCloseAfterIt();

private:
    void serveFiles(const QMap<QString, QByteArray>& files);
    void startServer(const QString& faults = {}, Tls tls = Tls::Off);
    void startProgram(const QList<BookRow>& clients, int replyTimeoutMs = 2000);
    void osvezi() { m_rig->clickOsvezi(); }
    QString remote() const { return m_rig->remote(); }
    TKavrinOsnova* window() const { return &m_rig->window(); }
    // The window of the step now going; null once the run has let it go and its deletion has been
    // flushed.
    TPrenosNaFTP* transferWindow() const { return window()->refreshRun().currentWindow(); }
    // Each login attempt sends one USER, so this counts connections that got past the greeting and
    // any TLS handshake.
    int logins() const { return int(m_rig->commands(QStringLiteral("^USER ")).size()); }

    // Owns the server, the program's windows and the folders; resetting it at cleanup ends them
    // all before the next test.
    std::unique_ptr<RefreshRunRig> m_rig;
    // Keeps the served contents, because a successful run deletes them from the server before the
    // checks compare bytes.
    QMap<QString, QByteArray> m_served;
};

void TestRefreshRun::init()
{
    m_rig = std::make_unique<RefreshRunRig>();
    m_served.clear();
}

void TestRefreshRun::cleanup()
{
    m_rig.reset();
}

void TestRefreshRun::serveFiles(const QMap<QString, QByteArray>& files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A failing QVERIFY returns only from this helper: the test is marked failed, but its body
        // goes on.
        QVERIFY(m_rig->serve(it.key(), it.value()));
        m_served.insert(it.key(), it.value());
    }
}

void TestRefreshRun::startServer(const QString& faults, Tls tls)
{
    QString error;
    // startServer fills error when it cannot start, and the failure message shows it.
    QVERIFY2(m_rig->startServer(faults, &error, tls), qPrintable(error));
}

void TestRefreshRun::startProgram(const QList<BookRow>& clients, int replyTimeoutMs)
{
    QVERIFY(m_rig->startProgram(clients, replyTimeoutMs));
}

void TestRefreshRun::fetchesEveryActiveClientsFilesAndRemovesThem_data()
{
    QTest::addColumn<Tls>("tls");
    QTest::newRow("plain server") << Tls::Off;
    QTest::newRow("TLS") << Tls::On;
    QTest::newRow("TLS 1.2 at most") << Tls::UpTo12;
    // Every client's connect fails: after 234 nothing goes in clear, the account least of all.
    QTest::newRow("TLS handshake broken after 234") << Tls::Broken;
}

void TestRefreshRun::fetchesEveryActiveClientsFilesAndRemovesThem()
{
    QFETCH(Tls, tls);
    // Large random content, so that the byte-for-byte comparison below catches any truncation or
    // mix-up between files.
    const QByteArray large = randomBytes(3 * 1024 * 1024);
    // Only names that begin with an active client's tax number should be fetched. Bor is inactive,
    // Uvozeno- does not begin with a number, and 99999999 matches no client, which leaves four
    // files to fetch.
    serveFiles({ { QStringLiteral("11111111_a.xml"), "<a/>" },
                 { QStringLiteral("11111111_velika.bin"), large },
                 { QStringLiteral("22222222_x.xml"), "<neaktiven/>" },
                 { QStringLiteral("33333333_c.xml"), "<c/>" },
                 { QStringLiteral("Uvozeno-33333333_star.xml"), "<uvozeno/>" },
                 { QStringLiteral("99999999_z.xml"), "<nihce/>" },
                 { QStringLiteral("44444444_d.xml"), "<d/>" } });
    startServer({}, tls);
    // Bor's row has false as its last field, and the checks expect his file to stay on the server.
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("22222222"), QStringLiteral("Bor"), false },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true },
                   { 0, QStringLiteral("44444444"), QStringLiteral("Dani"), true } });

    osvezi();
    QVERIFY(!window()->refreshRun().isGoing());
    const bool broken = tls == Tls::Broken;
    // With a broken handshake no client gets past connecting, so nothing arrives and every served
    // file stays.
    const QStringList fetched = broken
        ? QStringList()
        : QStringList { QStringLiteral("11111111_a.xml"), QStringLiteral("11111111_velika.bin"),
                        QStringLiteral("33333333_c.xml"), QStringLiteral("44444444_d.xml") };
    QCOMPARE(fileNames(transferFolder()), fetched);
    for (const QString& name : fetched) {
        QCOMPARE(readFile(transferFolder() + QLatin1Char('/') + name), m_served.value(name));
        QVERIFY2(!QFile::exists(remote() + QLatin1Char('/') + name), qPrintable(name));
    }
    QStringList left { QStringLiteral("22222222_x.xml"), QStringLiteral("99999999_z.xml"),
                       QStringLiteral("Uvozeno-33333333_star.xml") };
    if (broken)
        left = QStringList(m_served.keys());
    left.sort();
    QCOMPARE(fileNames(remote()), left);
    // Three logins, one per active client; none when the handshake breaks, because USER is never
    // sent in clear.
    QCOMPARE(logins(), broken ? 0 : 3);
    // No run ever sends QUIT, in any TLS mode.
    QVERIFY(m_rig->commands(QStringLiteral("^QUIT")).isEmpty());
    // TLS offered once per client. Inside it nothing crossed in clear, the password least
    // of all, and every data connection resumed its control connection's session.
    QCOMPARE(m_rig->commands(QStringLiteral("^AUTH TLS$")).size(), 3);
    // Off and Broken expect every logged entry in clear; On and UpTo12 expect every entry
    // encrypted.
    const bool encrypted = tls == Tls::On || tls == Tls::UpTo12;
    int transfers = 0;
    for (const FtpTestServer::LogEntry& entry : m_rig->server().log()) {
        // AUTH TLS itself goes before encryption starts, so it is left out of the check.
        if (entry.text == QLatin1String("AUTH TLS"))
            continue;
        QVERIFY2(entry.encrypted == encrypted, qPrintable(entry.text));
        if (entry.data) {
            // A data connection must resume the TLS session exactly when the run is encrypted.
            QCOMPARE(entry.resumed, encrypted);
            ++transfers;
        }
    }
    QCOMPARE(transfers, broken ? 0 : 3 + 4); // a listing per client, a download per file
    if (broken)
        return;

    // The cursor ends on the last client, and the file list shows its files as they now are.
    QCOMPARE(window()->Stranke.currentRow(), 3);
    const auto* fileList = window()->findChild<QListWidget*>(QStringLiteral("FileListBox1"));
    QCOMPARE(fileList->count(), 1);
    QCOMPARE(fileList->item(0)->text(), QStringLiteral("44444444_d.xml"));
    passThroughEventLoop();
    // After the deferred deletions no transfer window is left over from the last step.
    QVERIFY(!transferWindow());
}

void TestRefreshRun::filesThatCannotBeWrittenHereStayOnTheServer()
{
    // A name that would lead out of the transfer folder, and one that a folder occupies here.
    const QString outside = QStringLiteral("11111111_..\\..\\ven.xml");
    const QString occupied = QStringLiteral("11111111_zaseden.xml");
    const QString good = QStringLiteral("11111111_dober.xml");
    serveFiles({ { occupied, "<z/>" }, { good, "<d/>" } });
    // A folder standing under the file's name makes writing that file here fail.
    QVERIFY(QDir().mkpath(transferFolder() + QLatin1Char('/') + occupied));
    startServer();
    QVERIFY(m_rig->upload(outside.toUtf8(), "<ven/>"));
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true } });
    osvezi();
    // remoteSize returns -1 once a file is gone, so a size of zero or more means the file stayed.
    QVERIFY(m_rig->remoteSize(outside.toUtf8()) >= 0);
    QVERIFY(m_rig->remoteSize(occupied.toUtf8()) >= 0);
    QCOMPARE(m_rig->remoteSize(good.toUtf8()), qint64(-1));
    QCOMPARE(fileNames(transferFolder()), QStringList({ good }));
    // Where the name leads on Windows: beside the program's own folder.
    QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/../ven.xml")));
}

void TestRefreshRun::aFailedConnectionDoesNotStopTheNextClient()
{
    serveFiles({ { QStringLiteral("11111111_a.xml"), "<a/>" }, { QStringLiteral("33333333_c.xml"), "<c/>" } });
    // With refuse_login=1 the checks below expect Ana's file to stay and Cene's to arrive.
    startServer(QStringLiteral("refuse_login=1"));
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true } });
    MessageBoxWatcher boxes;
    osvezi();
    QCOMPARE(fileNames(transferFolder()), QStringList({ QStringLiteral("33333333_c.xml") }));
    QVERIFY(QFile::exists(remote() + QStringLiteral("/11111111_a.xml")));
    // A failed connection shows no message box at all.
    QVERIFY(boxes.boxes().isEmpty());
}

void TestRefreshRun::aListingErrorEndsTheRunAndKeepsItsWindow()
{
    serveFiles({ { QStringLiteral("11111111_a.xml"), "<a/>" },
                 { QStringLiteral("33333333_c.xml"), "<c/>" },
                 { QStringLiteral("44444444_d.xml"), "<d/>" },
                 { QStringLiteral("55555555_e.xml"), "<e/>" } });
    // With refuse_list=3 the third client's listing fails: Ana's and Cene's files arrive, Dani's
    // step ends the run, and Eva is never reached.
    startServer(QStringLiteral("refuse_list=3"));
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true },
                   { 0, QStringLiteral("44444444"), QStringLiteral("Dani"), true },
                   { 0, QStringLiteral("55555555"), QStringLiteral("Eva"), true } });
    MessageBoxWatcher boxes;
    osvezi();
    QCOMPARE(fileNames(transferFolder()),
             QStringList({ QStringLiteral("11111111_a.xml"), QStringLiteral("33333333_c.xml") }));
    QCOMPARE(boxes.boxes().size(), 1);
    // The cursor stays on Dani, the client whose listing failed.
    QCOMPARE(window()->Stranke.currentRow(), 2);
    QCOMPARE(logins(), 3);
    passThroughEventLoop();
    // A QPointer, so that the final check can see the window deleted.
    const QPointer<TPrenosNaFTP> left = transferWindow();
    // Unlike a step that succeeds, the failing step's window stays open and is not released.
    QVERIFY(left && left->isVisible() && !left->isReleased());
    // The grid follows the client list again.
    QVERIFY(window()->findChild<QWidget*>(QStringLiteral("DBAdvGrid1"))->isEnabled());
    QVERIFY(!window()->Stranke.controlsDisabled());

    // AdvGlowButton1 is the transfer window's Zapri; after the deletions are flushed the window is
    // gone.
    QTest::mouseClick(left->findChild<QToolButton*>(QStringLiteral("AdvGlowButton1")), Qt::LeftButton);
    passThroughEventLoop();
    QVERIFY(!left);
}

void TestRefreshRun::zapriOfTheTransferWindowEndsOnlyThatClientsStep_data()
{
    QTest::addColumn<QString>("faults");
    // The first row never gets a greeting, so the click lands while it connects. The second has no
    // fault, so the click lands during the 40 MiB download.
    QTest::newRow("stalled connect") << "silent_greeting=1";
    QTest::newRow("download") << "";
}

void TestRefreshRun::zapriOfTheTransferWindowEndsOnlyThatClientsStep()
{
    QFETCH(QString, faults);
    // 40 MiB keeps the first download going long enough for the click to land in the middle of it.
    serveFiles({ { QStringLiteral("11111111_a.bin"), QByteArray(40 * 1024 * 1024, 'a') },
                 { QStringLiteral("33333333_c.xml"), "<c/>" } });
    startServer(faults);
    // Limits no step reaches here: only the click can end the first one.
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true } },
                 10 * 60 * 1000);

    // Zapri as soon as the first window works: on its first block of data, or while its
    // greeting does not come.
    QMetaObject::Connection onWork;
    QTimer watcher;
    bool clicked = false;
    // Ends a step that the click did not end, long before its limits would, and says so.
    QPointer<TPrenosNaFTP> cutOff;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool outlivedTheClick = false;
    connect(&watchdog, &QTimer::timeout, this, [&] {
        // The click already ended the step, so there is nothing to force.
        if (!cutOff || cutOff->isReleased())
            return;
        outlivedTheClick = true;
        // Dropping the connection ends a step that ignored the click, and outlivedTheClick fails
        // the test.
        cutOff->IdFTP1.disconnectFromHost();
    });
    const auto zapri = [&] {
        // Only the first transfer window is clicked, and only once.
        if (clicked || !transferWindow())
            return;
        clicked = true;
        cutOff = transferWindow();
        // The watchdog starts before the click, because the click may run the rest of the step
        // inside itself.
        watchdog.start(60000);
        QTest::mouseClick(transferWindow()->findChild<QToolButton*>(QStringLiteral("AdvGlowButton1")), Qt::LeftButton);
    };
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (!faults.isEmpty()) {
            zapri();
        } else if (transferWindow() && !onWork) {
            // In the download row the handler connects once; the connection object then tests
            // true, and zapri runs on the first block of data.
            onWork = connect(&transferWindow()->IdFTP1, &kavrin::ftp::FtpClient::work, this, zapri);
        }
    });
    // A 1 ms poll catches the new window before its data starts; the stalled greeting needs no
    // such haste.
    watcher.start(faults.isEmpty() ? 1 : 300);

    osvezi();
    QVERIFY(clicked);
    QVERIFY2(!outlivedTheClick, "the step went on for a minute after Zapri");
    QCOMPARE(fileNames(transferFolder()), QStringList({ QStringLiteral("33333333_c.xml") }));
    QVERIFY(QFile::exists(remote() + QStringLiteral("/11111111_a.bin")));
    // The second client still gets its file, and it is deleted from the server.
    QVERIFY(!QFile::exists(remote() + QStringLiteral("/33333333_c.xml")));
}

void TestRefreshRun::clicksDuringARunStartNothingAndCloseAfterIt()
{
    serveFiles({ { QStringLiteral("11111111_a.bin"), QByteArray(8 * 1024 * 1024, 'a') },
                 { QStringLiteral("33333333_c.xml"), "<c/>" } });
    startServer();
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true } });

    bool done = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        // The clicks are made once, on the first tick that finds a transfer window.
        if (done || !transferWindow())
            return;
        done = true;
        osvezi(); // disabled while the run goes on
        window()->AdvGlowButton11Click(); // and refused when reached another way
        // The checks below expect these clicks, made during the run, to start no second login and
        // to leave the client list at two rows.
        QTest::mouseClick(window()->findChild<QToolButton*>(QStringLiteral("AdvGlowButton3")), Qt::LeftButton);
        // AdvGlowButton2 is the main window's Zapri; the window closes only after the run.
        QTest::mouseClick(window()->findChild<QToolButton*>(QStringLiteral("AdvGlowButton2")), Qt::LeftButton);
    });
    watcher.start(1);
    MessageBoxWatcher boxes;
    osvezi();
    QVERIFY(done);
    // Two logins: the run served both clients, and none of the clicks started another.
    QCOMPARE(logins(), 2);
    QCOMPARE(fileNames(transferFolder()),
             QStringList({ QStringLiteral("11111111_a.bin"), QStringLiteral("33333333_c.xml") }));
    QCOMPARE(window()->Stranke.recordCount(), 2);
    // Zapri during the run: the window stayed until the run was done, then it closed and
    // the program ends with exit code 0.
    QVERIFY(!window()->isVisible());
    // Bounds the test: exec returns 3 if the program has not ended by then, and 0 only if the
    // program's own close ended the loop.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

QTEST_MAIN(TestRefreshRun)
#include "TestRefreshRun.moc"

// The refresh run against a local server that misbehaves, and a transfer folder that
// refuses files: whatever goes wrong for one client, no file is lost or half written,
// nothing that did not arrive whole is deleted from the server, and the run goes on.
// Every test runs against the plain server and against the same server with TLS.
#include "ClientGrid.h"
#include "FileListBox.h"
#include "KavrinOsnovaForm.h"
#include "PrenosNaFTPForm.h"
#include "files/LetterCaseProbe.h"
#include "files/TemporaryName.h"
#include "platform/FileSystem.h"
#include "support/Files.h"
#include "support/HeldOpenFile.h"
#include "support/gui/MessageBoxWatcher.h"
#include "support/gui/RefreshRunRig.h"

#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using Tls = FtpTestServer::Tls;

Q_DECLARE_METATYPE(FtpTestServer::Tls)

namespace {

// Short, so that the silent rows take seconds, far from the watchdog of osvezi().
constexpr int replyTimeoutMs = 1500;

QString transferFolder()
{
    return RefreshRunRig::transferFolder();
}

QToolButton* button(QWidget* window, const char* name)
{
    return window->findChild<QToolButton*>(QString::fromLatin1(name));
}

// Leaves the main window's file list standing in a folder that is gone, so that its next read
// cannot enter it, as a transfer folder taken away under the program would. The folder stops
// being the working directory before it goes, which Windows insists on.
bool loseTheFileListsFolder(TKavrinOsnova& window, const QTemporaryDir& scratch)
{
    const QString gone = scratch.filePath(QStringLiteral("gone"));
    if (!QDir().mkpath(gone))
        return false;
    window.findChild<FileListBox*>(QStringLiteral("FileListBox1"))->setDirectory(gone);
    return QDir::setCurrent(scratch.path()) && QDir(gone).removeRecursively();
}

// How the main window stands towards the client list: whether the grid shows the list's rows
// and follows its cursor again, and nothing of a run is held.
QString gridAfterARun(TKavrinOsnova& window)
{
    const auto* grid = window.findChild<ClientGrid*>(QStringLiteral("DBAdvGrid1"));
    QStringList faults;
    if (window.refreshRun().isGoing())
        faults.append(QStringLiteral("the run is still going"));
    if (window.Stranke.controlsDisabled())
        faults.append(QStringLiteral("the list's controls are still suspended"));
    if (!grid->isEnabled())
        faults.append(QStringLiteral("the grid is disabled"));
    if (grid->model()->rowCount() != window.Stranke.rowCount())
        faults.append(QStringLiteral("the grid shows %1 of %2 rows")
                          .arg(grid->model()->rowCount())
                          .arg(window.Stranke.rowCount()));
    if (grid->currentIndex().row() != window.Stranke.currentRow())
        faults.append(QStringLiteral("the grid stands on row %1, the list on %2")
                          .arg(grid->currentIndex().row())
                          .arg(window.Stranke.currentRow()));
    return faults.join(QStringLiteral("; "));
}

} // namespace

class TestRefreshRunFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void aFaultInOneClientsStepKeepsItsFileAndServesTheNext_data();
    void aFaultInOneClientsStepKeepsItsFileAndServesTheNext();
    void withoutEvidenceTheFileStaysOnTheServer_data();
    void withoutEvidenceTheFileStaysOnTheServer();
    void aListedSizeIsEvidence_data();
    void aListedSizeIsEvidence();
    void aFileChangedSinceItsRetrStaysOnTheServer_data();
    void aFileChangedSinceItsRetrStaysOnTheServer();
    void refusedDeleteKeepsBothCopiesUntilALaterRun();
    void unwritableTransferFolderDeletesNothing();
    void transferFolderGoneDuringTheRunEndsItWithOneMessage();
    void aFileListErrorEndsTheRunAndTheGridFollowsAgain_data();
    void aFileListErrorEndsTheRunAndTheGridFollowsAgain();
    void aCloseAskedForDuringARunWaitsForItsErrorToBeRead();
    void aLocalFileHeldOpenElsewhereStaysOnTheServer();
    void twinsStayOnTheServer_data();
    void twinsStayOnTheServer();
    void aRunNeverReplacesWhatItWroteFromAnotherRemoteFile();
    void aFailedFolderFlushDeletesNothing();
    void leftoversOfAKilledRunGoAtTheNextRun();
    void aFolderThatIgnoresLetterCaseKeepsEveryFile_data();
    void aFolderThatIgnoresLetterCaseKeepsEveryFile();

private:
    void serve(const QString& name, const QByteArray& bytes) { QVERIFY(m_rig->serve(name, bytes)); }
    // Three active clients, one file each.
    void startThreeClients();
    // From the run's move number move on (1: its first), the client list's after-scroll
    // handler runs action first.
    void beforeRunMove(int move, std::function<void()> action);
    void startServer(const QString& faults = {});
    void startProgram(const QList<BookRow>& clients) { QVERIFY(m_rig->startProgram(clients, replyTimeoutMs)); }
    // Runs Osveži; a step that outlives every time limit, the program's long ones included,
    // is ended with Zapri, so that a broken limit fails the test instead of hanging it. True
    // when every step ran under the test's short limits and none needed that.
    bool osvezi();
    QString remote() const { return m_rig->remote(); }
    QStringList commands(const QString& pattern) const { return m_rig->commands(pattern); }

    std::unique_ptr<RefreshRunRig> m_rig;
    Tls m_tls = Tls::Off;
};

void TestRefreshRunFaults::initTestCase_data()
{
    QTest::addColumn<Tls>("tls");
    QTest::newRow("plain") << Tls::Off;
    QTest::newRow("TLS") << Tls::On;
}

void TestRefreshRunFaults::init()
{
    QFETCH_GLOBAL(Tls, tls);
    m_tls = tls;
    m_rig = std::make_unique<RefreshRunRig>();
}

void TestRefreshRunFaults::cleanup()
{
    kavrin::files::tellLetterCaseForTesting(std::nullopt);
    m_rig.reset();
}

void TestRefreshRunFaults::startServer(const QString& faults)
{
    QString error;
    QVERIFY2(m_rig->startServer(faults, &error, m_tls), qPrintable(error));
}

bool TestRefreshRunFaults::osvezi()
{
    QTimer watchdog;
    QPointer<TPrenosNaFTP> watched;
    // Counted in the watchdog's ticks, which a busy machine only makes later.
    int stepTicks = 0;
    constexpr int tickMs = 100;
    const int maxStepTicks = 4 * kavrin::ftp::ConnectionProfile().replyTimeoutMs / tickMs;
    bool cutOff = false;
    bool otherLimits = false;
    connect(&watchdog, &QTimer::timeout, this, [&] {
        TPrenosNaFTP* const current = m_rig->window().refreshRun().currentWindow();
        // The window's client takes its profile as it connects.
        const kavrin::ftp::FtpClient* const client = current ? &current->IdFTP1 : nullptr;
        if (client && (client->isBusy() || client->isConnected()))
            otherLimits = otherLimits || client->profile().replyTimeoutMs != replyTimeoutMs;
        if (current != watched) {
            watched = current;
            stepTicks = 0;
        } else if (watched && !watched->isReleased() && ++stepTicks > maxStepTicks) {
            cutOff = true;
            QTest::mouseClick(button(watched, "AdvGlowButton1"), Qt::LeftButton);
        }
    });
    watchdog.start(tickMs);
    m_rig->clickOsvezi();
    if (cutOff)
        qWarning("a step outlived the program's long time limits and was ended with Zapri");
    if (otherLimits)
        qWarning("a step ran under other time limits than the test's");
    return !cutOff && !otherLimits;
}

void TestRefreshRunFaults::aFaultInOneClientsStepKeepsItsFileAndServesTheNext_data()
{
    QTest::addColumn<QString>("faults");
    QTest::newRow("short transfer, then 226") << "short_retr=1";
    // Without SIZE, the listing's own line tells the size.
    QTest::newRow("SIZE refused, short transfer, then 226") << "refuse_size=1,short_retr=1";
    // Without any size, only the way the transfer ended tells.
    QTest::newRow("no size anywhere, 426 then 226") << "refuse_size=1,bare_list=1,abort_retr=1";
    QTest::newRow("no size anywhere, data connection reset, then 226") << "refuse_size=1,bare_list=1,reset_retr=1";
    // The size in a listing layout of another kind, with SIZE refused.
    QTest::newRow("EPLF listing, short transfer, then 226") << "refuse_size=1,list_style=eplf,short_retr=1";
    QTest::newRow("ISO-dated listing, short transfer, then 226") << "refuse_size=1,list_style=iso,short_retr=1";
    QTest::newRow("facts listing, short transfer, then 226") << "refuse_size=1,list_style=facts,short_retr=1";
    QTest::newRow("German ls listing, short transfer, then 226") << "refuse_size=1,list_style=de,short_retr=1";
    QTest::newRow("data connection cut off, 426") << "cut_retr=1";
    QTest::newRow("control connection dropped mid-transfer") << "drop_in_retr=1";
    QTest::newRow("no answer to RETR") << "silent_retr=1";
    QTest::newRow("no greeting") << "silent_greeting=1";
}

void TestRefreshRunFaults::aFaultInOneClientsStepKeepsItsFileAndServesTheNext()
{
    QFETCH(QString, faults);
    const QByteArray served = randomBytes(512 * 1024);
    const QByteArray earlier("an earlier copy of the file");
    serve(QStringLiteral("11111111_a.bin"), served);
    serve(QStringLiteral("33333333_c.xml"), "<c/>");
    startServer(faults);
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true } });
    QVERIFY(writeFile(transferFolder() + QStringLiteral("/11111111_a.bin"), earlier));

    MessageBoxWatcher boxes;
    // The program's own time limits ended the faulty step, not the test's Zapri.
    QVERIFY(osvezi());
    QVERIFY(!m_rig->window().refreshRun().isGoing());

    QCOMPARE(readFile(transferFolder() + QStringLiteral("/11111111_a.bin")), earlier);
    QCOMPARE(readFile(remote() + QStringLiteral("/11111111_a.bin")), served);
    QVERIFY(commands(QStringLiteral("^DELE 11111111")).isEmpty());
    // The next client gets its file; no part file is left.
    QCOMPARE(fileNames(transferFolder()),
             QStringList({ QStringLiteral("11111111_a.bin"), QStringLiteral("33333333_c.xml") }));
    // Where no size is known, plain data cannot prove that all of that file arrived either,
    // nor TLS where the backend reports no alerts (schannel).
    const bool unproven = faults.contains(QStringLiteral("bare_list"))
        && (m_tls == Tls::Off || !QSslSocket::isFeatureSupported(QSsl::SupportedFeature::Alerts));
    QCOMPARE(QFile::exists(remote() + QStringLiteral("/33333333_c.xml")), unproven);
    QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
}

void TestRefreshRunFaults::withoutEvidenceTheFileStaysOnTheServer_data()
{
    QTest::addColumn<QString>("faults"); // the first RETR is cut to half the file
    QTest::addColumn<qsizetype>("size");
    // Whether the whole transfer of the next run proves itself, plain and inside TLS.
    QTest::addColumn<bool>("provenLaterPlain");
    QTest::addColumn<bool>("provenLaterTls");
    // A bare TCP close ends plain data as it ends a cut; inside TLS only close_notify is an end.
    QTest::newRow("no size anywhere, cut without close_notify, then 226")
        << "refuse_size=1,bare_list=1,fin_retr=1" << qsizetype(512 * 1024) << false << true;
    QTest::newRow("no size anywhere, 1 byte, none of it arrives, then 226")
        << "refuse_size=1,bare_list=1,fin_retr=1" << qsizetype(1) << false << true;
    QTest::newRow("SIZE says half of what the listing says, that half arrives, then 226")
        << "size_half=1,short_retr=1" << qsizetype(512 * 1024) << true << true;
}

void TestRefreshRunFaults::withoutEvidenceTheFileStaysOnTheServer()
{
    QFETCH(QString, faults);
    QFETCH(qsizetype, size);
    QFETCH(bool, provenLaterPlain);
    QFETCH(bool, provenLaterTls);
    const QByteArray served = randomBytes(size);
    const QString local = transferFolder() + QStringLiteral("/11111111_a.bin");
    serve(QStringLiteral("11111111_a.bin"), served);
    startServer(faults);
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true } });

    osvezi();
    // The download is kept as it came; the file stays on the server, whole.
    QVERIFY(commands(QStringLiteral("^DELE ")).isEmpty());
    QCOMPARE(readFile(remote() + QStringLiteral("/11111111_a.bin")), served);
    QCOMPARE(readFile(local), served.left(size / 2));

    // The next run fetches it whole; it goes from the server only with evidence of that.
    osvezi();
    QCOMPARE(readFile(local), served);
    // A TLS backend that reports no alerts (schannel) never hears close_notify.
    const bool tlsEndHeard = QSslSocket::isFeatureSupported(QSsl::SupportedFeature::Alerts);
    const bool deleted = m_tls == Tls::On ? provenLaterTls && tlsEndHeard : provenLaterPlain;
    QCOMPARE(commands(QStringLiteral("^DELE ")).size(), deleted ? 1 : 0);
    QCOMPARE(QFile::exists(remote() + QStringLiteral("/11111111_a.bin")), !deleted);
}

void TestRefreshRunFaults::aListedSizeIsEvidence_data()
{
    QTest::addColumn<QString>("layout");
    for (const char* layout : { "eplf", "iso", "facts", "de" })
        QTest::newRow(layout) << QString::fromLatin1(layout);
}

void TestRefreshRunFaults::aListedSizeIsEvidence()
{
    QFETCH(QString, layout);
    const QByteArray served = randomBytes(300000);
    serve(QStringLiteral("11111111_a.bin"), served);
    startServer(QStringLiteral("refuse_size=1,list_style=") + layout);
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true } });
    osvezi();
    QCOMPARE(readFile(transferFolder() + QStringLiteral("/11111111_a.bin")), served);
    QCOMPARE(commands(QStringLiteral("^DELE ")), QStringList({ QStringLiteral("DELE 11111111_a.bin") }));
    QVERIFY(!QFile::exists(remote() + QStringLiteral("/11111111_a.bin")));
}

void TestRefreshRunFaults::aFileChangedSinceItsRetrStaysOnTheServer_data()
{
    QTest::addColumn<QString>("faults");
    QTest::newRow("the maker still writing it") << "grow_retr=1";
    QTest::newRow("a new version stored after our RETR") << "replace_retr=1";
}

void TestRefreshRunFaults::aFileChangedSinceItsRetrStaysOnTheServer()
{
    QFETCH(QString, faults);
    const QByteArray served = randomBytes(64 * 1024);
    const QString local = transferFolder() + QStringLiteral("/11111111_a.bin");
    const QString onServer = remote() + QStringLiteral("/11111111_a.bin");
    serve(QStringLiteral("11111111_a.bin"), served);
    startServer(faults);
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true } });

    osvezi();
    QCOMPARE(readFile(local), served); // what was there when we fetched it, whole
    QVERIFY(commands(QStringLiteral("^DELE ")).isEmpty());
    const QByteArray changed = readFile(onServer);
    QVERIFY(changed.size() > served.size());

    osvezi();
    QCOMPARE(readFile(local), changed);
    QCOMPARE(commands(QStringLiteral("^DELE ")).size(), 1);
    QVERIFY(!QFile::exists(onServer));
}

void TestRefreshRunFaults::refusedDeleteKeepsBothCopiesUntilALaterRun()
{
    const QMap<QString, QByteArray> served { { QStringLiteral("11111111_a.xml"), "<a/>" },
                                             { QStringLiteral("11111111_b.xml"), "<b/>" } };
    for (auto it = served.begin(); it != served.end(); ++it)
        serve(it.key(), it.value());
    startServer(QStringLiteral("refuse_dele=1"));
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true } });
    MessageBoxWatcher boxes;

    osvezi();
    const QStringList deletes = commands(QStringLiteral("^DELE "));
    QCOMPARE(deletes.size(), 2);
    const QString refused = deletes.first().mid(5);
    const QString other = deletes.last().mid(5);
    QCOMPARE(readFile(transferFolder() + QLatin1Char('/') + refused), served.value(refused));
    QCOMPARE(readFile(remote() + QLatin1Char('/') + refused), served.value(refused));
    // The refusal ends nothing: the client's other file is fetched and deleted.
    QCOMPARE(readFile(transferFolder() + QLatin1Char('/') + other), served.value(other));
    QVERIFY(!QFile::exists(remote() + QLatin1Char('/') + other));

    // The maker puts out a newer version meanwhile; the next run replaces the local copy.
    serve(refused, "<novejša/>");
    osvezi();
    QCOMPARE(readFile(transferFolder() + QLatin1Char('/') + refused), QByteArray("<novejša/>"));
    QVERIFY(!QFile::exists(remote() + QLatin1Char('/') + refused));
    QCOMPARE(fileNames(transferFolder()), QStringList(served.keys()));
    QCOMPARE(commands(QStringLiteral("^DELE ")).size(), 3);
    QVERIFY(boxes.boxes().isEmpty());
}

void TestRefreshRunFaults::unwritableTransferFolderDeletesNothing()
{
    // Tests run as root, whom permission bits do not stop. A plain file in the folder's
    // place refuses every file made inside it (ENOTDIR) at the same point where a read-only
    // folder refuses an ordinary user (EACCES): when the download opens its local file.
    const QByteArray occupant("not a folder");
    QVERIFY(writeFile(transferFolder(), occupant));
    serve(QStringLiteral("11111111_a.xml"), "<a/>");
    serve(QStringLiteral("33333333_c.xml"), "<c/>");
    startServer();
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true } });

    osvezi();
    QVERIFY(!m_rig->window().refreshRun().isGoing());
    QCOMPARE(commands(QStringLiteral("^USER ")).size(), 2);
    QVERIFY(commands(QStringLiteral("^DELE ")).isEmpty());
    QCOMPARE(fileNames(remote()), QStringList({ QStringLiteral("11111111_a.xml"), QStringLiteral("33333333_c.xml") }));
    QCOMPARE(readFile(transferFolder()), occupant);

    // The download itself says so.
    auto* window = new TPrenosNaFTP(m_rig->server().profile(replyTimeoutMs));
    const QPointer<TPrenosNaFTP> guard(window);
    QVERIFY(window->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    QVERIFY(!window->PotegniDatoteko(QStringLiteral("11111111_a.xml"), transferFolder(), QString()));
    QVERIFY(QFile::exists(remote() + QStringLiteral("/11111111_a.xml")));
    delete guard.data();
}

void TestRefreshRunFaults::transferFolderGoneDuringTheRunEndsItWithOneMessage()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps the working directory of a running program from being moved away");
#endif
    startThreeClients();
    MessageBoxWatcher boxes;
    // Taken away in the run's first pump; the file list meets it at the move to Cene.
    const QString movedTo = transferFolder() + QStringLiteral(".moved");
    bool movedDuringTheRun = false;
    QTimer::singleShot(0, this, [&] {
        movedDuringTheRun = m_rig->window().refreshRun().isGoing() && QDir().rename(transferFolder(), movedTo);
    });

    osvezi();
    QVERIFY(movedDuringTheRun);
    QVERIFY(!m_rig->window().refreshRun().isGoing());
    QCOMPARE(boxes.texts(), QStringList({ QStringLiteral("File not found.") }));
    QCOMPARE(m_rig->window().Stranke.currentRow(), 1);
    QCOMPARE(commands(QStringLiteral("^USER ")).size(), 1);
    QVERIFY(!m_rig->window().Stranke.controlsDisabled());
    QCOMPARE(fileNames(remote()),
             QStringList({ QStringLiteral("11111111_a.xml"), QStringLiteral("33333333_c.xml"),
                           QStringLiteral("44444444_d.xml") }));
    QVERIFY(QDir(movedTo).removeRecursively());
}

void TestRefreshRunFaults::startThreeClients()
{
    for (const char* name : { "11111111_a.xml", "33333333_c.xml", "44444444_d.xml" })
        serve(QString::fromLatin1(name), "<x/>");
    startServer();
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true },
                   { 0, QStringLiteral("44444444"), QStringLiteral("Dani"), true } });
}

void TestRefreshRunFaults::beforeRunMove(int move, std::function<void()> action)
{
    TKavrinOsnova& window = m_rig->window();
    auto moves = std::make_shared<int>(0);
    window.Stranke.setAfterScroll([&window, moves, move, action = std::move(action)] {
        if (window.refreshRun().isGoing() && ++*moves == move)
            action();
        window.StrankeAfterScroll();
    });
}

void TestRefreshRunFaults::aFileListErrorEndsTheRunAndTheGridFollowsAgain_data()
{
    QTest::addColumn<int>("startRow"); // where the user left the list before Osveži
    QTest::addColumn<int>("failingMove"); // the run's move whose after-scroll handler raises
    QTest::addColumn<int>("logins"); // clients served before it
    // Only a move to another client reads the folder.
    QTest::newRow("the first move, from Dani to Ana") << 2 << 1 << 0;
    QTest::newRow("from Ana to Cene") << 0 << 2 << 1;
    QTest::newRow("from Cene to Dani") << 0 << 3 << 2;
}

void TestRefreshRunFaults::aFileListErrorEndsTheRunAndTheGridFollowsAgain()
{
    QFETCH(int, startRow);
    QFETCH(int, failingMove);
    QFETCH(int, logins);
    startThreeClients();
    TKavrinOsnova& window = m_rig->window();
    window.Stranke.moveTo(startRow);
    QTemporaryDir scratch;
    bool lost = false;
    beforeRunMove(failingMove, [&] { lost = loseTheFileListsFolder(window, scratch); });
    MessageBoxWatcher boxes;
    QString whenShown;
    boxes.whileUp([&] { whenShown = gridAfterARun(window); });

    osvezi();
    QVERIFY(lost);
    QCOMPARE(boxes.texts(), QStringList({ QStringLiteral("File not found.") }));
    // By the time the box came, the run had let go of the grid; and so it stays.
    QVERIFY2(whenShown.isEmpty(), qPrintable(whenShown));
    const QString after = gridAfterARun(window);
    QVERIFY2(after.isEmpty(), qPrintable(after));
    QCOMPARE(window.Stranke.currentRow(), failingMove - 1);
    QCOMPARE(commands(QStringLiteral("^USER ")).size(), logins);
    QCOMPARE(commands(QStringLiteral("^DELE ")).size(), logins);
    // The error came between two clients' steps: no transfer window is left.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window.refreshRun().currentWindow());
}

void TestRefreshRunFaults::aCloseAskedForDuringARunWaitsForItsErrorToBeRead()
{
    startThreeClients();
    TKavrinOsnova& window = m_rig->window();
    QTemporaryDir scratch;
    bool lost = false;
    // Zapri of the main window while the run goes on, then an error ends the run.
    beforeRunMove(2, [&] {
        QTest::mouseClick(button(&window, "AdvGlowButton2"), Qt::LeftButton);
        lost = loseTheFileListsFolder(window, scratch);
    });
    MessageBoxWatcher boxes;
    QTimer::singleShot(0, this, [this] { m_rig->clickOsvezi(); });
    // Bounds the test should the program never end; not a figure it checks.
    QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(3); });

    // As in the program: the run inside the application's event loop, which a close ends.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(lost);
    QCOMPARE(boxes.texts(), QStringList({ QStringLiteral("File not found.") }));
    QVERIFY(!window.isVisible());
}

void TestRefreshRunFaults::aLocalFileHeldOpenElsewhereStaysOnTheServer()
{
    if (!HeldOpenFile::isSupported())
        QSKIP("Only Windows keeps a file that another program holds open from being replaced");
    // The accountant has yesterday's copy open while the maker's newer one waits.
    const QString held = QStringLiteral("11111111_a.xml");
    const QString other = QStringLiteral("11111111_b.xml");
    QVERIFY(QDir().mkpath(transferFolder()));
    QVERIFY(writeFile(transferFolder() + QLatin1Char('/') + held, "<včerajšnja/>"));
    serve(held, "<a/>");
    serve(other, "<b/>");
    startServer();
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true } });
    {
        const HeldOpenFile viewer(transferFolder() + QLatin1Char('/') + held);
        QVERIFY(viewer.isHeld());
        osvezi();
    }
    QVERIFY(!m_rig->window().refreshRun().isGoing());
    QCOMPARE(readFile(remote() + QLatin1Char('/') + held), QByteArray("<a/>"));
    QCOMPARE(readFile(transferFolder() + QLatin1Char('/') + held), QByteArray("<včerajšnja/>"));
    // No temporary file left behind, hidden or not; the client's other file arrived.
    QCOMPARE(fileNames(transferFolder()), QStringList({ held, other }));
    QVERIFY(!QFile::exists(remote() + QLatin1Char('/') + other));
}

void TestRefreshRunFaults::twinsStayOnTheServer_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("twins");
    QTest::newRow("UTF-8 and Windows-1250 spelling")
        << QByteArray("11111111_ra\xc4\x8dun.xml") << QByteArray("11111111_ra\xe8un.xml") << true;
    QTest::newRow("two bytes Windows-1250 leaves undefined")
        << QByteArray("11111111_\x81.xml") << QByteArray("11111111_\x83.xml") << true;
    // One local file where the folder ignores case (as Windows' folders do); two where it does not.
    const bool caseIgnored = kavrin::platform::usualLetterCase() == kavrin::platform::LetterCase::Ignored;
    QTest::newRow("letter case") << QByteArray("11111111_a.xml") << QByteArray("11111111_A.xml") << caseIgnored;
}

void TestRefreshRunFaults::twinsStayOnTheServer()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, twins);
    serve(QStringLiteral("33333333_c.xml"), "<c/>");
    startServer();
    QVERIFY(m_rig->upload(first, "<first/>"));
    QVERIFY(m_rig->upload(second, "<second/>"));
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true } });

    osvezi();
    osvezi(); // a later run must not take one of them over the other either
    const QStringList local = fileNames(transferFolder()).filter(QStringLiteral("11111111"));
    if (twins) {
        QVERIFY(commands(QStringLiteral("^(SIZE|RETR|DELE) 11111111")).isEmpty());
        QCOMPARE(m_rig->remoteSize(first), qint64(8));
        QCOMPARE(m_rig->remoteSize(second), qint64(9));
        QCOMPARE(local, QStringList());
    } else {
        QCOMPARE(commands(QStringLiteral("^DELE 11111111")).size(), 2);
        QCOMPARE(local, QStringList({ QString::fromUtf8(second), QString::fromUtf8(first) }));
        QCOMPARE(readFile(transferFolder() + QLatin1Char('/') + QString::fromUtf8(first)), QByteArray("<first/>"));
        QCOMPARE(readFile(transferFolder() + QLatin1Char('/') + QString::fromUtf8(second)), QByteArray("<second/>"));
    }
    // The run goes on with the next client.
    QCOMPARE(readFile(transferFolder() + QStringLiteral("/33333333_c.xml")), QByteArray("<c/>"));
}

void TestRefreshRunFaults::aRunNeverReplacesWhatItWroteFromAnotherRemoteFile()
{
    // Two rows of one tax number: the second client's listing sees a file that the maker
    // puts out meanwhile, spelt in Windows-1250 where the first one was UTF-8.
    const QByteArray utf8("11111111_ra\xc4\x8dun.xml");
    const QByteArray windows1250("11111111_ra\xe8un.xml");
    const QString local = transferFolder() + QStringLiteral("/11111111_račun.xml");
    startServer();
    QVERIFY(m_rig->upload(utf8, "<first/>"));
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("11111111"), QStringLiteral("Bor"), true } });
    int moves = 0;
    bool uploaded = false;
    TKavrinOsnova& window = m_rig->window();
    window.Stranke.setAfterScroll([&] {
        window.StrankeAfterScroll();
        if (++moves == 2) // from the first client to the second
            uploaded = m_rig->upload(windows1250, "<second/>");
    });

    osvezi();
    QVERIFY(uploaded);
    QCOMPARE(commands(QStringLiteral("^DELE 11111111")).size(), 1);
    QCOMPARE(readFile(local), QByteArray("<first/>"));
    QCOMPARE(m_rig->remoteSize(windows1250), qint64(9)); // for a later run
}

void TestRefreshRunFaults::aFailedFolderFlushDeletesNothing()
{
    serve(QStringLiteral("11111111_a.xml"), "<a/>");
    startServer();
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true } });
    kavrin::platform::failDurableRenamesForTesting(true);
    osvezi();
    kavrin::platform::failDurableRenamesForTesting(false);
    // The new name might not survive a power cut: the server keeps its copy.
    QVERIFY(commands(QStringLiteral("^DELE ")).isEmpty());
    QCOMPARE(readFile(remote() + QStringLiteral("/11111111_a.xml")), QByteArray("<a/>"));

    osvezi();
    QCOMPARE(commands(QStringLiteral("^DELE ")).size(), 1);
    QCOMPARE(readFile(transferFolder() + QStringLiteral("/11111111_a.xml")), QByteArray("<a/>"));
}

void TestRefreshRunFaults::leftoversOfAKilledRunGoAtTheNextRun()
{
    startServer();
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true } });
    const QStringList ours { kavrin::files::newTemporaryName(), QStringLiteral(".~kavrin~0000000000000.part") };
    // Only names with our marker, and only files: nothing else in the folder goes, not even
    // names like those of older versions, which a user may have given a file too.
    const QStringList others { QStringLiteral(".zapiski.2024.part"),
                               QStringLiteral(".11111111_a.xml.3w5e11264sgsf.part"),
                               QStringLiteral(".~kavrin~3w5e.part"),
                               QStringLiteral(".~KAVRIN~3W5E11264SGSF0.PART"),
                               QStringLiteral(".~kavrin~3w5e11264sgsf0.part.xml"),
                               QStringLiteral("~kavrin~3w5e11264sgsf0.part"),
                               QStringLiteral("11111111_a.xml") };
    for (const QString& name : ours + others)
        QVERIFY(writeFile(transferFolder() + QLatin1Char('/') + name, "part"));
    const QString folderLikeOurs = QStringLiteral(".~kavrin~1a2b3c4d5e6f7.part");
    QVERIFY(QDir(transferFolder()).mkdir(folderLikeOurs));

    osvezi();
    QStringList left = others;
    left.sort();
    QCOMPARE(fileNames(transferFolder()), left);
    QVERIFY(QFileInfo(transferFolder() + QLatin1Char('/') + folderLikeOurs).isDir());
}

void TestRefreshRunFaults::aFolderThatIgnoresLetterCaseKeepsEveryFile_data()
{
    QTest::addColumn<QByteArray>("remoteName");
    QTest::addColumn<QByteArray>("otherRemoteName"); // empty: none
    QTest::addColumn<QString>("localName"); // a user's file already in the folder; empty: none
    QTest::newRow("two remote names that differ in case")
        << QByteArray("11111111_a.xml") << QByteArray("11111111_A.xml") << QString();
    QTest::newRow("a user's file that differs in case")
        << QByteArray("11111111_a.xml") << QByteArray() << QStringLiteral("11111111_A.xml");
}

void TestRefreshRunFaults::aFolderThatIgnoresLetterCaseKeepsEveryFile()
{
    QFETCH(QByteArray, remoteName);
    QFETCH(QByteArray, otherRemoteName);
    QFETCH(QString, localName);
    // The folder's answer as vfat, SMB or a casefolded ext4 gives it, on any system.
    kavrin::files::tellLetterCaseForTesting(kavrin::platform::LetterCase::Ignored);
    serve(QStringLiteral("33333333_c.xml"), "<c/>");
    startServer();
    QVERIFY(m_rig->upload(remoteName, "<first/>"));
    if (!otherRemoteName.isEmpty())
        QVERIFY(m_rig->upload(otherRemoteName, "<second/>"));
    startProgram({ { 0, QStringLiteral("11111111"), QStringLiteral("Ana"), true },
                   { 0, QStringLiteral("33333333"), QStringLiteral("Cene"), true } });
    if (!localName.isEmpty())
        QVERIFY(writeFile(transferFolder() + QLatin1Char('/') + localName, "<user's/>"));

    osvezi();
    QVERIFY(commands(QStringLiteral("^DELE 11111111")).isEmpty());
    QCOMPARE(m_rig->remoteSize(remoteName), qint64(8));
    if (!otherRemoteName.isEmpty())
        QCOMPARE(m_rig->remoteSize(otherRemoteName), qint64(9));
    if (!localName.isEmpty())
        QCOMPARE(readFile(transferFolder() + QLatin1Char('/') + localName), QByteArray("<user's/>"));
    // Nothing of client 11111111 was written; the run goes on with the next client.
    QCOMPARE(fileNames(transferFolder()).filter(QStringLiteral("11111111")),
             localName.isEmpty() ? QStringList() : QStringList(localName));
    QCOMPARE(readFile(transferFolder() + QStringLiteral("/33333333_c.xml")), QByteArray("<c/>"));
}

QTEST_MAIN(TestRefreshRunFaults)
#include "TestRefreshRunFaults.moc"

/*
 * Drives the FTP transfer window against a real test FTP server and, where a reply must be shaped
 * by hand, a scripted server whose answers to each command the test lays down. init gives every
 * test a new working folder, store book and server root holding the Sorvanta/Kavrin program
 * folder, then starts the server on that root; cleanup tears them down in reverse. Each test
 * builds its window through window(), connects with VzpostaviPovezavo, and then lists, downloads,
 * uploads or renames. The checks read the server's recorded commands, the files on both sides, the
 * Fajli dataset and the status label EllipsLabel19.
 */
#include "PrenosNaFTPForm.h"
#include "platform/FileSystem.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/FtpTestServer.h"
#include "support/Outcome.h"
#include "support/ScriptedFtpServer.h"
#include "support/StoreBook.h"
#include "support/WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

// Lets a list of scripted steps be a data column, as failedDownloadsLeaveTheLocalCopyWhole_data
// needs.
Q_DECLARE_METATYPE(ScriptedFtpServer::Step)

namespace {

// The client's tax number: the listing keeps only names carrying it, and every remote file name
// the tests use starts with it.
const QString taxNumber = QStringLiteral("12345678");

// Walks the window's Fajli dataset from first to eof, collecting the NAZIV1 field of each record,
// and leaves the dataset's cursor at eof.
QStringList scratchList(TPrenosNaFTP& window)
{
    QStringList names;
    for (window.Fajli.first(); !window.Fajli.eof(); window.Fajli.next())
        names.append(window.Fajli.fieldText(QStringLiteral("NAZIV1")));
    return names;
}

// Frees what closing released, as the next pass through the event loop does.
void passThroughEventLoop()
{
    // Delivers only the pending deferred deletions, so a window that closing scheduled for
    // deletion is freed and m_window turns null, while no other posted event runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Every slot is one test; init and cleanup run around each, so no test sees another's server,
// folders or window.
class TestTransferWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void connectEntersTheProgramFolder_data();
    void connectEntersTheProgramFolder();
    void failedLoginsCloseTheConnection();
    void missingMakerFolderLeavesTheConnectionOpen();
    void listingKeepsOnlyTheClientsFiles();
    void downloadReplacesTheLocalFile();
    void downloadRefusesNamesThatLeaveTheFolder_data();
    void downloadRefusesNamesThatLeaveTheFolder();
    void failedDownloadsLeaveTheLocalCopyWhole_data();
    void failedDownloadsLeaveTheLocalCopyWhole();
    void downloadWithoutASize();
    void aFullDiskFailsOnlyThatDownload();
    void aLocalFileInOtherLetterCaseIsNotReplaced();
    void uploadAndRename();
    void zapriCutsOffAStalledListing();

private:
    // Builds a window with the same profile for both of its profiles, shows it and keeps it in
    // m_window. A second call overwrites m_window, so the test must free the earlier window
    // itself.
    TPrenosNaFTP* window(const kavrin::ftp::ConnectionProfile& profile);
    // The program folder on the server's own disk, the one that connecting with "Kavrin" enters;
    // tests put remote files here directly.
    QString remoteFolder() const { return m_serverRoot->path() + QStringLiteral("/Sorvanta/Kavrin"); }

    std::unique_ptr<WorkingFolder> m_folder;
    std::unique_ptr<StoreBook> m_book;
    std::unique_ptr<QTemporaryDir> m_serverRoot;
    std::unique_ptr<FtpTestServer> m_server;
    // Turns null once the window is freed, which tests use to see that closing freed it, and which
    // lets cleanup skip a window already gone.
    QPointer<TPrenosNaFTP> m_window;
};

void TestTransferWindow::init()
{
    m_folder = std::make_unique<WorkingFolder>();
    m_book = std::make_unique<StoreBook>();
    m_book->start();
    m_serverRoot = std::make_unique<QTemporaryDir>();
    // The program folder has to exist before the server starts serving the root.
    QVERIFY(FtpTestServer::makeProgramFolder(m_serverRoot->path()));
    m_server = std::make_unique<FtpTestServer>(m_serverRoot->path());
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

void TestTransferWindow::cleanup()
{
    // Deleting a null pointer does nothing, so a window freed by its own close is skipped. It goes
    // first, before the server it may still be connected to.
    delete m_window.data();
    m_server.reset();
    m_serverRoot.reset();
    m_book.reset();
    m_folder.reset();
}

TPrenosNaFTP* TestTransferWindow::window(const kavrin::ftp::ConnectionProfile& profile)
{
    m_window = new TPrenosNaFTP(profile, profile);
    m_window->show();
    return m_window;
}

// folder is what VzpostaviPovezavo gets, connected its expected result, and cwds the CWD commands
// the server must see, in order. Empty and blank names stop after CWD Sorvanta yet count as
// connected; the padded name goes out unchanged, the second CWD is refused and the call reports
// failure.
void TestTransferWindow::connectEntersTheProgramFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("cwds");
    QTest::newRow("program folder") << "Kavrin" << true << QStringList { "CWD Sorvanta", "CWD Kavrin" };
    QTest::newRow("empty") << "" << true << QStringList { "CWD Sorvanta" };
    QTest::newRow("blanks") << "   " << true << QStringList { "CWD Sorvanta" };
    QTest::newRow("padded, sent unchanged") << " Kavrin " << false << QStringList { "CWD Sorvanta", "CWD  Kavrin " };
}

void TestTransferWindow::connectEntersTheProgramFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, connected);
    QFETCH(QStringList, cwds);
    TPrenosNaFTP* w = window(m_server->profile());
    QCOMPARE(w->VzpostaviPovezavo(folder), connected);
    QVERIFY(w->IdFTP1.isConnected()); // a refused folder leaves the connection open
    QStringList sent;
    for (const QString& command : m_server->commands()) {
        if (command.startsWith(QLatin1String("CWD")))
            sent.append(command);
    }
    QCOMPARE(sent, cwds);
    // Connecting also switches the connection to binary transfers.
    QVERIFY(m_server->commands().contains(QStringLiteral("TYPE I")));
    // Connecting sets the status text and nothing later in the call replaces it.
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("EllipsLabel19"))->text(),
             QStringLiteral("Vzpostavljam povezavo..."));

    w->close();
    QVERIFY(w->isReleased());
    passThroughEventLoop();
    QVERIFY(!m_window); // freed, and with it the connection, without a log-out
    // The server records commands on its own time, so wait until at least as many have arrived as
    // CWDs were expected before checking that none is a QUIT.
    QTRY_VERIFY(m_server->commands().size() >= cwds.size());
    QVERIFY(!m_server->commands().contains(QStringLiteral("QUIT")));
}

void TestTransferWindow::failedLoginsCloseTheConnection()
{
    kavrin::ftp::ConnectionProfile wrong = m_server->profile();
    wrong.password = QStringLiteral("napačno");
    TPrenosNaFTP* w = window(wrong);
    // A refused password fails the call and closes the connection; the status keeps the connecting
    // text.
    QVERIFY(!w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    QVERIFY(!w->IdFTP1.isConnected());
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("EllipsLabel19"))->text(),
             QStringLiteral("Vzpostavljam povezavo..."));

    // Connecting on an open connection fails and closes it.
    TPrenosNaFTP* second = window(m_server->profile());
    QVERIFY(second->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    QVERIFY(!second->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    QVERIFY(!second->IdFTP1.isConnected());
    // m_window now tracks only the second window, so cleanup would not free this one.
    delete w;
}

void TestTransferWindow::missingMakerFolderLeavesTheConnectionOpen()
{
    // Without the Sorvanta folder the first CWD fails after a successful login.
    QVERIFY(QDir(m_serverRoot->path() + QStringLiteral("/Sorvanta")).removeRecursively());
    TPrenosNaFTP* w = window(m_server->profile());
    QVERIFY(!w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    QVERIFY(w->IdFTP1.isConnected());
    w->PrekiniPovezavo();
    QVERIFY(!w->IdFTP1.isConnected());
    w->PrekiniPovezavo(); // on a closed connection: nothing
    QVERIFY(!w->IdFTP1.isConnected());
}

void TestTransferWindow::listingKeepsOnlyTheClientsFiles()
{
    // Two names start with the tax number in different case, one carries the Uvozeno- prefix, one
    // has the number after another word, and one belongs to another client.
    for (const char* name :
         { "12345678_b.xml", "12345678_A.xml", "Uvozeno-12345678_c.xml", "racun_12345678.xml", "87654321_d.xml" })
        QVERIFY(writeFile(remoteFolder() + QLatin1Char('/') + QLatin1String(name), "x"));
    TPrenosNaFTP* w = window(m_server->profile());
    w->ListaDatotekNaFtp(taxNumber); // not connected yet: nothing but the holder
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), taxNumber);
    QVERIFY(!m_server->commands().contains(QStringLiteral("LIST")));

    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    // Fajli is opened before the listing, as in every test that reads it.
    w->Fajli.setActive(true);
    w->ListaDatotekNaFtp(taxNumber);
    // In the raw listing's order, case ignored; the rest of a line from the tax number on.
    QCOMPARE(scratchList(*w),
             QStringList({ QStringLiteral("12345678_A.xml"), QStringLiteral("12345678_b.xml"),
                           QStringLiteral("12345678.xml") }));
    // The list box shows all five raw listing lines, while Fajli keeps only the three that match.
    QCOMPARE(w->findChild<QListWidget*>(QStringLiteral("FileListBox1"))->count(), 5);
}

void TestTransferWindow::downloadReplacesTheLocalFile()
{
    // Bytes cycle through every value from 0 to 255, so a text-mode conversion of line ends would
    // show in the comparison.
    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QVERIFY(writeFile(remoteFolder() + QStringLiteral("/12345678_x.xml"), bytes));
    const QString local = m_folder->file(QStringLiteral("Prenosi"));
    QVERIFY(QDir().mkpath(local));
    // An older local copy, which the download must replace.
    QVERIFY(writeFile(local + QStringLiteral("/12345678_x.xml"), "an older copy"));

    TPrenosNaFTP* w = window(m_server->profile());
    QVERIFY(!w->PotegniDatoteko(QStringLiteral("12345678_x.xml"), local, QString())); // not connected
    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    QVERIFY(w->PotegniDatoteko(QStringLiteral("12345678_x.xml"), local, QString()));
    QCOMPARE(readFile(local + QStringLiteral("/12345678_x.xml")), bytes);
    // Only the downloaded file is left: no hidden or temporary file beside it.
    QCOMPARE(QDir(local).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("12345678_x.xml") }));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("EllipsLabel19"))->text(),
             QStringLiteral("Podatki skopirani na računalo!"));
    const auto* bar = w->findChild<QProgressBar*>(QStringLiteral("AdvProgressBar1"));
    // The bar's maximum is the file's size, which the window asks for with SIZE, and the bar ends
    // full.
    QCOMPARE(bar->maximum(), bytes.size());
    QCOMPARE(bar->value(), bytes.size());
    QVERIFY(m_server->commands().contains(QStringLiteral("SIZE 12345678_x.xml")));
}

// Parent references, separators of either kind, the bare "..", and a control character. The local
// folder sits one level down inside Prenosi, so a name that escaped would land in Prenosi, which
// the last check looks at.
void TestTransferWindow::downloadRefusesNamesThatLeaveTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../12345678_x.xml";
    QTest::newRow("slash") << "sub/12345678_x.xml";
    QTest::newRow("backslash") << "..\\12345678_x.xml";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("control character") << "12345678\t.xml";
}

void TestTransferWindow::downloadRefusesNamesThatLeaveTheFolder()
{
    QFETCH(QString, name);
    const QString local = m_folder->file(QStringLiteral("Prenosi/inside"));
    QVERIFY(QDir().mkpath(local));
    QVERIFY(writeFile(remoteFolder() + QStringLiteral("/12345678_x.xml"), "x"));
    TPrenosNaFTP* w = window(m_server->profile());
    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    // The name is refused before any RETR goes out and before anything is written.
    QVERIFY(!w->PotegniDatoteko(name, local, QString()));
    for (const QString& command : m_server->commands())
        QVERIFY2(!command.startsWith(QLatin1String("RETR")), qPrintable(command));
    QVERIFY(QDir(local).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(QDir(m_folder->file(QStringLiteral("Prenosi"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Each row is the server's answer to RETR after SIZE has announced 10 bytes: a refusal; 9 bytes
// closed cleanly with 226, so fewer than announced; 9 bytes then an abort with 426; 4 bytes then
// the control connection dropped; and all 10 bytes but no final reply.
void TestTransferWindow::failedDownloadsLeaveTheLocalCopyWhole_data()
{
    QTest::addColumn<QList<ScriptedFtpServer::Step>>("retr");
    using S = ScriptedFtpServer;
    QTest::newRow("refused") << QList<S::Step> { S::reply("550 No such file.") };
    QTest::newRow("short") << QList<S::Step> { S::reply("150 Here it comes."), S::sendData("only part"), S::closeData(),
                                               S::reply("226 Done.") };
    QTest::newRow("cut off") << QList<S::Step> { S::reply("150 Here it comes."), S::sendData("only part"),
                                                 S::abortData(), S::reply("426 Connection closed; transfer aborted.") };
    QTest::newRow("control dropped") << QList<S::Step> { S::reply("150 Here it comes."), S::sendData("only"),
                                                         S::dropControl() };
    QTest::newRow("silent after data") << QList<S::Step> { S::reply("150 Here it comes."), S::sendData("0123456789"),
                                                           S::closeData() };
}

void TestTransferWindow::failedDownloadsLeaveTheLocalCopyWhole()
{
    QFETCH(QList<ScriptedFtpServer::Step>, retr);
    ScriptedFtpServer server;
    QVERIFY(server.listen());
    server.on("SIZE", { ScriptedFtpServer::reply("213 10") });
    server.on("RETR", retr);
    QVERIFY(writeFile(m_folder->file(QStringLiteral("12345678_x.xml")), "the earlier copy"));

    TPrenosNaFTP* w = window(server.profile(300));
    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    // The local folder is the working folder itself, where the earlier copy sits.
    QVERIFY(!w->PotegniDatoteko(QStringLiteral("12345678_x.xml"), m_folder->path(), QString()));
    QCOMPARE(readFile(m_folder->file(QStringLiteral("12345678_x.xml"))), QByteArray("the earlier copy"));
    // No partial ".part" file may be left behind either.
    QCOMPARE(QDir(m_folder->path()).entryList({ QStringLiteral("*.part") }, QDir::Files | QDir::Hidden), QStringList());
    // The status stays at the copying text and never reaches the done text.
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("EllipsLabel19"))->text(),
             QStringLiteral("Kopiram podatke v računalo."));
}

void TestTransferWindow::downloadWithoutASize()
{
    ScriptedFtpServer server;
    QVERIFY(server.listen());
    // With SIZE refused the window has no size to expect, yet the download still goes through
    // whole.
    server.on("SIZE", { ScriptedFtpServer::reply("550 SIZE not allowed.") });
    server.on("RETR",
              { ScriptedFtpServer::reply("150 Here it comes."), ScriptedFtpServer::sendData("whole file"),
                ScriptedFtpServer::closeData(), ScriptedFtpServer::reply("226 Done.") });
    TPrenosNaFTP* w = window(server.profile(2000));
    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    QVERIFY(w->PotegniDatoteko(QStringLiteral("12345678_x.xml"), m_folder->path(), QString()));
    QCOMPARE(readFile(m_folder->file(QStringLiteral("12345678_x.xml"))), QByteArray("whole file"));
}

void TestTransferWindow::aFullDiskFailsOnlyThatDownload()
{
    // The big file exceeds the 1 MiB limit set below, while the small one fits under it.
    const QByteArray big = randomBytes(3 * 1024 * 1024);
    const QByteArray small = randomBytes(256 * 1024);
    QVERIFY(writeFile(remoteFolder() + QStringLiteral("/12345678_big.bin"), big));
    QVERIFY(writeFile(remoteFolder() + QStringLiteral("/12345678_small.bin"), small));
    const QString local = m_folder->file(QStringLiteral("Prenosi"));
    QVERIFY(QDir().mkpath(local));
    TPrenosNaFTP* w = window(m_server->profile());
    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    // The flags start opposite to the expected results, so each check passes only if its download
    // call really returned that value.
    bool bigArrived = true;
    bool smallArrived = false;
    {
        // The limit holds only while this object is in scope, so both downloads run under it and
        // the checks after the block run without it.
        const FileSizeLimit full(1024 * 1024);
        if (!full.isActive())
            QSKIP("This system sets no limit on the size of a file.");
        bigArrived = w->PotegniDatoteko(QStringLiteral("12345678_big.bin"), local, QString());
        smallArrived = w->PotegniDatoteko(QStringLiteral("12345678_small.bin"), local, QString());
    }
    QVERIFY(!bigArrived);
    QVERIFY(smallArrived); // on the same connection
    // One USER command means the small download reused the connection and did not log in again.
    QCOMPARE(m_server->commands().filter(QRegularExpression(QStringLiteral("^USER "))).size(), 1);
    QVERIFY(w->IdFTP1.isConnected());
    QCOMPARE(readFile(local + QStringLiteral("/12345678_small.bin")), small);
    // The failed big download left no partial file behind.
    QCOMPARE(fileNames(local), QStringList({ QStringLiteral("12345678_small.bin") }));
}

void TestTransferWindow::aLocalFileInOtherLetterCaseIsNotReplaced()
{
    QVERIFY(writeFile(remoteFolder() + QStringLiteral("/12345678_x.xml"), "<new/>"));
    const QString local = m_folder->file(QStringLiteral("Prenosi"));
    QVERIFY(QDir().mkpath(local));
    QVERIFY(writeFile(local + QStringLiteral("/12345678_X.xml"), "<other/>"));
    TPrenosNaFTP* w = window(m_server->profile());
    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));

    // Where case is ignored (Windows) the file system would keep the old name over the new
    // bytes; elsewhere the two names are two files. Outside a refresh run nobody asked the folder.
    const bool caseIgnored = kavrin::platform::usualLetterCase() == kavrin::platform::LetterCase::Ignored;
    // The expected result follows the platform: refused where case is ignored, a new file where it
    // is not.
    QCOMPARE(w->PotegniDatoteko(QStringLiteral("12345678_x.xml"), local, QString()), !caseIgnored);
    QCOMPARE(readFile(local + QStringLiteral("/12345678_X.xml")), QByteArray("<other/>"));
    if (caseIgnored) {
        QCOMPARE(fileNames(local), QStringList({ QStringLiteral("12345678_X.xml") }));
    } else {
        QCOMPARE(fileNames(local), QStringList({ QStringLiteral("12345678_X.xml"), QStringLiteral("12345678_x.xml") }));
        QCOMPARE(readFile(local + QStringLiteral("/12345678_x.xml")), QByteArray("<new/>"));
    }
}

void TestTransferWindow::uploadAndRename()
{
    TPrenosNaFTP* w = window(m_server->profile());
    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    // Uploading a local file that does not exist throws, and the status keeps the connecting text.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             w->SkopirajDatoteko(m_folder->file(QStringLiteral("missing.xml")), QString()));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("EllipsLabel19"))->text(),
             QStringLiteral("Vzpostavljam povezavo..."));

    QVERIFY(writeFile(m_folder->file(QStringLiteral("12345678_u.xml")), "uploaded bytes"));
    QVERIFY(w->SkopirajDatoteko(m_folder->file(QStringLiteral("12345678_u.xml")), QString()));
    QCOMPARE(readFile(remoteFolder() + QStringLiteral("/12345678_u.xml")), QByteArray("uploaded bytes"));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("EllipsLabel19"))->text(),
             QStringLiteral("Podatki skopirani na strežnik!"));
    // The "work under way" label is hidden once the upload ends.
    QVERIFY(w->findChild<QLabel*>(QStringLiteral("EllipsLabel1"))->isHidden());

    // The rename adds the Uvozeno- prefix, and such names are left out of the listing, so Fajli
    // comes back empty.
    w->PreimenujDatoteko(QStringLiteral("12345678_u.xml"), QString());
    QVERIFY(QFile::exists(remoteFolder() + QStringLiteral("/Uvozeno-12345678_u.xml")));
    w->Fajli.setActive(true);
    w->ListaDatotekNaFtp(taxNumber);
    QCOMPARE(scratchList(*w), QStringList());
}

void TestTransferWindow::zapriCutsOffAStalledListing()
{
    ScriptedFtpServer server;
    QVERIFY(server.listen());
    // No steps for LIST: the server never answers it.
    server.on("LIST", {}); // silence
    TPrenosNaFTP* w = window(server.profile(20000));
    QVERIFY(w->VzpostaviPovezavo(QStringLiteral("Kavrin")));
    w->Fajli.setActive(true);
    // The timer fires inside the listing's wait, 100 ms after it starts, and clicks the Zapri
    // button.
    QTimer::singleShot(100, w, [w] {
        QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("AdvGlowButton1")), Qt::LeftButton);
    });
    // The click's close, not the listing's long limit ("Read timed out."), ends the wait.
    const Outcome outcome = attempt([&] { w->ListaDatotekNaFtp(taxNumber); });
    // The listing ends with the closed connection's text.
    QCOMPARE(outcome.text, QStringLiteral("Connection closed."));
    // Closed inside the listing, but not freed under it: the listing had to return first.
    QVERIFY(m_window);
    QVERIFY(w->isReleased());
    QVERIFY(!w->IdFTP1.isConnected());
    passThroughEventLoop();
    // The deferred deletion frees the window only after the listing has returned.
    QVERIFY(!m_window);
}

QTEST_MAIN(TestTransferWindow)
#include "TestTransferWindow.moc"

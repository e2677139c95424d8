// The built program as its users start it, on a display of the test's own: its windows
// are found by their captions and handled with the keyboard and the mouse. What it shows
// at start, what it leaves behind, and the exit code it ends with.
#include "support/DesktopSession.h"
#include "support/Files.h"
#include "support/InstalledProgram.h"
#include "support/StoreBook.h"
#include "support/UnprivilegedUser.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

const QString mainCaption = QStringLiteral("Velmira - Kavrin 1.0");
const QString errorCaption = QStringLiteral("Kavrin - Prenos podatkov v računovodstvo");
constexpr int waitMs = 30000;

// The centre of a button of the main window, in the window: its layout puts the page at
// (9, 43) and the buttons, 81 × 72 each, at the top 393 of the page.
QPoint buttonCentre(int left)
{
    return QPoint(9 + left + 40, 43 + 393 + 36);
}
const QPoint dodaj = buttonCentre(10);
const QPoint zapri = buttonCentre(360);

enum class Start { FirstStart, UnwritableStartFolder, BookIsAFolder, DamagedBook, LockedBook, NoSqlDriver };

} // namespace

Q_DECLARE_METATYPE(Start)

class TestProgramStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void startAndEnd_data();
    void startAndEnd();

private:
    // What the screen shows and how the program stands, for a failure's message.
    QString seen(QProcess& kavrin) const;

    std::unique_ptr<DesktopSession> m_desktop;
};

QString TestProgramStart::seen(QProcess& kavrin) const
{
    QString program = QStringLiteral("running");
    if (kavrin.state() == QProcess::NotRunning)
        program = kavrin.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("crashed")
            : QStringLiteral("ended with exit code %1").arg(kavrin.exitCode());
    return QStringLiteral("on the screen: [%1]; the program %2; its errors: %3")
        .arg(m_desktop->captions().join(QStringLiteral(" | ")), program,
             QString::fromLocal8Bit(kavrin.readAllStandardError()));
}

void TestProgramStart::initTestCase()
{
    m_desktop = std::make_unique<DesktopSession>();
}

void TestProgramStart::cleanupTestCase()
{
    m_desktop.reset();
}

void TestProgramStart::startAndEnd_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QString>("firstBox"); // the caption of a box before the main window
    QTest::addColumn<int>("exitCode");

    QTest::newRow("first start, ended with Zapri") << Start::FirstStart << QString() << 0;
    // A failure of BazaBook: the store's message, then the window with the client list closed.
    QTest::newRow("start folder the user cannot write") << Start::UnwritableStartFolder << errorCaption << 0;
    QTest::newRow("Book.db that is a folder") << Start::BookIsAFolder << errorCaption << 0;
    QTest::newRow("damaged Book.db") << Start::DamagedBook << errorCaption << 0;
    // Another program holds the book and lets it go while the box is up: the list stays closed.
    QTest::newRow("Book.db locked by another program") << Start::LockedBook << errorCaption << 0;
    // The database itself cannot be opened: the window is never built.
    QTest::newRow("no SQLite driver") << Start::NoSqlDriver << QStringLiteral("Application Error") << 1;
}

void TestProgramStart::startAndEnd()
{
    QFETCH(Start, start);
    QFETCH(QString, firstBox);
    QFETCH(int, exitCode);
    if (!m_desktop->unavailableReason().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no desktop to handle the windows: ") + m_desktop->unavailableReason()));

    InstalledProgram program(QStringLiteral(KAVRIN_PROGRAM));
    QVERIFY2(program.error().isEmpty(), qPrintable(program.error()));
    QTemporaryDir startFolder;
    QVERIFY(startFolder.isValid());
    const QString book = startFolder.filePath(QStringLiteral("Book.db"));
    QProcessEnvironment environment = m_desktop->environment(QProcessEnvironment::systemEnvironment());
    QStringList command { program.executable() };
    QByteArray damaged;
    std::optional<StoreLockHolder> otherProgram;
    switch (start) {
    case Start::FirstStart:
        break;
    case Start::UnwritableStartFolder:
        if (const QString reason = UnprivilegedUser::unavailableReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        if (!UnprivilegedUser::canRun(program.executable()))
            QSKIP(qPrintable(QStringLiteral("the user with fewer rights cannot reach ") + program.executable()));
        QVERIFY(QFile::setPermissions(startFolder.path(),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::ExeOther));
        command = UnprivilegedUser::command(command);
        break;
    case Start::BookIsAFolder:
        QVERIFY(QDir().mkdir(book));
        break;
    case Start::DamagedBook:
        damaged = QByteArray("garbage") + randomBytes(8192);
        QVERIFY(writeFile(book, damaged));
        break;
    case Start::LockedBook:
        otherProgram.emplace(book);
        QVERIFY2(otherProgram->isHolding(), qPrintable(otherProgram->errors()));
        break;
    case Start::NoSqlDriver:
        QVERIFY(program.leaveOutSqlDrivers(environment));
        break;
    }

    QProcess kavrin;
    kavrin.setWorkingDirectory(startFolder.path());
    kavrin.setProcessEnvironment(environment);
    kavrin.start(command.first(), command.mid(1));
    QVERIFY2(kavrin.waitForStarted(waitMs), qPrintable(kavrin.errorString()));
    const auto stop = qScopeGuard([&kavrin] {
        if (kavrin.state() != QProcess::NotRunning) {
            kavrin.kill();
            kavrin.waitForFinished(waitMs);
        }
    });

    if (!firstBox.isEmpty()) {
        const QString box = m_desktop->waitForWindow(firstBox, kavrin, waitMs);
        QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no box; ") + seen(kavrin)));
        QVERIFY2(!m_desktop->captions().contains(mainCaption), "the main window came before the box");
        otherProgram.reset();
        QVERIFY(m_desktop->pressKey(box, QStringLiteral("Return")));
    }
    if (exitCode == 0) {
        const QString window = m_desktop->waitForWindow(mainCaption, kavrin, waitMs);
        QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("no main window; ") + seen(kavrin)));
        if (!firstBox.isEmpty()) {
            // The client list stayed closed: adding to it is an error of the list, shown as any.
            QVERIFY(m_desktop->click(window, dodaj));
            const QString box = m_desktop->waitForWindow(errorCaption, kavrin, waitMs);
            QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("Dodaj showed nothing; ") + seen(kavrin)));
            QVERIFY(m_desktop->pressKey(box, QStringLiteral("Return")));
        }
        QVERIFY(m_desktop->click(window, zapri));
    }
    QVERIFY2(kavrin.waitForFinished(waitMs), qPrintable(QStringLiteral("the program did not end; ") + seen(kavrin)));
    QCOMPARE(kavrin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kavrin.exitCode(), exitCode);

    // Only a start whose book opened goes on to make the transfer folder.
    QCOMPARE(QFileInfo(program.transferFolder()).isDir(), start == Start::FirstStart);
    switch (start) {
    case Start::FirstStart:
    case Start::LockedBook:
        QVERIFY(QFileInfo(book).isFile());
        break;
    case Start::BookIsAFolder:
        QVERIFY(QFileInfo(book).isDir());
        break;
    case Start::DamagedBook:
        QCOMPARE(readFile(book), damaged);
        break;
    case Start::UnwritableStartFolder:
    case Start::NoSqlDriver:
        QVERIFY(!QFileInfo::exists(book));
        break;
    }
}

QTEST_GUILESS_MAIN(TestProgramStart)
#include "TestProgramStart.moc"

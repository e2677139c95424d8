// The real program started as users start it, on a display of the test's own: one copy
// per book. A second start in the start folder of a running copy brings that copy to the
// front and ends; a start in another folder opens another book beside it; a copy that was
// killed does not keep its book from being opened again.
#include "support/DesktopSession.h"
#include "support/Files.h"
#include "support/InstalledProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString mainCaption = QStringLiteral("Velmira - Kavrin 1.0");
constexpr int waitMs = 30000;

} // namespace

class TestOneCopyPerBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void oneCopyPerStartFolder();

private:
    QProcess& start(const QString& folder);
    // Waits for a main window that is not among those known; its id, or an empty text.
    QString waitForNewWindow(const QStringList& known, QProcess& program) const;
    // Waits until the window is in front of the others.
    bool comesToFront(const QString& window) const;
    // What the screen shows, for a failure's message.
    QString seen() const;

    std::unique_ptr<DesktopSession> m_desktop;
    std::unique_ptr<InstalledProgram> m_program;
    QTemporaryDir m_temporary;
    std::vector<std::unique_ptr<QProcess>> m_copies;
};

void TestOneCopyPerBook::initTestCase()
{
    m_desktop = std::make_unique<DesktopSession>();
    if (!m_desktop->unavailableReason().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no desktop to handle the windows: ") + m_desktop->unavailableReason()));
    m_program = std::make_unique<InstalledProgram>(QStringLiteral(KAVRIN_PROGRAM));
    QVERIFY2(m_program->error().isEmpty(), qPrintable(m_program->error()));
    QVERIFY(m_temporary.isValid());
}

void TestOneCopyPerBook::cleanup()
{
    for (const auto& copy : m_copies) {
        copy->kill();
        copy->waitForFinished(waitMs);
    }
    m_copies.clear();
}

QProcess& TestOneCopyPerBook::start(const QString& folder)
{
    auto copy = std::make_unique<QProcess>();
    QProcessEnvironment environment = m_desktop->environment(QProcessEnvironment::systemEnvironment());
    setTemporaryFolder(environment, m_temporary.path());
    copy->setProcessEnvironment(environment);
    copy->setWorkingDirectory(folder);
    copy->setProgram(m_program->executable());
    copy->start();
    m_copies.push_back(std::move(copy));
    return *m_copies.back();
}

QString TestOneCopyPerBook::waitForNewWindow(const QStringList& known, QProcess& program) const
{
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        for (const QString& window : m_desktop->windowsCaptioned(mainCaption)) {
            if (!known.contains(window))
                return window;
        }
        if (program.waitForFinished(100) || program.state() == QProcess::NotRunning)
            break;
    }
    return {};
}

bool TestOneCopyPerBook::comesToFront(const QString& window) const
{
    const QDeadlineTimer deadline(waitMs);
    while (m_desktop->frontWindow() != window && !deadline.hasExpired())
        QTest::qWait(100);
    return m_desktop->frontWindow() == window;
}

QString TestOneCopyPerBook::seen() const
{
    return QStringLiteral("on the screen: [%1], in front: %2")
        .arg(m_desktop->captions().join(QStringLiteral(" | ")), m_desktop->frontWindow());
}

void TestOneCopyPerBook::oneCopyPerStartFolder()
{
    QTemporaryDir books;
    QVERIFY(books.isValid());
    const QDir root(books.path());
    QVERIFY(root.mkpath(QStringLiteral("Knjiga Novak")) && root.mkpath(QStringLiteral("Knjiga Kos")));
    const QString novak = root.filePath(QStringLiteral("Knjiga Novak"));
    const QString kos = root.filePath(QStringLiteral("Knjiga Kos"));
    // The same folder as the file system takes it, spelt otherwise: in other letter case
    // where case does not count, elsewhere through a symbolic link.
#ifdef Q_OS_WIN
    const QString novakAgain = novak.toUpper();
#else
    const QString novakAgain = root.filePath(QStringLiteral("Povezava na Novak"));
    QVERIFY(QFile::link(novak, novakAgain));
#endif

    QProcess& first = start(novak);
    const QString firstWindow = waitForNewWindow({}, first);
    QVERIFY2(!firstWindow.isEmpty(), qPrintable(QStringLiteral("the first copy showed no window; ") + seen()));
    QProcess& other = start(kos);
    const QString otherWindow = waitForNewWindow({ firstWindow }, other);
    QVERIFY2(!otherWindow.isEmpty(), qPrintable(QStringLiteral("another book did not open; ") + seen()));
    QVERIFY(m_desktop->bringToFront(otherWindow));
    QVERIFY2(comesToFront(otherWindow), qPrintable(QStringLiteral("the other book stays behind; ") + seen()));

    QProcess& second = start(novakAgain);
    QVERIFY2(second.waitForFinished(waitMs), qPrintable(QStringLiteral("the second start ran on; ") + seen()));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(comesToFront(firstWindow),
             qPrintable(QStringLiteral("the running copy of the book did not come to the front; ") + seen()));
    QStringList windows = m_desktop->windowsCaptioned(mainCaption);
    std::sort(windows.begin(), windows.end());
    QStringList expected { firstWindow, otherWindow };
    std::sort(expected.begin(), expected.end());
    QCOMPARE(windows, expected);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(other.state(), QProcess::Running);

    first.kill();
    QVERIFY(first.waitForFinished(waitMs));
    QTRY_VERIFY_WITH_TIMEOUT(!m_desktop->windowsCaptioned(mainCaption).contains(firstWindow), waitMs);
    // The window system may give the new window the id the killed one had.
    QProcess& again = start(novak);
    QVERIFY2(!waitForNewWindow({ otherWindow }, again).isEmpty(),
             qPrintable(QStringLiteral("the book of a killed copy did not open again; ") + seen()));
}

QTEST_GUILESS_MAIN(TestOneCopyPerBook)
#include "TestOneCopyPerBook.moc"

// The real program as a Windows user has it: installed in a folder whose path holds spaces
// and Slovenian letters, started from another folder, as a shortcut's start folder. The
// client book belongs in the start folder, the transfer folder beside the program.
#include "support/Files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestProgramFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bookInTheStartFolderTransfersBesideTheProgram();
};

void TestProgramFolders::bookInTheStartFolderTransfersBesideTheProgram()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QDir user(home.filePath(QStringLiteral("Žiga Čebašek")));
    const QDir installed(user.filePath(QStringLiteral("Programi/Kavrin")));
    const QDir started(user.filePath(QStringLiteral("Dokumenti/Računovodstvo 2026")));
    QVERIFY(installed.mkpath(QStringLiteral(".")));
    QVERIFY(started.mkpath(QStringLiteral(".")));
    const QString program = installed.filePath(QFileInfo(QStringLiteral(KAVRIN_PROGRAM)).fileName());
    QVERIFY(QFile::copy(QStringLiteral(KAVRIN_PROGRAM), program));

    QProcess kavrin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    setTemporaryFolder(environment, home.path());
    kavrin.setProcessEnvironment(environment);
    kavrin.setProgram(program);
    kavrin.setWorkingDirectory(started.path());
    kavrin.start();
    QVERIFY2(kavrin.waitForStarted(10000), qPrintable(kavrin.errorString()));
    // The start is done once the transfer folder exists; then the program is not needed.
    const QString book = started.filePath(QStringLiteral("Book.db"));
    const QString transfers = installed.filePath(QStringLiteral("Prenosi"));
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo(transfers).isDir() && !deadline.hasExpired() && kavrin.state() == QProcess::Running)
        kavrin.waitForFinished(50);
    const bool startedUp = QFileInfo(transfers).isDir();
    kavrin.kill();
    kavrin.waitForFinished(10000);
    QVERIFY2(startedUp,
             qPrintable(QStringLiteral("no transfer folder; the program ended with %1: %2")
                            .arg(kavrin.exitCode())
                            .arg(QString::fromLocal8Bit(kavrin.readAllStandardError()))));

    QVERIFY(QFile::exists(book));
    QVERIFY(!QFile::exists(installed.filePath(QStringLiteral("Book.db"))));
    QVERIFY(!QFile::exists(started.filePath(QStringLiteral("Prenosi"))));
    {
        QSqlDatabase opened = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        opened.setDatabaseName(book);
        QVERIFY(opened.open());
        QSqlQuery tables(opened);
        QVERIFY(tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'book'")));
        QVERIFY2(tables.next(), "the client book has no table book");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

QTEST_GUILESS_MAIN(TestProgramFolders)
#include "TestProgramFolders.moc"

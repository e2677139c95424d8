#include "files/LetterCaseProbe.h"
#include "files/ReplacingFile.h"
#include "platform/FileSystem.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using kavrin::files::ReplacingFile;
using kavrin::platform::LetterCase;

Q_DECLARE_METATYPE(LetterCase)

namespace {

// How the platform's folders mostly tell names apart, for the tests that are not about it.
const LetterCase usual = kavrin::platform::usualLetterCase();

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestReplacingFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replacesExistingFile();
    void createsMissingFile();
    void leavesOldFileWithoutCommit_data();
    void leavesOldFileWithoutCommit();
    void failedReplaceLeavesNoTemporaryFile();
    void openFailsInReadOnlyFolder();
    void openFailsInMissingFolder();
    void refusesCommitWhenNotOpen();
    void theFolderSaysWhetherCaseCounts();
    void targetInOtherLetterCase_data();
    void targetInOtherLetterCase();
};

void TestReplacingFile::replacesExistingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("12345678_x.xml");
    QVERIFY(writeFile(target, "old contents, longer than the new ones"));

    ReplacingFile file(target, usual);
    QVERIFY(file.open());
    const QFileInfo temp(file.temporaryPath());
    QCOMPARE(temp.absolutePath(), QFileInfo(target).absolutePath());
    QVERIFY(temp.fileName() != QFileInfo(target).fileName());
    QVERIFY2(kavrin::platform::isHiddenOrSystem(temp), qPrintable(temp.fileName()));
    QVERIFY(!kavrin::platform::isHiddenOrSystem(QFileInfo(target)));

    // A second writer of the same target gets a file of its own.
    ReplacingFile other(target, usual);
    QVERIFY(other.open());
    QVERIFY(other.temporaryPath() != file.temporaryPath());
    other.discard();

    QCOMPARE(file.device().write("new"), 3);
    QCOMPARE(readFile(target), QByteArray("old contents, longer than the new ones"));
    QVERIFY(file.commit());

    QCOMPARE(readFile(target), QByteArray("new"));
    QVERIFY(!QFile::exists(temp.absoluteFilePath()));
    QCOMPARE(entries(dir.path()), QStringList { "12345678_x.xml" });
    QVERIFY(!kavrin::platform::isHiddenOrSystem(QFileInfo(target)));
    QVERIFY(!file.commit());
}

void TestReplacingFile::createsMissingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("račun.xml");
    {
        ReplacingFile file(target, usual);
        QVERIFY(file.open());
        QCOMPARE(file.device().write(QByteArray(100000, 'x')), 100000);
        QVERIFY(file.commit());
    } // the destructor of a committed file must not remove the result
    QCOMPARE(readFile(target), QByteArray(100000, 'x'));
    QCOMPARE(entries(dir.path()), QStringList { "račun.xml" });
}

void TestReplacingFile::leavesOldFileWithoutCommit_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("discarded") << false;
    QTest::newRow("destroyed") << true;
}

void TestReplacingFile::leavesOldFileWithoutCommit()
{
    QFETCH(bool, destroy);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("a.xml");
    QVERIFY(writeFile(target, "old"));
    {
        ReplacingFile file(target, usual);
        QVERIFY(file.open());
        QCOMPARE(file.device().write("half a downlo"), 13);
        QVERIFY(QFile::exists(file.temporaryPath()));
        if (!destroy) {
            file.discard();
            QVERIFY(!file.commit());
            QCOMPARE(entries(dir.path()), QStringList { "a.xml" });
        }
    }
    QCOMPARE(readFile(target), QByteArray("old"));
    QCOMPARE(entries(dir.path()), QStringList { "a.xml" });
}

void TestReplacingFile::failedReplaceLeavesNoTemporaryFile()
{
    // A folder in the target's place cannot be replaced by a file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("busy");
    QVERIFY(QDir(dir.path()).mkpath("busy/inside"));

    ReplacingFile file(target, usual);
    QVERIFY(file.open());
    QCOMPARE(file.device().write("x"), 1);
    QVERIFY(!file.commit());
    QVERIFY(!file.errorString().isEmpty());
    QCOMPARE(entries(dir.path()), QStringList { "busy" });
    QVERIFY(QFileInfo(target).isDir());
}

void TestReplacingFile::openFailsInReadOnlyFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("locked");
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QString target = folder + "/a.xml";
    QVERIFY(writeFile(target, "old"));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    QFile probe(folder + "/probe");
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QSKIP("Folder permissions do not stop this user from writing (root; or Windows, where a folder's "
              "read-only attribute does not stop writing)");
    }

    ReplacingFile file(target, usual);
    QVERIFY(!file.open());
    QVERIFY(!file.errorString().isEmpty());
    QVERIFY(file.temporaryPath().isEmpty());
    QVERIFY(!file.commit());
    QCOMPARE(readFile(target), QByteArray("old"));
    QCOMPARE(entries(folder), QStringList { "a.xml" });
}

void TestReplacingFile::openFailsInMissingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ReplacingFile file(dir.filePath("gone/a.xml"), usual);
    QVERIFY(!file.open());
    QVERIFY(!file.errorString().isEmpty());
    QVERIFY(file.temporaryPath().isEmpty());
    QVERIFY(!file.commit());
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestReplacingFile::refusesCommitWhenNotOpen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("a.xml");
    ReplacingFile file(target, usual);
    QVERIFY(!file.commit());
    QVERIFY(!QFile::exists(target));
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestReplacingFile::theFolderSaysWhetherCaseCounts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Our test folders are those of the platform's usual kind: ext4 here, and under Wine or
    // on Windows folders that ignore case. The probe leaves nothing behind.
    QCOMPARE(kavrin::files::probeLetterCase(dir.path()), usual);
    QCOMPARE(entries(dir.path()), QStringList());
    // A folder that takes no probe gets the careful answer.
    QCOMPARE(kavrin::files::probeLetterCase(dir.filePath("missing")), LetterCase::Ignored);
}

void TestReplacingFile::targetInOtherLetterCase_data()
{
    QTest::addColumn<LetterCase>("letterCase");
    QTest::newRow("folder ignores case") << LetterCase::Ignored;
    QTest::newRow("as the platform's folders do") << usual;
}

void TestReplacingFile::targetInOtherLetterCase()
{
    QFETCH(LetterCase, letterCase);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("12345678_X.xml"), "a user's"));

    // Where the folder ignores case, the user's file is that name: never replaced.
    const bool replaces = letterCase == LetterCase::Distinct && usual == LetterCase::Distinct;
    ReplacingFile file(dir.filePath("12345678_x.xml"), letterCase);
    QCOMPARE(file.open(), replaces);
    if (replaces) {
        QCOMPARE(file.device().write("new"), 3);
        QVERIFY(file.commit());
        QCOMPARE(readFile(dir.filePath("12345678_x.xml")), QByteArray("new"));
    } else {
        QVERIFY2(file.errorString().contains("12345678_X.xml"), qPrintable(file.errorString()));
    }
    QCOMPARE(readFile(dir.filePath("12345678_X.xml")), QByteArray("a user's"));
}

QTEST_GUILESS_MAIN(TestReplacingFile)
#include "TestReplacingFile.moc"

/*
 * ReplacingFile writes to a hidden temporary file in the target's folder, and commit puts that
 * file in the target's place. The calls go in order: open, write through device(), then commit or
 * discard. These tests check that the target keeps its old bytes until commit. They check that
 * discard, destruction or a failed commit leave no temporary file, and that open fails and creates
 * nothing when the folder is unwritable or missing. They check that open also fails when the
 * folder ignores case and holds the name in other letter case. removeLeftovers is checked to
 * delete only files named by the class's own pattern.
 */
#include "files/LetterCaseProbe.h"
#include "files/ReplacingFile.h"
#include "files/TemporaryName.h"
#include "platform/FileSystem.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using kavrin::files::ReplacingFile;
using kavrin::platform::LetterCase;

// Registers LetterCase so targetInOtherLetterCase_data can use it as a column type.
Q_DECLARE_METATYPE(LetterCase)

namespace {

// How the platform's folders mostly tell names apart, for the tests that are not about it.
const LetterCase usual = kavrin::platform::usualLetterCase();

// Lists hidden and system entries too, so that the hidden temporary files show up. Sorting by name
// keeps the comparisons with expected lists stable.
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
    void leftoversAreOnlyOurOwnFiles_data();
    void leftoversAreOnlyOurOwnFiles();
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
    // The temporary file sits in the target's own folder under another name.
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
    // Writing goes only to the temporary file, so the target still holds its old bytes until
    // commit.
    QCOMPARE(readFile(target), QByteArray("old contents, longer than the new ones"));
    QVERIFY(file.commit());

    QCOMPARE(readFile(target), QByteArray("new"));
    QVERIFY(!QFile::exists(temp.absoluteFilePath()));
    QCOMPARE(entries(dir.path()), QStringList { "12345678_x.xml" });
    QVERIFY(!kavrin::platform::isHiddenOrSystem(QFileInfo(target)));
    // A second commit fails: after a successful commit there is nothing left to commit.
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
        // A 100000-byte write into a target that did not exist before, to check creation of a new
        // file.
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

// Runs with explicit discard and with only the destructor. In both cases the partial file goes and
// the old target stays.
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
            // After discard, commit fails and the target is left as it was.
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
    // Commit fails because the target is a non-empty folder. The error string is set, the
    // temporary file is removed, and the folder stays.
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
    // Leaves the owner read and execute on the folder but no write, so no new file can be made in
    // it.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Gives write back when the test ends, even on failure or skip, so that QTemporaryDir can
    // delete the folder.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });

    // Checks whether the permission really stops writing; if a file can still be made, the rest
    // cannot be tested.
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
    // A failed open creates no temporary file, so its path stays empty and commit has nothing to
    // move.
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
    // The missing folder is not created, and nothing else appears either.
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestReplacingFile::refusesCommitWhenNotOpen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("a.xml");
    ReplacingFile file(target, usual);
    // Commit without open fails and creates neither the target nor a temporary file.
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
    QTest::addColumn<QString>("existing"); // a user's file already in the folder
    QTest::addColumn<QString>("target");
    QTest::addColumn<LetterCase>("letterCase");
    QTest::addColumn<bool>("replaces");
    // Where the folder ignores case, a name spelt in other letter case is the user's file:
    // never replaced, its name would stay over other bytes. Windows finds it so whatever it
    // is told.
    const bool caseCounts = usual == LetterCase::Distinct;
    QTest::newRow("other case, folder ignores case") << "12345678_X.xml"
                                                     << "12345678_x.xml" << LetterCase::Ignored << false;
    QTest::newRow("other case of a Slovenian letter, folder ignores case")
        << "12345678_Čas.xml"
        << "12345678_čas.xml" << LetterCase::Ignored << false;
    QTest::newRow("other case, folder tells case apart") << "12345678_X.xml"
                                                         << "12345678_x.xml" << LetterCase::Distinct << caseCounts;
    QTest::newRow("same spelling, folder ignores case") << "12345678_x.xml"
                                                        << "12345678_x.xml" << LetterCase::Ignored << true;
    QTest::newRow("another name, folder ignores case") << "12345678_y.xml"
                                                       << "12345678_x.xml" << LetterCase::Ignored << true;
}

void TestReplacingFile::targetInOtherLetterCase()
{
    QFETCH(QString, existing);
    QFETCH(QString, target);
    QFETCH(LetterCase, letterCase);
    QFETCH(bool, replaces);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(existing), "a user's"));

    ReplacingFile file(dir.filePath(target), letterCase);
    // open alone decides the outcome. It fails when the user's file would be taken for the target.
    QCOMPARE(file.open(), replaces);
    if (replaces) {
        QCOMPARE(file.device().write("new"), 3);
        QVERIFY(file.commit());
        QCOMPARE(readFile(dir.filePath(target)), QByteArray("new"));
    } else {
        // The error names the user's file as it is spelt in the folder.
        QVERIFY2(file.errorString().contains(existing), qPrintable(file.errorString()));
    }
    // When the names differ, the user's file must keep its bytes whether or not the target was
    // written.
    if (existing != target)
        QCOMPARE(readFile(dir.filePath(existing)), QByteArray("a user's"));
}

void TestReplacingFile::leftoversAreOnlyOurOwnFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("removed");
    // A name fresh from newTemporaryName must match the pattern that removeLeftovers deletes.
    QTest::newRow("ours") << kavrin::files::newTemporaryName() << false << true;
    QTest::newRow("ours, all digits zero") << ".~kavrin~0000000000000.part" << false << true;
    // A user may have named a file so; older versions' own names are among them.
    QTest::newRow("older versions' name") << ".11111111_a.xml.3w5e11264sgsf.part" << false << false;
    // Names close to the pattern are kept: a different prefix, a random part too short or too
    // long, capitals, anything after ".part", or no leading dot.
    QTest::newRow("a user's hidden note") << ".zapiski.2024.part" << false << false;
    QTest::newRow("too few letters") << ".~kavrin~3w5e.part" << false << false;
    QTest::newRow("too many letters") << ".~kavrin~3w5e11264sgsf00.part" << false << false;
    QTest::newRow("capitals") << ".~KAVRIN~3W5E11264SGSF0.PART" << false << false;
    QTest::newRow("capitals in the random part") << ".~kavrin~3W5E11264SGSF0.part" << false << false;
    QTest::newRow("an extension after it") << ".~kavrin~3w5e11264sgsf0.part.xml" << false << false;
    QTest::newRow("without the leading dot") << "~kavrin~3w5e11264sgsf0.part" << false << false;
    QTest::newRow("a client's file") << "11111111_a.xml" << false << false;
    // A folder is kept even when its name matches, because only files are removed.
    QTest::newRow("a folder named as ours") << ".~kavrin~1a2b3c4d5e6f7.part" << true << false;
}

void TestReplacingFile::leftoversAreOnlyOurOwnFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (folder) {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else {
        QVERIFY(writeFile(path, "part"));
        // As this class leaves its own: hidden (on Windows by the attribute).
        kavrin::platform::markHidden(path);
    }
    // Static, so the leftovers of any earlier run are cleared without a ReplacingFile object.
    ReplacingFile::removeLeftovers(dir.path());
    QCOMPARE(QFileInfo::exists(path), !removed);
    // Whatever is not removed stays as the folder's only entry.
    QCOMPARE(entries(dir.path()), removed ? QStringList() : QStringList { name });
}

QTEST_GUILESS_MAIN(TestReplacingFile)
#include "TestReplacingFile.moc"

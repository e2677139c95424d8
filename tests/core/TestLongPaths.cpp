// The file layer in a folder whose path is longer than the 260 characters that Windows'
// file functions take without the long form: a transfer folder deep in a user's folders.
#include "files/LetterCaseProbe.h"
#include "files/ReplacingFile.h"
#include "platform/FileSystem.h"
#include "support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using kavrin::files::ReplacingFile;

// Runs the file layer in a folder whose path is over 300 characters long.
class TestLongPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void downloadsReplaceFilesThere();

private:
    // Holds the deep folder tree, which QTemporaryDir removes when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_folder;
};

void TestLongPaths::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path();
    // Repeats the segment until the path passes 300 characters, well beyond the 260 of the short
    // form.
    while (m_folder.size() <= 300)
        m_folder += QStringLiteral("/Računovodstvo Čebašek, prenosi strank");
    m_folder += QStringLiteral("/Prenosi");
    // mkpath creates every missing level of the path in one call.
    QVERIFY(QDir().mkpath(m_folder));
}

void TestLongPaths::downloadsReplaceFilesThere()
{
    const QString name = QStringLiteral("12345678_2026-12.xml");
    const QString target = QDir(m_folder).filePath(name);
    QVERIFY(target.size() > 300);
    const kavrin::platform::LetterCase letterCase = kavrin::files::probeLetterCase(m_folder);
    // Two rounds: the first creates the target, and the second replaces it with longer contents.
    for (const QByteArray& contents : { QByteArray("<podatki prvic/>"), QByteArray("<podatki drugic, daljse/>") }) {
        ReplacingFile file(target, letterCase);
        QVERIFY2(file.open(), qPrintable(file.errorString()));
        // The file being written is hidden until commit.
        QVERIFY2(kavrin::platform::isHiddenOrSystem(QFileInfo(file.temporaryPath())), qPrintable(file.temporaryPath()));
        QCOMPARE(file.device().write(contents), contents.size());
        QVERIFY2(file.commit(), qPrintable(file.errorString()));
        QCOMPARE(readFile(target), contents);
        QVERIFY(!kavrin::platform::isHiddenOrSystem(QFileInfo(target)));
        // existingName must find the name as it is stored, by the probed letter case.
        QCOMPARE(kavrin::platform::existingName(target, letterCase), name);
        // After each commit only the target remains, with no temporary file left over.
        QCOMPARE(fileNames(m_folder), QStringList { name });
    }
}

QTEST_GUILESS_MAIN(TestLongPaths)
#include "TestLongPaths.moc"

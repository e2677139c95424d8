// What one refresh run has written: a local file it wrote from one remote name is never
// written again from another, and which paths are one file is the transfer folder's rule.
#include "files/RunDownloads.h"

#include <QTemporaryDir>
#include <QTest>

using kavrin::files::RunDownloads;
using kavrin::platform::LetterCase;

Q_DECLARE_METATYPE(LetterCase)

class TestRunDownloads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aLocalFileTakesOneRemoteNamePerRun_data();
    void aLocalFileTakesOneRemoteNamePerRun();
};

void TestRunDownloads::aLocalFileTakesOneRemoteNamePerRun_data()
{
    QTest::addColumn<LetterCase>("letterCase");
    QTest::addColumn<QString>("written"); // the local name written first
    QTest::addColumn<QByteArray>("writtenFrom"); // from this remote name
    QTest::addColumn<QString>("next");
    QTest::addColumn<QByteArray>("nextFrom");
    QTest::addColumn<bool>("mayWrite");
    for (const LetterCase letterCase : { LetterCase::Distinct, LetterCase::Ignored }) {
        const bool caseCounts = letterCase == LetterCase::Distinct;
        const QByteArray folder = caseCounts ? "folder tells case apart: " : "folder ignores case: ";
        QTest::newRow((folder + "the same file again").constData())
            << letterCase << "a.xml" << QByteArray("a.xml") << "a.xml" << QByteArray("a.xml") << true;
        // Two spellings of one name on the server (UTF-8, Windows-1250): one local file.
        QTest::newRow((folder + "one local name from another remote name").constData())
            << letterCase << "račun.xml" << QByteArray("ra\xc4\x8dun.xml") << "račun.xml" << QByteArray("ra\xe8un.xml")
            << false;
        QTest::newRow((folder + "names that differ in case, from two remote names").constData())
            << letterCase << "a.xml" << QByteArray("a.xml") << "A.xml" << QByteArray("A.xml") << caseCounts;
        QTest::newRow((folder + "a Slovenian letter in other case, from two remote names").constData())
            << letterCase << "čas.xml" << QStringLiteral("čas.xml").toUtf8() << "Čas.xml"
            << QStringLiteral("Čas.xml").toUtf8() << caseCounts;
        QTest::newRow((folder + "another file").constData())
            << letterCase << "a.xml" << QByteArray("a.xml") << "b.xml" << QByteArray("b.xml") << true;
    }
}

void TestRunDownloads::aLocalFileTakesOneRemoteNamePerRun()
{
    QFETCH(LetterCase, letterCase);
    QFETCH(QString, written);
    QFETCH(QByteArray, writtenFrom);
    QFETCH(QString, next);
    QFETCH(QByteArray, nextFrom);
    QFETCH(bool, mayWrite);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    RunDownloads run(letterCase);
    QCOMPARE(run.letterCase(), letterCase);
    QVERIFY(run.mayWrite(folder.filePath(written), writtenFrom));
    run.wrote(folder.filePath(written), writtenFrom);
    QCOMPARE(run.mayWrite(folder.filePath(next), nextFrom), mayWrite);
    // The same file in another folder is another file.
    QVERIFY(run.mayWrite(folder.filePath(QStringLiteral("drugje/") + next), nextFrom));
}

QTEST_GUILESS_MAIN(TestRunDownloads)
#include "TestRunDownloads.moc"

// A folder's key names the copy of the program that has the folder's book open, and the
// installation that runs from it: one key for every spelling under which the file system
// finds the same folder, another key for another folder.
#include "platform/FolderKey.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using kavrin::platform::folderKey;

// Builds a small tree of folders once in a temporary folder and checks that spellings of one
// folder share its key while other folders get other keys.
class TestFolderKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameFolder_data();
    void sameFolder();
    void otherFolder_data();
    void otherFolder();

private:
    QString folder(const QString& name) const { return m_root.filePath(name); }

    // The temporary folder and everything built in it are removed when the test object is
    // destroyed. m_root is set from it in initTestCase.
    QTemporaryDir m_dir;
    QDir m_root;
};

void TestFolderKey::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = QDir(m_dir.path());
    QVERIFY(m_root.mkpath(QStringLiteral("Računovodstvo Čebašek/Knjiga 2026")));
    QVERIFY(m_root.mkpath(QStringLiteral("Računovodstvo Čebašek/Knjiga 2025")));
#ifndef Q_OS_WIN
    // Outside Windows the tree also gets a folder whose name differs from the book's only in
    // letter case, and a symbolic link to the book.
    QVERIFY(m_root.mkpath(QStringLiteral("računovodstvo čebašek/knjiga 2026")));
    QVERIFY(QFile::link(folder(QStringLiteral("Računovodstvo Čebašek/Knjiga 2026")),
                        folder(QStringLiteral("Povezava na knjigo"))));
#endif
}

void TestFolderKey::sameFolder_data()
{
    QTest::addColumn<QString>("spelling");
    const QString book = folder(QStringLiteral("Računovodstvo Čebašek/Knjiga 2026"));
    QTest::newRow("with a trailing separator") << book + u'/';
    QTest::newRow("through ..") << folder(QStringLiteral("Računovodstvo Čebašek/Knjiga 2025/../Knjiga 2026"));
    // Resolved against the working folder, which sameFolder sets to the book's parent only for the
    // call.
    QTest::newRow("relative to the working folder") << QStringLiteral("Knjiga 2026");
#ifdef Q_OS_WIN
    QTest::newRow("with backslashes") << QDir::toNativeSeparators(book);
    QTest::newRow("in other letter case") << book.toUpper();
    // When the buffer is too small, GetShortPathNameW returns the size it needs, so the length is
    // capped at 1023 to stay inside the array.
    wchar_t shortName[1024];
    const DWORD length
        = GetShortPathNameW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(book).utf16()), shortName, 1024);
    QTest::newRow("by its short name") << QString::fromWCharArray(shortName, int(std::min<DWORD>(length, 1023)));
#else
    QTest::newRow("through a symbolic link") << folder(QStringLiteral("Povezava na knjigo"));
#endif
}

void TestFolderKey::sameFolder()
{
    QFETCH(QString, spelling);
    const QString book = folder(QStringLiteral("Računovodstvo Čebašek/Knjiga 2026"));
    const QString key = folderKey(book);
    // The key must be at least eight lower-case hex digits, and it is printed when it is not.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8,}$")).match(key).hasMatch(), qPrintable(key));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder(QStringLiteral("Računovodstvo Čebašek"))));
    const QString spelt = folderKey(spelling);
    // The working folder is put back before QCOMPARE, which returns from the test on a mismatch
    // and would otherwise leave the folder changed for the rows after it.
    QDir::setCurrent(previous);
    QCOMPARE(spelt, key);
}

void TestFolderKey::otherFolder_data()
{
    QTest::addColumn<QString>("other");
    QTest::newRow("another folder beside it") << folder(QStringLiteral("Računovodstvo Čebašek/Knjiga 2025"));
    QTest::newRow("the folder it is in") << folder(QStringLiteral("Računovodstvo Čebašek"));
    // A folder that does not exist still gets a key, and that key differs from the book's.
    QTest::newRow("a folder that is not there") << folder(QStringLiteral("Računovodstvo Čebašek/Knjiga 2027"));
#ifndef Q_OS_WIN
    QTest::newRow("in other letter case, where case counts")
        << folder(QStringLiteral("računovodstvo čebašek/knjiga 2026"));
#endif
}

void TestFolderKey::otherFolder()
{
    QFETCH(QString, other);
    QVERIFY(folderKey(other) != folderKey(folder(QStringLiteral("Računovodstvo Čebašek/Knjiga 2026"))));
}

QTEST_GUILESS_MAIN(TestFolderKey)
#include "TestFolderKey.moc"

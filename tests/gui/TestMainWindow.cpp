/*
 * Runs the main window TKavrinOsnova inside the test process and checks what the user sees and
 * what ends up in Book.db: the grid, the client list Stranke, the file list of the transfer folder
 * Prenosi, and message boxes. init clears Prenosi beside the executable and makes a fresh
 * WorkingFolder, and cleanup destroys the window before that folder. Tests that need stored
 * clients start once so the book exists, destroy the window, write rows with the support helpers,
 * and then restart. A start moves the current directory into Prenosi, so restart moves it back
 * first.
 */
#include "ClientGrid.h"
#include "FileListBox.h"
#include "KavrinOsnovaForm.h"
#include "platform/FileSystem.h"
#include "support/BookRows.h"
#include "support/Files.h"
#include "support/StoreBook.h"
#include "support/WorkingFolder.h"
#include "support/gui/MessageBoxWatcher.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>

namespace {

// The transfer folder lives here, in the test executable's own folder, not in the working folder.
QString besideExecutable(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// The first key opens the cell's editor, the others go to the editor.
void typeIntoCell(QWidget* view, const QString& text)
{
    QTest::keyClicks(view, text.left(1));
    QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
}

// Item texts in list order, so a comparison checks the order as well as the names.
QStringList entries(const FileListBox* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartCreatesTheBookAndTheTransferFolder();
    void restartKeepsRowsInSlovenianOrder();
    void shraniInsertsThenUpdatesByTaxNumber();
    void zbrisiDeletesEveryStoredRowButOneListRow();
    void unsavedRowsNeverReachTheTable();
    void fileListFollowsTheCurrentClient_data();
    void fileListFollowsTheCurrentClient();
    void sameTaxNumberDoesNotReadTheFolderAgain();
    void plainFileInTheTransferFolderPlace();
    void lockedBookShowsTheStoreMessageAndStartsOn();
    void aBookThatCannotBeOpenedIsAFailureOfBazaBook();
    void editingAClosedListIsAnErrorOfTheList();
    void zapriEndsTheProgramWithExitCodeZero();
    void maximisedTheStripsRunAlongTheEdges();

private:
    TKavrinOsnova* start();
    void restart();
    // Looked up by object name on each call, so it follows the current window after a restart.
    QAbstractItemModel* grid() const { return m_window->findChild<ClientGrid*>(QStringLiteral("DBAdvGrid1"))->model(); }
    FileListBox* fileList() const { return m_window->findChild<FileListBox*>(QStringLiteral("FileListBox1")); }
    void click(const char* button);
    // Bool values go to the check-state role, which is the role the active column is read through;
    // everything else is set as an edit.
    void setCell(int row, int column, const QVariant& value);
    QStringList gridColumn(int column) const;

    std::unique_ptr<WorkingFolder> m_folder;
    // Declared after m_folder, so it is destroyed first even without cleanup.
    std::unique_ptr<TKavrinOsnova> m_window;
};

void TestMainWindow::init()
{
    // An earlier test may leave Prenosi as a folder or as a plain file, so both are removed.
    QDir(besideExecutable(QStringLiteral("Prenosi"))).removeRecursively();
    QFile::remove(besideExecutable(QStringLiteral("Prenosi")));
    m_folder = std::make_unique<WorkingFolder>();
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    m_folder.reset();
}

TKavrinOsnova* TestMainWindow::start()
{
    m_window = std::make_unique<TKavrinOsnova>();
    m_window->show();
    // Only a warning: the test goes on and its own checks report the failure.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("main window not exposed");
    return m_window.get();
}

void TestMainWindow::restart()
{
    // The old window goes before the new one is built. The current folder is reset because the
    // previous start moved it into Prenosi.
    m_window.reset();
    QDir::setCurrent(m_folder->path());
    start();
}

void TestMainWindow::click(const char* button)
{
    QTest::mouseClick(m_window->findChild<QToolButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

void TestMainWindow::setCell(int row, int column, const QVariant& value)
{
    QAbstractItemModel* model = grid();
    const QModelIndex index = model->index(row, column);
    // A failing QVERIFY here returns only from setCell; the calling test carries on past it.
    QVERIFY(model->setData(index, value, value.typeId() == QMetaType::Bool ? Qt::CheckStateRole : Qt::EditRole));
}

QStringList TestMainWindow::gridColumn(int column) const
{
    QStringList values;
    for (int row = 0; row < grid()->rowCount(); ++row)
        values.append(grid()->index(row, column).data().toString());
    return values;
}

void TestMainWindow::firstStartCreatesTheBookAndTheTransferFolder()
{
    const QString prenosi = besideExecutable(QStringLiteral("Prenosi"));
    // A folder whose name matches the ".err" mask, to show that folders are left out of the list.
    QVERIFY(QDir().mkpath(prenosi + QStringLiteral("/podmapa.err")));
    for (const char* name : { "b.err", "a.ERR", "c.xml", ".skrita.err" })
        QVERIFY(writeFile(prenosi + QLatin1Char('/') + QLatin1String(name), {}));
    // Hidden as each system hides a file: Windows by its attribute, not by the dot.
    kavrin::platform::markHidden(prenosi + QStringLiteral("/.skrita.err"));

    start();
    QVERIFY(QFile::exists(m_folder->file(QStringLiteral("Book.db"))));
    QVERIFY(storedBookRows(m_folder->path()).isEmpty());
    QCOMPARE(grid()->rowCount(), 0);
    // The start makes Prenosi the current directory, compared by canonical path.
    QCOMPARE(QDir::currentPath(), QDir(prenosi).canonicalPath());
    QCOMPARE(fileList()->directory(), QDir(prenosi).canonicalPath());
    // An empty book sets no mask: the ".err" files show, folders and hidden files do not.
    QCOMPARE(entries(fileList()), QStringList({ QStringLiteral("a.ERR"), QStringLiteral("b.err") }));
    // A file outside the mask is only hidden from the list, never removed.
    QVERIFY(QFile::exists(prenosi + QStringLiteral("/c.xml")));
}

void TestMainWindow::restartKeepsRowsInSlovenianOrder()
{
    start();
    m_window.reset();
    const QStringList names { QStringLiteral("Žan"),    QStringLiteral("Sova"), QStringLiteral("Dom"),
                              QStringLiteral("Čebela"), QStringLiteral("Zala"), QStringLiteral("Tine"),
                              QStringLiteral("Šola"),   QStringLiteral("Cvet") };
    QList<BookRow> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append({ 0, QString::number(100 + i), names[i], i % 2 == 0 });
    insertBookRows(m_folder->path(), rows);
    const QList<BookRow> stored = storedBookRows(m_folder->path());

    restart();
    // Slovenian collation: Č follows C, Š follows S and Ž follows Z, so the eight names load in
    // this order whatever order they were stored in.
    QCOMPARE(
        gridColumn(0),
        QStringList({ QStringLiteral("Cvet"), QStringLiteral("Čebela"), QStringLiteral("Dom"), QStringLiteral("Sova"),
                      QStringLiteral("Šola"), QStringLiteral("Tine"), QStringLiteral("Zala"), QStringLiteral("Žan") }));
    QCOMPARE(grid()->index(7, 1).data().toString(), QStringLiteral("100")); // Žan's tax number
    QCOMPARE(grid()->index(7, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Loading and showing the rows writes nothing back to the book.
    QCOMPARE(storedBookRows(m_folder->path()), stored);
}

void TestMainWindow::shraniInsertsThenUpdatesByTaxNumber()
{
    start();
    // Dodaj adds one list row that is active by default and stores nothing until Shrani.
    click("AdvGlowButton1"); // Dodaj
    QCOMPARE(grid()->rowCount(), 1);
    QCOMPARE(grid()->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(storedBookRows(m_folder->path()).isEmpty());

    // Typed into the cells; the last one is still being edited when Shrani is clicked.
    auto* view = m_window->findChild<ClientGrid*>(QStringLiteral("DBAdvGrid1"));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    view->setFocus();
    view->setCurrentIndex(grid()->index(0, 0));
    typeIntoCell(view, QStringLiteral("Mizarstvo Novak"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    view->setCurrentIndex(grid()->index(0, 1));
    // 14 digits are typed, and the stored tax number is the first 13 of them.
    typeIntoCell(view, QStringLiteral("12345678901234")); // one more than the field takes
    click("AdvGlowButton15"); // Shrani
    QList<BookRow> rows = storedBookRows(m_folder->path());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].naziv, QStringLiteral("Mizarstvo Novak"));
    QCOMPARE(rows[0].davcna, QStringLiteral("1234567890123"));
    QVERIFY(rows[0].aktiven);

    // The same tax number again: an update of the stored row, its Zapst kept.
    setCell(0, 0, QStringLiteral("Mizarstvo Novak doo"));
    setCell(0, 2, false);
    click("AdvGlowButton15");
    const QList<BookRow> updated = storedBookRows(m_folder->path());
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated[0].zapst, rows[0].zapst);
    QCOMPARE(updated[0].naziv, QStringLiteral("Mizarstvo Novak doo"));
    QVERIFY(!updated[0].aktiven);

    // A changed tax number is a client the table does not know: a new row.
    setCell(0, 1, QStringLiteral("999"));
    click("AdvGlowButton15");
    rows = storedBookRows(m_folder->path());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].davcna, QStringLiteral("1234567890123"));
    QCOMPARE(rows[1].davcna, QStringLiteral("999"));
    // The new row gets a larger Zapst than the one already stored.
    QVERIFY(rows[1].zapst > rows[0].zapst);
}

void TestMainWindow::zbrisiDeletesEveryStoredRowButOneListRow()
{
    start();
    m_window.reset();
    // Ana and Bor share tax number 111.
    insertBookRows(m_folder->path(),
                   { { 0, QStringLiteral("111"), QStringLiteral("Ana"), true },
                     { 0, QStringLiteral("111"), QStringLiteral("Bor"), true },
                     { 0, QStringLiteral("222"), QStringLiteral("Cene"), true } });
    restart();
    // The rows load alphabetically, so Ana is current. Both stored rows with 111 are deleted, but
    // only Ana's row leaves the list.
    click("AdvGlowButton3"); // Zbriši on Ana
    const QList<BookRow> rows = storedBookRows(m_folder->path());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].naziv, QStringLiteral("Cene"));
    QCOMPARE(gridColumn(0), QStringList({ QStringLiteral("Bor"), QStringLiteral("Cene") }));
}

void TestMainWindow::unsavedRowsNeverReachTheTable()
{
    start();
    m_window.reset();
    // A stored client whose tax number is empty.
    insertBookRows(m_folder->path(), { { 0, QString(), QStringLiteral("Brez davčne"), true } });
    restart();
    click("AdvGlowButton1");
    // Row 1 is the new, unsaved row, below the one loaded.
    setCell(1, 0, QStringLiteral("Neshranjen"));
    QCOMPARE(grid()->rowCount(), 2);
    // Zbriši on the unsaved row: its empty tax number matches no stored client.
    click("AdvGlowButton3");
    // The stored row, whose tax number is empty too, is not deleted.
    QCOMPARE(grid()->rowCount(), 1);
    click("AdvGlowButton1");
    setCell(1, 0, QStringLiteral("Tudi neshranjen"));
    // Restarting without Shrani drops the second unsaved row.
    restart();
    const QList<BookRow> rows = storedBookRows(m_folder->path());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].naziv, QStringLiteral("Brez davčne"));
    QCOMPARE(gridColumn(0), QStringList({ QStringLiteral("Brez davčne") }));
}

// The mask is the tax number exactly as stored, blanks included, followed by "*.*". When the
// number is empty or only blanks, it is followed by "*.err" instead. For example, "" gives
// "*.err", "   " gives "   *.err" and " 1234 " gives " 1234 *.*".
void TestMainWindow::fileListFollowsTheCurrentClient_data()
{
    QTest::addColumn<QString>("davcna");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("shown");
    const QStringList errFiles { QStringLiteral("c.err") };
    QTest::newRow("tax number") << "12345678"
                                << "12345678*.*"
                                << QStringList { QStringLiteral("12345678_a.xml"), QStringLiteral("123456789_b.xml") };
    // "1234*.*" also matches the file "1234", which has no extension.
    QTest::newRow("prefix of another, no extension")
        << "1234"
        << "1234*.*"
        << QStringList { QStringLiteral("1234"), QStringLiteral("12345678_a.xml"), QStringLiteral("123456789_b.xml") };
    QTest::newRow("empty") << ""
                           << "*.err" << QStringList { QStringLiteral("   x.err"), QStringLiteral("c.err") };
    QTest::newRow("blanks") << "   "
                            << "   *.err" << QStringList { QStringLiteral("   x.err") };
    // No file name starts with a blank before 1234, so nothing shows.
    QTest::newRow("surrounding blanks") << " 1234 "
                                        << " 1234 *.*" << QStringList {};
}

void TestMainWindow::fileListFollowsTheCurrentClient()
{
    QFETCH(QString, davcna);
    QFETCH(QString, mask);
    QFETCH(QStringList, shown);
    const QString prenosi = besideExecutable(QStringLiteral("Prenosi"));
    QVERIFY(QDir().mkpath(prenosi));
    for (const char* name : { "12345678_a.xml", "123456789_b.xml", "1234", "   x.err", "c.err", "9999_c.xml" })
        QVERIFY(writeFile(prenosi + QLatin1Char('/') + QLatin1String(name), {}));
    start();
    m_window.reset();
    insertBookRows(
        m_folder->path(),
        { { 0, davcna, QStringLiteral("A"), true }, { 0, QStringLiteral("9999"), QStringLiteral("B"), true } });
    // Client A sorts before B, so A is current at start and sets the mask.
    restart();
    QCOMPARE(fileList()->mask(), mask);
    QCOMPARE(entries(fileList()), shown);

    // The grid's row is the client list's row: a click on the other client moves both.
    auto* view = m_window->findChild<ClientGrid*>(QStringLiteral("DBAdvGrid1"));
    // Clicks the middle of B's first cell.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(grid()->index(1, 0)).center());
    QCOMPARE(m_window->Stranke.currentRow(), 1);
    QCOMPARE(entries(fileList()), QStringList({ QStringLiteral("9999_c.xml") }));
}

void TestMainWindow::sameTaxNumberDoesNotReadTheFolderAgain()
{
    const QString prenosi = besideExecutable(QStringLiteral("Prenosi"));
    start();
    m_window.reset();
    insertBookRows(m_folder->path(),
                   { { 0, QStringLiteral("555"), QStringLiteral("A"), true },
                     { 0, QStringLiteral("555"), QStringLiteral("B"), true },
                     { 0, QStringLiteral("777"), QStringLiteral("C"), true } });
    restart();
    // Prenosi is created empty by the start, so 555 matches nothing yet.
    QVERIFY(entries(fileList()).isEmpty());
    QVERIFY(writeFile(prenosi + QStringLiteral("/555_nova.xml"), {}));
    // B shares 555 with A, so the folder is not read again and the new file stays unseen.
    m_window->Stranke.next();
    QVERIFY(entries(fileList()).isEmpty());
    m_window->Stranke.next();
    // Going through C (777) and back to A changes the tax number, so the folder is read again.
    m_window->Stranke.first();
    QCOMPARE(entries(fileList()), QStringList({ QStringLiteral("555_nova.xml") }));
}

void TestMainWindow::plainFileInTheTransferFolderPlace()
{
    // A plain file named Prenosi takes the folder's place. The start shows no box, lists the
    // executable's folder instead, and still opens the client list.
    QVERIFY(writeFile(besideExecutable(QStringLiteral("Prenosi")), {}));
    MessageBoxWatcher boxes;
    start();
    QVERIFY(boxes.boxes().isEmpty());
    QCOMPARE(fileList()->directory(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    QVERIFY(m_window->Stranke.isActive());
}

void TestMainWindow::lockedBookShowsTheStoreMessageAndStartsOn()
{
    start();
    m_window.reset();
    // Holds a lock on the book for the whole of the start below.
    const StoreLockHolder holder(m_folder->file(QStringLiteral("Book.db")));
    QVERIFY2(holder.isHolding(), qPrintable(holder.errors()));

    MessageBoxWatcher boxes;
    QDir::setCurrent(m_folder->path());
    QElapsedTimer clock;
    clock.start();
    start();
    // The store retries for at least a second before it reports the lock.
    QVERIFY2(clock.elapsed() >= 1000, "the store retries before it gives up");
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Kavrin - Prenos podatkov v računovodstvo"));
    QVERIFY2(boxes.boxes()[0].text.contains(QStringLiteral("locked")), qPrintable(boxes.boxes()[0].text));
    QVERIFY(boxes.boxes()[0].text.endsWith(QLatin1Char('.')));
    QVERIFY(!m_window->Stranke.isActive());
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::aBookThatCannotBeOpenedIsAFailureOfBazaBook()
{
    // The store's message, then the window, with the later start-up steps left undone.
    QVERIFY(QDir().mkdir(m_folder->file(QStringLiteral("Book.db"))));
    MessageBoxWatcher boxes;
    start();
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Kavrin - Prenos podatkov v računovodstvo"));
    QCOMPARE(boxes.boxes()[0].text, QStringLiteral("unable to open database file."));
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->Stranke.isActive());
    // The failure stops the start before Prenosi is made.
    QVERIFY(!QFileInfo::exists(besideExecutable(QStringLiteral("Prenosi"))));
    // The file list stays in the working folder.
    QCOMPARE(fileList()->directory(), QDir(m_folder->path()).canonicalPath());
}

void TestMainWindow::editingAClosedListIsAnErrorOfTheList()
{
    start();
    m_window.reset();
    insertBookRows(m_folder->path(), { { 0, QStringLiteral("111"), QStringLiteral("Ana"), true } });
    const QList<BookRow> stored = storedBookRows(m_folder->path());
    {
        // Kept in an optional so the callback can release the lock while the box is still up.
        std::optional<StoreLockHolder> holder(std::in_place, m_folder->file(QStringLiteral("Book.db")));
        QVERIFY2(holder->isHolding(), qPrintable(holder->errors()));
        MessageBoxWatcher boxes;
        // As a user would: the other program lets the book go while the box is up, then OK.
        boxes.whileUp([&] { holder.reset(); });
        restart();
        QCOMPARE(boxes.boxes().size(), 1);
        // The callback ran, so the lock is already gone.
        QVERIFY(!holder);
    }
    QVERIFY(!m_window->Stranke.isActive());

    // The book is free again, but the list stays closed: nothing reaches the table.
    for (const char* button : { "AdvGlowButton1", "AdvGlowButton15", "AdvGlowButton3" }) {
        MessageBoxWatcher boxes;
        click(button);
        QCOMPARE(boxes.texts(), QStringList({ QStringLiteral("Cannot perform this operation on a closed dataset.") }));
        QCOMPARE(grid()->rowCount(), 0);
    }
    QCOMPARE(storedBookRows(m_folder->path()), stored);
}

void TestMainWindow::zapriEndsTheProgramWithExitCodeZero()
{
    start();
    // The click is queued, so it runs once exec has started the event loop.
    QTimer::singleShot(0, this, [this] { click("AdvGlowButton2"); });
    // If Zapri fails to end the loop, this ends it with 3 after five seconds, so the test fails
    // instead of hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); });
    QCOMPARE(QCoreApplication::exec(), 0);
    // The window object still exists but has been hidden.
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::maximisedTheStripsRunAlongTheEdges()
{
    start();
    QWidget* page = m_window->findChild<QWidget*>(QStringLiteral("AdvOfficePage3"));
    QVERIFY(page);
    QHash<QString, QRect> placed;
    // Positions of the page's own controls, recorded before maximising.
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        placed.insert(control->objectName(), control->geometry());
    const QRect heading = m_window->findChild<QWidget*>(QStringLiteral("Label1"))->geometry();

    m_window->showMaximized();
    // Waits until the window manager has grown the window past those sizes.
    QTRY_VERIFY(m_window->width() > 650 && m_window->height() > 516);
    const int width = m_window->width();
    const int height = m_window->height();
    // Three strips, each 8 pixels wide: AdvPanel6 across the top, AdvPanel1 down the left below
    // it, and Klient filling the rest. At 1920×1080, Klient would be (8, 8, 1912, 1072).
    QCOMPARE(m_window->findChild<QWidget*>(QStringLiteral("AdvPanel6"))->geometry(), QRect(0, 0, width, 8));
    QCOMPARE(m_window->findChild<QWidget*>(QStringLiteral("AdvPanel1"))->geometry(), QRect(0, 8, 8, height - 8));
    QCOMPARE(m_window->findChild<QWidget*>(QStringLiteral("Klient"))->geometry(), QRect(8, 8, width - 8, height - 8));
    // Everything else keeps its place and size at the top left.
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QCOMPARE(control->geometry(), placed.value(control->objectName()));
    QCOMPARE(m_window->findChild<QWidget*>(QStringLiteral("Label1"))->geometry(), heading);
}

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"

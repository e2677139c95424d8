#include "store/BookTable.h"
#include "store/Database.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "support/StoreBook.h"
#include "support/WorkingFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace kavrin::store;

namespace {

// The exact statement the book table is expected to be created with. It is compared as text with
// sqlite_master, so quoting, spacing and the sl collation must match character for character. It
// also sets up the case where the table already has this form.
const QString bookStatement = QStringLiteral(
    "CREATE TABLE \"book\" (\"Zapst\" INTEGER CONSTRAINT \"Prvi\" PRIMARY KEY AUTOINCREMENT, "
    "\"Davcna\" VARCHAR(13) COLLATE sl, \"Naziv\" VARCHAR(20) COLLATE sl, \"Aktiven\" BOOLEAN DEFAULT 1)");

// SQLite raises schema_version on every change to the schema, so an equal value before and after a
// call shows the call altered no table or index.
QVariant schemaVersion(const StoreBook& book)
{
    return book.scalar(QStringLiteral("PRAGMA schema_version"));
}

// Ordered by name so whole lists compare directly; sqlite_sequence appears here once an
// AUTOINCREMENT table exists.
QStringList tableNames(const StoreBook& book)
{
    QStringList names;
    for (const QVariantList& row :
         book.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
        names.append(row.at(0).toString());
    return names;
}

// Each entry is the index name, its unique flag from index_list and the column it covers, sorted
// by name because index_list gives no fixed order.
QList<QVariantList> bookIndexes(const StoreBook& book)
{
    QList<QVariantList> result;
    for (const QVariantList& index : book.rows(QStringLiteral("PRAGMA index_list(book)"))) {
        const QString name = index.at(1).toString();
        // scalar takes the first row of index_info, which is enough for the single-column indexes
        // these tests expect.
        const QVariant column = book.scalar(QStringLiteral("SELECT name FROM pragma_index_info(?)"), { name });
        result.append({ name, index.at(2).toInt(), column });
    }
    std::sort(result.begin(), result.end(),
              [](const QVariantList& a, const QVariantList& b) { return a.at(0).toString() < b.at(0).toString(); });
    return result;
}

// Every object of the file and every row of every table.
QList<QVariantList> dump(const StoreBook& book)
{
    // The sqlite_master rows carry the SQL text of every table, index and view, so a changed
    // structure shows even when no row data changed.
    QList<QVariantList> result = book.rows(QStringLiteral("SELECT * FROM sqlite_master ORDER BY name"));
    for (const QString& table : tableNames(book)) {
        // The table name goes in as a one-element row, so rows of neighbouring tables cannot be
        // taken for each other.
        result.append({ table });
        result.append(book.rows(QStringLiteral("SELECT * FROM \"%1\"").arg(table)));
    }
    return result;
}

} // namespace

// Each slot makes its own WorkingFolder, so no file passes from one test to the next.
class TestStoreTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartCreatesEmptyBook();
    void restartKeepsRowsUntouched();
    void alterationCarriesRowsByPosition_data();
    void alterationCarriesRowsByPosition();
    void failedAlterationLeavesTableWhole_data();
    void failedAlterationLeavesTableWhole();
    void bookFollowsWorkingDirectoryOfConnect();
    void aBookThatCannotBeOpenedFailsItsFirstUse();
    void heldTableFailsAfterRetries_data();
    void heldTableFailsAfterRetries();
};

// Drives Table directly rather than through start. In an empty folder exists is false and
// createTable makes the table. alterTable right after must leave schema_version as it was, since
// the table already has the defined form. The logical name Book.dat is expected on disk as
// Book.db.
void TestStoreTable::firstStartCreatesEmptyBook()
{
    WorkingFolder folder;
    StoreBook book;
    Table table(QStringLiteral("BAZA"), QStringLiteral("Book.dat"));
    kavrin::store::defineBookTable(table);
    QVERIFY(!table.exists());
    table.createTable();
    QVERIFY(table.exists());
    const QVariant created = schemaVersion(book);
    table.alterTable();
    QCOMPARE(schemaVersion(book), created);

    QVERIFY(QFile::exists(folder.file(QStringLiteral("Book.db"))));
    QCOMPARE(book.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'book'")).toString(),
             bookStatement);
    QList<QVariantList> columns;
    // table_info columns 1, 2, 4 and 5 are name, declared type, default value and primary-key
    // position.
    for (const QVariantList& column : book.rows(QStringLiteral("PRAGMA table_info(book)")))
        columns.append({ column.at(1), column.at(2), column.at(4), column.at(5) });
    const QList<QVariantList> expectedColumns { { "Zapst", "INTEGER", QVariant(), 1 },
                                                { "Davcna", "VARCHAR(13)", QVariant(), 0 },
                                                { "Naziv", "VARCHAR(20)", QVariant(), 0 },
                                                { "Aktiven", "BOOLEAN", "1", 0 } };
    QCOMPARE(columns.size(), expectedColumns.size());
    for (int i = 0; i < columns.size(); ++i) {
        // Compared as strings because a missing default is a null QVariant on both sides, and both
        // give an empty string.
        QCOMPARE(columns[i][0].toString(), expectedColumns[i][0].toString());
        QCOMPARE(columns[i][1].toString(), expectedColumns[i][1].toString());
        QCOMPARE(columns[i][2].toString(), expectedColumns[i][2].toString());
        QCOMPARE(columns[i][3].toInt(), expectedColumns[i][3].toInt());
    }
    const QList<QVariantList> expectedIndexes { { "Davcna", 0, "Davcna" }, { "Naziv", 0, "Naziv" } };
    QCOMPARE(bookIndexes(book), expectedIndexes);
    // sqlite_sequence is there because Zapst is AUTOINCREMENT; no other table may appear.
    QCOMPARE(tableNames(book), (QStringList { "book", "sqlite_sequence" }));

    // A Query on the BAZA alias reads the same file: an empty book gives zero records and starts
    // at eof.
    Query list(QStringLiteral("BAZA"));
    list.addLine(QStringLiteral("select * from book order by naziv"));
    list.setActive(true);
    QCOMPARE(list.recordCount(), 0);
    QVERIFY(list.eof());

    // The first row gets number 1 and the default flag.
    book.exec(QStringLiteral("INSERT INTO book (Davcna) VALUES ('SI1')"));
    // Rows compare in column order Zapst, Davcna, Naziv, Aktiven; Naziv was not given and stays
    // null.
    QCOMPARE(book.bookRows(), (QList<QVariantList> { { 1, "SI1", QVariant(), 1 } }));
}

// A second start on a book that already has the defined table must leave rows, gaps in numbering
// and schema_version as they were, and must leave no backup table.
void TestStoreTable::restartKeepsRowsUntouched()
{
    WorkingFolder folder;
    StoreBook book;
    book.start();
    for (const char* name : { "Ana", "Bor", "Cene", "Dana" })
        book.exec(QStringLiteral("INSERT INTO book (Davcna, Naziv, Aktiven) VALUES (?, ?, 0)"),
                  { QStringLiteral("SI-%1").arg(QLatin1String(name)), QLatin1String(name) });
    // Deleting 2 and 4 leaves gaps, and 4 was the last number handed out. sqlite_sequence
    // therefore holds 4 while max(Zapst) is 3.
    book.exec(QStringLiteral("DELETE FROM book WHERE Zapst IN (2, 4)"));
    const QList<QVariantList> before = book.bookRows();
    const QVariant version = schemaVersion(book);

    book.start();

    QCOMPARE(book.bookRows(), before);
    QCOMPARE(schemaVersion(book), version);
    QVERIFY(!tableNames(book).contains(QStringLiteral("book_backup")));
    // The number of a deleted last row is not given again.
    book.exec(QStringLiteral("INSERT INTO book (Naziv) VALUES ('Eva')"));
    // With sqlite_sequence at 4 the new row gets 5, not max plus one; a start that lost
    // sqlite_sequence would give 4 here.
    QCOMPARE(book.scalar(QStringLiteral("SELECT max(Zapst) FROM book")).toInt(), 5);
}

// Each row sets up a differently shaped book with raw SQL. start must rebuild it into the defined
// form, copying values by column position, not by name. Afterwards it must give out nextNumber and
// leave the old rows in book_backup.
void TestStoreTable::alterationCarriesRowsByPosition_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QList<QVariantList>>("expected");
    QTest::addColumn<int>("nextNumber");
    QTest::addColumn<QList<QVariantList>>("backup"); // no rows: no backup expected

    // The table is named Book, which SQLite matches as book. Values go by position into Zapst,
    // Davcna, Naziv, Aktiven, and the fifth column is dropped. Numbers that cannot be kept get the
    // next one up: 5 stays, the second 5 becomes 6, 'abc' 7 and NULL 8, so the next insert gets 9.
    // Naziv is cut to 20 characters. 'True' and 'yes' become 1, '0' becomes 0, NULL stays NULL,
    // and blanks are kept.
    QTest::newRow("other names and types, an extra column")
        << QStringList { "CREATE TABLE Book (nr INTEGER, tax TEXT, name TEXT, active TEXT, extra TEXT)",
                         "INSERT INTO Book VALUES (5, 'SI1', 'Ana', 'True', 'x')",
                         "INSERT INTO Book VALUES (5, 'SI2', 'Bor', '0', 'y')",
                         "INSERT INTO Book VALUES ('abc', 'SI3', 'A name much longer than twenty', 'yes', NULL)",
                         "INSERT INTO Book VALUES (NULL, '   ', 'Cene  ', NULL, NULL)" }
        << QList<QVariantList> { { 5, "SI1", "Ana", 1 },
                                 { 6, "SI2", "Bor", 0 },
                                 { 7, "SI3", "A name much longer t", 1 },
                                 { 8, "   ", "Cene  ", QVariant() } }
        << 9
        << QList<QVariantList> { { 5, "SI1", "Ana", "True", "x" },
                                 { 5, "SI2", "Bor", "0", "y" },
                                 { "abc", "SI3", "A name much longer than twenty", "yes", QVariant() },
                                 { QVariant(), "   ", "Cene  ", QVariant(), QVariant() } };
    // Columns the old table lacks get NULL and the Aktiven default 1. Number 10 was deleted but
    // sqlite_sequence still holds 10, so the next insert gets 11: the rebuild carries the counter,
    // not just max(Zapst).
    QTest::newRow("fewer columns, deleted numbers above the stored ones")
        << QStringList { "CREATE TABLE book (Zapst INTEGER PRIMARY KEY AUTOINCREMENT, Davcna TEXT)",
                         "INSERT INTO book VALUES (1, 'A')",
                         "INSERT INTO book VALUES (3, 'B')",
                         "INSERT INTO book VALUES (10, 'C')",
                         "DELETE FROM book WHERE Zapst = 10",
                         "CREATE INDEX Davcna ON book (Davcna)" }
        << QList<QVariantList> { { 1, "A", QVariant(), 1 }, { 3, "B", QVariant(), 1 } } << 11
        << QList<QVariantList> { { 1, "A" }, { 3, "B" } };
    // A field the older book did not have gets its default: its clients stay active.
    QTest::newRow("an older book without the active column")
        << QStringList { "CREATE TABLE book (Zapst INTEGER PRIMARY KEY AUTOINCREMENT, Davcna TEXT, Naziv TEXT)",
                         "INSERT INTO book VALUES (1, '12345678', 'Ana')",
                         "INSERT INTO book VALUES (2, '87654321', NULL)" }
        << QList<QVariantList> { { 1, "12345678", "Ana", 1 }, { 2, "87654321", QVariant(), 1 } } << 3
        << QList<QVariantList> { { 1, "12345678", "Ana" }, { 2, "87654321", QVariant() } };
    // A leftover book_backup is replaced by this run's copy. Its Naziv index must go, because
    // SQLite index names are unique across the file and would clash with the book's Naziv index.
    // Untyped columns a to d carry their values unchanged.
    QTest::newRow("an older backup is replaced")
        << QStringList { "CREATE TABLE book_backup (old TEXT)", "INSERT INTO book_backup VALUES ('stale')",
                         "CREATE INDEX Naziv ON book_backup (old)", "CREATE TABLE book (a, b, c, d)",
                         "INSERT INTO book VALUES (2, 'T', 'N', 1)" }
        << QList<QVariantList> { { 2, "T", "N", 1 } } << 3 << QList<QVariantList> { { 2, "T", "N", 1 } };
    // The table already matches bookStatement and only the Naziv index is missing. start adds it
    // without a rebuild, so no backup appears and row 4 keeps its number and its 0 flag, giving 5
    // next.
    QTest::newRow("only an index missing: rows stay, no backup")
        << QStringList { bookStatement, "CREATE INDEX \"Davcna\" ON \"book\" (\"Davcna\")",
                         "INSERT INTO book VALUES (4, 'T', 'N', 0)" }
        << QList<QVariantList> { { 4, "T", "N", 0 } } << 5 << QList<QVariantList> {};
}

void TestStoreTable::alterationCarriesRowsByPosition()
{
    QFETCH(QStringList, setup);
    QFETCH(QList<QVariantList>, expected);
    QFETCH(int, nextNumber);
    QFETCH(QList<QVariantList>, backup);

    // The reference SQL comes from a start in a separate fresh folder, so the check does not rest
    // on bookStatement.
    QString reference;
    {
        WorkingFolder fresh;
        StoreBook book;
        book.start();
        reference = book.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'book'")).toString();
    }
    WorkingFolder folder;
    StoreBook book;
    for (const QString& statement : setup)
        book.exec(statement);

    book.start();

    QCOMPARE(
        book.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'book'")).toString(),
        reference);
    const QList<QVariantList> expectedIndexes { { "Davcna", 0, "Davcna" }, { "Naziv", 0, "Naziv" } };
    QCOMPARE(bookIndexes(book), expectedIndexes);
    QCOMPARE(book.bookRows(), expected);
    // An empty backup means start must not have rebuilt at all. Otherwise book_backup holds the
    // old rows exactly as set up and has no index, leaving the old index names free for the
    // rebuilt book.
    if (backup.isEmpty()) {
        QVERIFY(!tableNames(book).contains(QStringLiteral("book_backup")));
    } else {
        QCOMPARE(book.rows(QStringLiteral("SELECT * FROM book_backup")), backup);
        QCOMPARE(book.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                                            "tbl_name = 'book_backup'"))
                     .toInt(),
                 0);
    }
    // The rebuilt table now has the structure: the next start touches nothing.
    const QVariant version = schemaVersion(book);
    book.start();
    QCOMPARE(schemaVersion(book), version);

    book.exec(QStringLiteral("INSERT INTO book (Naziv) VALUES ('new')"));
    // nextNumber shows the rebuild carried the AUTOINCREMENT counter: numbers already used,
    // including deleted ones, are not given again.
    QCOMPARE(book.scalar(QStringLiteral("SELECT Zapst FROM book WHERE Naziv = 'new'")).toInt(), nextNumber);
}

// Each obstacle makes a different step of the rebuild fail; message is the part of SQLite's error
// text the StoreError must contain.
void TestStoreTable::failedAlterationLeavesTableWhole_data()
{
    QTest::addColumn<QStringList>("obstacle");
    QTest::addColumn<QString>("message");

    // DROP TABLE cannot remove a view named book_backup, so the rebuild fails before any row is
    // moved.
    QTest::newRow("backup name taken by a view, first step")
        << QStringList { "CREATE VIEW book_backup AS SELECT 1" } << "use DROP VIEW to delete view book_backup";
    // SQLite index names are unique across the file, so recreating the Naziv index fails after the
    // table itself has been rebuilt.
    QTest::newRow("index name taken by another table, last step")
        << QStringList { "CREATE TABLE other (x)", "CREATE INDEX Naziv ON other (x)" } << "index Naziv already exists";
}

void TestStoreTable::failedAlterationLeavesTableWhole()
{
    QFETCH(QStringList, obstacle);
    QFETCH(QString, message);

    WorkingFolder folder;
    StoreBook book;
    // Three columns, its own index and a non-numeric nr make start rebuild this table rather than
    // only add indexes.
    book.exec(QStringLiteral("CREATE TABLE book (nr INTEGER, tax TEXT, name TEXT)"));
    book.exec(QStringLiteral("CREATE INDEX byTax ON book (tax)"));
    book.exec(QStringLiteral("INSERT INTO book VALUES (1, 'SI1', 'Ana'), ('x', 'SI2', 'Bor')"));
    for (const QString& statement : obstacle)
        book.exec(statement);
    // The dump covers structure and rows, so a change left by any step before the failure would
    // show in the comparison.
    const QList<QVariantList> before = dump(book);

    try {
        book.start();
        QFAIL("the alteration went through");
    } catch (const StoreError& error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }

    // Equal dumps show that no step, not even one that ran before the failing one, left a change
    // behind.
    QCOMPARE(dump(book), before);
    // Nothing is left half done: the connection is usable and a later start succeeds.
    for (const char* drop : { "DROP VIEW IF EXISTS book_backup", "DROP TABLE IF EXISTS other" })
        book.exec(QLatin1String(drop));
    // With the obstacles gone the same start succeeds, and both rows survive, including the one
    // whose nr was 'x'.
    book.start();
    QCOMPARE(book.bookRows().size(), 2);
}

// The book's file is fixed by the working directory when the database connects, not at each use; a
// start connects anew.
void TestStoreTable::bookFollowsWorkingDirectoryOfConnect()
{
    WorkingFolder first;
    // Read after WorkingFolder is made, so it is the directory the book binds to.
    const QString firstPath = QDir::currentPath();
    StoreBook book;
    book.start();
    book.exec(QStringLiteral("INSERT INTO book (Davcna) VALUES ('SI1')"));
    {
        // Moving the working directory does not move a connected database.
        WorkingFolder elsewhere;
        QCOMPARE(book.database().directory(), firstPath);
        QCOMPARE(book.database().filePath(), QDir(firstPath).filePath(QStringLiteral("Book.db")));
        Query lookup(QStringLiteral("BAZA"));
        lookup.addLine(QStringLiteral("select * from book where davcna = :dv1"));
        // Parameter 0 is :dv1, the only one in the text.
        lookup.setParamText(0, QStringLiteral("SI1"));
        lookup.setActive(true);
        QCOMPARE(lookup.recordCount(), 1);
        lookup.setActive(false);
        QVERIFY(!QFile::exists(elsewhere.file(QStringLiteral("Book.db"))));

        // A start there binds anew: a separate, empty book.
        book.start();
        QCOMPARE(book.database().directory(), QDir::currentPath());
        QVERIFY(QFile::exists(elsewhere.file(QStringLiteral("Book.db"))));
        QCOMPARE(book.bookRows().size(), 0);
        book.database().setConnected(false); // Windows deletes no folder with an open file in it
    }
    // After the inner scope ends, start binds to the current directory again, which the test
    // expects to be firstPath, where the one row still is.
    book.start();
    QCOMPARE(book.database().directory(), firstPath);
    QCOMPARE(book.bookRows().size(), 1);
}

void TestStoreTable::aBookThatCannotBeOpenedFailsItsFirstUse()
{
    // Connecting only binds the folder: the table's work is what meets the file.
    WorkingFolder folder;
    // A directory under the book's file name makes SQLite fail to open it, while connecting alone
    // still succeeds.
    QVERIFY(QDir().mkdir(folder.file(QStringLiteral("Book.db"))));
    Database database(QStringLiteral("BAZA"));
    database.setConnected(true);
    QVERIFY(database.isConnected());
    QCOMPARE(database.directory(), QDir::currentPath());

    Table table(QStringLiteral("BAZA"), QStringLiteral("Book.dat"));
    defineBookTable(table);
    try {
        table.exists();
        QFAIL("a folder in the book's place was taken for the book");
    } catch (const StoreError& error) {
        // The message is SQLite's own text for a file it cannot open, passed through unchanged.
        QCOMPARE(error.message(), QStringLiteral("unable to open database file"));
    }
    // The failed open leaves the directory where it was.
    QVERIFY(QFileInfo(folder.file(QStringLiteral("Book.db"))).isDir());

    // The next use tries the file again: once the folder has gone, the book is made.
    QVERIFY(QDir().rmdir(folder.file(QStringLiteral("Book.db"))));
    // The failure was not remembered: the same Table object opens the file on this call.
    QVERIFY(!table.exists());
    table.createTable();
    QVERIFY(table.exists());
}

// Covers each way the code reaches the file: alteration, creation, a select and an insert, each
// expected to fail with the same lock error.
void TestStoreTable::heldTableFailsAfterRetries_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("alter") << "alter";
    QTest::newRow("create") << "create";
    QTest::newRow("select") << "select";
    QTest::newRow("insert") << "insert";
}

void TestStoreTable::heldTableFailsAfterRetries()
{
    QFETCH(QString, operation);
    WorkingFolder folder;
    StoreBook book;
    book.start();

    {
        // The holder keeps the book's file locked for this block; if it holds nothing, every check
        // below would pass or fail for the wrong reason.
        StoreLockHolder holder(book.database().filePath());
        QVERIFY2(holder.isHolding(), qPrintable(holder.errors()));
        // For create the Table is named Other, not Book, so createTable does not meet the table
        // start has already made.
        Table table(QStringLiteral("BAZA"), operation == u"create" ? QStringLiteral("Other") : QStringLiteral("Book"));
        kavrin::store::defineBookTable(table);
        Query query(QStringLiteral("BAZA"));
        QElapsedTimer timer;
        timer.start();
        try {
            if (operation == u"alter") {
                table.alterTable();
            } else if (operation == u"create") {
                table.createTable();
            } else if (operation == u"select") {
                query.addLine(QStringLiteral("select * from book order by naziv"));
                query.setActive(true);
            } else {
                query.addLine(QStringLiteral("insert into book"));
                query.addLine(QStringLiteral("(naziv, aktiven, davcna)"));
                query.addLine(QStringLiteral("values (:naz1, :akt, :dv1)"));
                query.execSql();
            }
            QFAIL("the operation did not wait for the lock");
        } catch (const StoreError& error) {
            QCOMPARE(error.message(), QStringLiteral("database is locked"));
        }
        // It waited out its retries; a busy machine only makes that take longer.
        const qint64 waited = timer.elapsed();
        // Only a lower bound is checked: a failure in under 1400 ms would mean the lock was
        // reported without waiting out the retries.
        QVERIFY2(waited >= 1400, qPrintable(QString::number(waited)));
    }
    // Once the other process lets go, the same work goes through.
    book.start();
    // Zero rows: nothing done under the lock reached the file, the insert included.
    QCOMPARE(book.bookRows().size(), 0);
}

QTEST_GUILESS_MAIN(TestStoreTable)
#include "TestStoreTable.moc"

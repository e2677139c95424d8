/*
 * Reads and adds rows of the book table for tests, in the store of a given folder. Both functions
 * go through inFolder, which builds a StoreBook while that folder is the working directory and
 * then restores the earlier directory before the work runs.
 */
#include "support/BookRows.h"

#include "support/StoreBook.h"

#include <QDir>

namespace {

// Runs work on a book bound to folder, leaving the working directory as it was.
template<typename Work> void inFolder(const QString& folder, Work work)
{
    // The StoreBook is constructed while folder is current, and the previous directory is back
    // before work runs, so the work itself sees the caller's directory.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    StoreBook book(QStringLiteral("CHECK"));
    QDir::setCurrent(previous);
    work(book);
}

} // namespace

QList<BookRow> storedBookRows(const QString& folder)
{
    QList<BookRow> rows;
    inFolder(folder, [&](const StoreBook& book) {
        // Each row is read by position in BookRow's field order: 0 as a number, 1 and 2 as text, 3
        // as a flag.
        for (const QVariantList& row : book.bookRows())
            rows.append({ row[0].toLongLong(), row[1].toString(), row[2].toString(), row[3].toBool() });
    });
    return rows;
}

void insertBookRows(const QString& folder, const QList<BookRow>& rows)
{
    inFolder(folder, [&](const StoreBook& book) {
        for (const BookRow& row : rows) {
            // An empty davcna is stored as a null value, not as an empty text.
            book.exec(QStringLiteral("insert into book (davcna, naziv, aktiven) values (?, ?, ?)"),
                      { row.davcna.isEmpty() ? QVariant() : QVariant(row.davcna), row.naziv, row.aktiven });
        }
    });
}

/*
 * Gives tests a store database with plain SQL beside it, and a second SQLite connection that keeps
 * the file locked. StoreBook connects its Database as it is built, and start reconnects it and
 * brings the book table up to date. rows, scalar and exec all go through one prepare, bind and
 * exec path that throws StoreError on failure. StoreLockHolder opens its own named Qt connection
 * and takes an exclusive transaction, which its destructor rolls back before the connection is
 * removed.
 */
#include "support/StoreBook.h"

#include "store/BookTable.h"
#include "store/StoreError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using kavrin::store::StoreError;
using kavrin::store::Table;

StoreBook::StoreBook(const QString& name)
    : m_database(name)
{
    m_database.setConnected(true);
}

void StoreBook::start()
{
    // Reconnecting first means the table work below runs on a new connection, as at a program
    // start.
    m_database.setConnected(false);
    m_database.setConnected(true);
    Table table(m_database.name(), QStringLiteral("Book.dat"));
    kavrin::store::defineBookTable(table);
    if (!table.exists())
        table.createTable();
    table.alterTable();
}

QList<QVariantList> StoreBook::rows(const QString& sql, const QVariantList& values) const
{
    QSqlQuery query(m_database.connection());
    // A failed prepare or exec surfaces as StoreError with the driver's text, so a wrong statement
    // fails the test rather than giving no rows.
    if (!query.prepare(sql))
        throw StoreError(query.lastError().text());
    // Values bind in the order given, one for each "?" in the text.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw StoreError(query.lastError().text());
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        // A statement that is not a select has no rows to step through, so the result stays empty.
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.isNull(i) ? QVariant() : query.value(i)); // no value as one kind of null
        result.append(row);
    }
    return result;
}

QVariant StoreBook::scalar(const QString& sql, const QVariantList& values) const
{
    const QList<QVariantList> result = rows(sql, values);
    // No rows and a null first column both give an invalid QVariant, so a caller cannot tell those
    // two apart.
    return result.isEmpty() ? QVariant() : result.first().value(0);
}

void StoreBook::exec(const QString& sql, const QVariantList& values) const
{
    // Whatever rows the statement gives are dropped.
    rows(sql, values);
}

QList<QVariantList> StoreBook::bookRows() const
{
    return rows(QStringLiteral("SELECT Zapst, Davcna, Naziv, Aktiven FROM book ORDER BY Zapst"));
}

StoreLockHolder::StoreLockHolder(const QString& databaseFile)
    : m_connection(QStringLiteral("StoreLockHolder %1").arg(quintptr(this)))
{
    // The connection name carries this object's address, so two holders alive at once get distinct
    // Qt connections.
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    holder.setDatabaseName(databaseFile);
    if (!holder.open()) {
        m_errors = holder.lastError().text();
        return;
    }
    QSqlQuery begin(holder);
    // m_holding is true only when BEGIN EXCLUSIVE succeeded; the error text is kept either way.
    m_holding = begin.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    m_errors = begin.lastError().text();
}

StoreLockHolder::~StoreLockHolder()
{
    {
        QSqlDatabase holder = QSqlDatabase::database(m_connection, false);
        // Rollback only when the transaction began; it ends the exclusive hold before close.
        if (m_holding)
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
    }
    // Runs after the inner block so no QSqlDatabase handle to this connection is still alive,
    // which removeDatabase would otherwise warn about.
    QSqlDatabase::removeDatabase(m_connection);
}

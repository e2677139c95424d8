/*
 * Keeps a process-wide registry of Database objects by case-folded name, each with its own named
 * Qt SQLite connection. setConnected(true) only registers that connection and fixes the folder;
 * connection() opens the file on first use, then installs the sl collation and a busy handler
 * driven by the LockProtocol. setConnected(false) closes every attached dataset before closing and
 * removing the connection. Tables reach a database only through find by name.
 */
#include "store/Database.h"

#include "store/Dataset.h"
#include "store/SlovenianCollation.h"
#include "store/Sql.h"
#include "store/StoreError.h"

#include <QDir>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace kavrin::store {
namespace {

QHash<QString, Database*>& registry()
{
    static QHash<QString, Database*> databases;
    return databases;
}

QString registryKey(const QString& name)
{
    return name.toCaseFolded();
}

// Qt keeps connections by name; the object's address keeps two databases apart.
QString connectionNameOf(const Database* database)
{
    return QStringLiteral("kavrin.store.%1.%2").arg(database->name()).arg(quintptr(database), 0, 16);
}

// The store's pessimistic locking: wait and try again a fixed number of times, then give
// up so that SQLite reports "database is locked".
int retryLockedDatabase(void* context, int triesSoFar)
{
    // SQLite passes the number of earlier calls for the same lock; with the defaults 15 and 100 it
    // sleeps 15 times, about 1.5 seconds in all, and returns 0 on the sixteenth call.
    const auto* locks = static_cast<const LockProtocol*>(context);
    if (triesSoFar >= locks->retryCount)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(locks->waitMs));
    return 1;
}

sqlite3* sqliteHandle(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver()->handle();
    // The QSQLITE driver hands out its handle as a QVariant holding sqlite3*; any other type name
    // means another driver, and connection() treats the null result as a failure.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

Database::Database(QString name, LockProtocol locks)
    : m_name(std::move(name))
    , m_locks(locks)
{
    registry().insert(registryKey(m_name), this);
}

Database::~Database()
{
    try {
        setConnected(false);
    } catch (const StoreError&) {
        // Closing cannot be refused; nothing is left to report to.
    }
    const QString key = registryKey(m_name);
    // The entry is removed only while it still points to this object; a later Database of the same
    // name, in any case, replaces the entry, and that one stays findable.
    if (registry().value(key) == this)
        registry().remove(key);
}

Database* Database::find(const QString& name)
{
    return registry().value(registryKey(name), nullptr);
}

void Database::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    const QString connectionName = connectionNameOf(this);
    if (!connected) {
        // The loop runs over a copy, so the member list is already empty while each dataset
        // closes, and changes made to it meanwhile do not disturb the loop.
        const QList<Dataset*> datasets = m_datasets;
        m_datasets.clear();
        for (Dataset* dataset : datasets)
            dataset->close();
        // The connection is closed before removeDatabase; the handle returned here is a temporary
        // that is gone by the next statement.
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
        m_connected = false;
        return;
    }

    const QString directory = QDir::cleanPath(QDir::currentPath());
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        if (!connection.isValid()) {
            const StoreError error = sql::errorOf(connection.lastError());
            // The local handle is dropped first, since removeDatabase would otherwise find the
            // connection still in use.
            connection = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw error;
        }
        connection.setDatabaseName(QDir(directory).filePath(QString::fromLatin1(fileName)));
    }
    m_directory = directory;
    m_connected = true;
}

QString Database::filePath() const
{
    return QDir(m_directory).filePath(QString::fromLatin1(fileName));
}

QSqlDatabase Database::connection() const
{
    if (!m_connected)
        throw StoreError(QStringLiteral("Database %1 is not connected").arg(m_name));
    QSqlDatabase connection = QSqlDatabase::database(connectionNameOf(this), false);
    if (connection.isOpen())
        return connection;
    if (!connection.open())
        throw sql::errorOf(connection.lastError());
    try {
        sqlite3* handle = sqliteHandle(connection);
        if (handle == nullptr)
            throw StoreError(QStringLiteral("The database driver gives no SQLite connection"));
        registerSlovenianCollation(handle);
        // Replaces the driver's own busy timeout; the handler only reads the protocol.
        sqlite3_busy_handler(handle, retryLockedDatabase, const_cast<LockProtocol*>(&m_locks));
    } catch (const StoreError&) {
        // Closed again, so that the next use opens the file anew and sets it up whole.
        connection.close();
        throw;
    }
    return connection;
}

void Database::attach(Dataset* dataset)
{
    if (dataset != nullptr && !m_datasets.contains(dataset))
        m_datasets.append(dataset);
}

void Database::detach(Dataset* dataset)
{
    m_datasets.removeAll(dataset);
}

} // namespace kavrin::store

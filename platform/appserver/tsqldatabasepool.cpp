/*
 * Keeps one PostgreSQL connection per thread, registered with Qt under a name made from the thread
 * id. The checked flag limits the round trip to the first database() call after beginRequest(),
 * while a closed connection is retried on every call. A failed open is logged and the closed
 * connection returned.
 */
#include "tsqldatabasepool.h"

#include "databasesettings.h"
#include "tlogger.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

// The calling thread's connection; removed from Qt's registry when the thread ends.
struct ThreadConnection
{
    QString name;
    bool checked = false;

    ~ThreadConnection()
    {
        if (!name.isEmpty() && QSqlDatabase::contains(name)) {
            // The temporary handle is gone when this statement ends; Qt wants no handle left when
            // removeDatabase() runs.
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
};

thread_local ThreadConnection connection;

void open(QSqlDatabase &db)
{
    DatabaseSettings::configure(db);
    if (!db.open())
        tError("database connection failed: %s", qPrintable(db.lastError().text()));
}

// Closes an open connection on which a round trip fails.
void closeWhenLost(QSqlDatabase &db)
{
    if (!db.isOpen())
        return;
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT 1"))) {
        tWarn("database connection lost; reopening");
        // Lets go of the failed query's result before its connection closes.
        probe = QSqlQuery();
        db.close();
    }
}

} // namespace

QSqlDatabase TSqlDatabasePool::database(int databaseId)
{
    Q_UNUSED(databaseId)
    if (connection.name.isEmpty()) {
        connection.name = QStringLiteral("tf-db-%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection.name);
        open(db);
        connection.checked = true;
        return db;
    }
    // Passing false keeps Qt from opening the connection itself, so that opening goes through
    // open() with its settings and logging.
    QSqlDatabase db = QSqlDatabase::database(connection.name, false);
    if (!connection.checked)
        closeWhenLost(db);
    connection.checked = true;
    if (!db.isOpen())
        open(db);
    return db;
}

void TSqlDatabasePool::beginRequest()
{
    connection.checked = false;
}

void TSqlDatabasePool::closeDatabase()
{
    if (!connection.name.isEmpty())
        QSqlDatabase::database(connection.name, false).close();
}

void TSqlDatabasePool::verifyAfterFailure()
{
    if (connection.name.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(connection.name, false);
    // Closing is enough: the next database() sees a closed connection and reopens it, even while
    // checked is true.
    closeWhenLost(db);
}

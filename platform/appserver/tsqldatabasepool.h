#ifndef TSQLDATABASEPOOL_H
#define TSQLDATABASEPOOL_H

#include <QSqlDatabase>

// One database connection per thread (the terminal's database, DatabaseSettings), opened on the
// thread's first use. database() is the calling thread's connection; it is open when the server
// can be reached.
//
// A connection that the server dropped (a restart) is found and reopened: the first database()
// after beginRequest() on a thread checks an open connection with a round trip and reopens it
// when that fails; a closed connection is reopened on every call. The server calls beginRequest()
// at the start of every request, so every request starts on a live connection.
// A statement that failed leads to the same check (verifyAfterFailure()), so that outside the
// server too the next database() after a lost connection opens a new one.
// The connection is removed when its thread ends.
class TSqlDatabasePool
{
public:
    static QSqlDatabase database(int databaseId = 0);
    static void beginRequest();
    // Closes the calling thread's connection (the next database() reopens it).
    static void closeDatabase();
    // After a failed statement: closes the connection when a round trip fails too.
    static void verifyAfterFailure();
};

namespace Tf {
inline QSqlDatabase currentSqlDatabase(int databaseId = 0)
{
    return TSqlDatabasePool::database(databaseId);
}
} // namespace Tf

#endif // TSQLDATABASEPOOL_H

#ifndef DATABASESETTINGS_H
#define DATABASESETTINGS_H

#include <QString>

class QSqlDatabase;

// Where every program of the terminal finds its database: PostgreSQL on the local machine,
// port 8882, database tq5db, user tq5user.
//
// The password is never built in: it is the environment variable TQ5_DB_PASSWORD, or, when that
// is unset, the first line of settings/db_password under the application directory (empty when
// neither exists or there is no application object). Callers never write it to any channel.
//
// Every session is bounded, so that a server that hangs never holds a program: a connect timeout,
// TCP keepalives, and statement and lock timeouts, in whole seconds from the environment
// variables TQ5_DB_CONNECT_TIMEOUT, TQ5_DB_STATEMENT_TIMEOUT and TQ5_DB_LOCK_TIMEOUT (a missing or
// malformed value, or one outside 1 to 3600, takes the default).
class DatabaseSettings
{
public:
    static QString hostName();
    static int port();
    static QString databaseName();
    static QString userName();
    static QString password();

    static constexpr int DefaultConnectTimeoutSeconds = 3;
    static constexpr int DefaultStatementTimeoutSeconds = 5;
    static constexpr int DefaultLockTimeoutSeconds = 3;
    static int connectTimeoutSeconds();
    static int statementTimeoutSeconds();
    static int lockTimeoutSeconds();
    // The driver's connect options that carry the bounds above.
    static QString connectOptions();

    // Sets every setting above on a QPSQL connection that is not open yet.
    static void configure(QSqlDatabase &db);
};

#endif // DATABASESETTINGS_H

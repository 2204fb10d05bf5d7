#ifndef DBACCESS_H
#define DBACCESS_H

#include "sessionwatchdog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QVariantList>

class QThread;

// The process-wide owner of the connection "postgres-conn" to the terminal's database
// (PostgreSQL on the local machine, port 8882, database tq5db, user tq5user).
//
// The password is never built in: it is the environment variable TQ5_DB_PASSWORD, or, when that
// is unset, the first line of settings/db_password under the application directory. It is never
// written to any channel.
//
// A connection belongs to the thread that opened it. Every operation that may reopen the
// connection (executeDb, runTransaction, selectDb) reopens it when it is closed (a lost server
// session counts as closed) or when it was opened on another thread; so TQ-MA2 opens it on the
// main thread at start and reopens it on the worker thread at its first use there.
//
// Every call that waits for the server is bounded (DatabaseSettings: connect, statement and lock
// timeouts, and the SessionWatchdog for a server that answers nothing); a session found broken
// after a failed call is closed, so the next operation opens a new one.
//
// Quiet mode (setQuiet(true), for TQ-MA1): the same operations write no texts and no traces.
// Set it before the first use of the object.
class DbAccess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dbConnected READ dbConnected)

public:
    enum CommitStatus {
        Committed = 0,
        RolledBack = 1,
        RollbackFailed = 2,
    };
    Q_ENUM(CommitStatus)

    static DbAccess *instance;

    explicit DbAccess(QObject *parent = nullptr);
    ~DbAccess() override;

    QSqlDatabase dbOpen();
    bool executeDb(const QString &sql, const QVariantList &values);
    bool runTransaction();
    CommitStatus dbCommit();
    bool dbRollback();
    QStringList selectDb(const QString &sql, const QVariantList &values);

    bool dbConnected() const;
    // True when the server answers on this thread's session now: tells a statement that the server
    // refused (a constraint) from one that failed because the server could not be reached.
    bool isReachable();
    // True when the last failed call of this object failed for a passing reason rather than being
    // refused: no session, a lost session, a timeout, a lock that was not granted in time, a server
    // that shuts down or lacks resources.
    bool lastFailurePasses() const;

    static void setQuiet(bool quiet);
    static bool isQuiet();

    static const char *const ConnectionName;

private:
    bool usable() const;
    void reopen();
    // A statement the server answered; a session that answered within IdleCheckMs is taken as
    // alive, so that a sheet's rows do not each pay for a check.
    void answered(bool ok);
    bool idle() const;
    // Keeps the error of a failed call; closes a session that it broke.
    void failed(const QSqlError &error);
    // SELECT 1 on the open session; a failure is kept as the last one.
    bool probe();

    QSqlDatabase db;
    QElapsedTimer lastAnswer;
    QThread *openedOn = nullptr;
    bool connected = false;
    QSqlError lastFailure;
    SessionWatchdog watchdog;
};

#endif // DBACCESS_H

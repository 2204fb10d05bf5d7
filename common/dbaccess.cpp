#include "dbaccess.h"

#include "databasesettings.h"
#include "traceswitch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace {

// Traces and debug texts of this class; quiet mode switches both off.
TraceSwitch databaseTrace;

#define DB_TEXT(text)                                                                              \
    do {                                                                                           \
        if (databaseTrace.isEnabled())                                                             \
            qDebug() << (text);                                                                    \
    } while (0)

// A session idle for longer than this is checked before a transaction is begun on it: no
// server restarts within it, and a sheet's rows follow each other more closely.
const qint64 IdleCheckMs = 50;

// Values always travel as bound values; a statement without any runs as it is (PostgreSQL
// prepares no utility statement).
bool execBound(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (values.isEmpty())
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// A failure that passes: connection exception (08), transaction rollback (40, a serialization
// failure or deadlock), insufficient resources (53), operator intervention (57, a cancelled
// statement or a server shutting down), system error (58), and a lock not granted in time.
bool passingState(const QString &state)
{
    static const char *const passingClasses[] = {"08", "40", "53", "57", "58"};
    for (const char *stateClass : passingClasses) {
        if (state.startsWith(QLatin1String(stateClass)))
            return true;
    }
    return state == QLatin1String("55P03");
}

} // namespace

DbAccess *DbAccess::instance = nullptr;
const char *const DbAccess::ConnectionName = "postgres-conn";

DbAccess::DbAccess(QObject *parent) : QObject(parent)
{
    TQ_TRACE_ENTRY(databaseTrace);
    db = dbOpen();
    connected = db.isOpen();
}

DbAccess::~DbAccess()
{
    TQ_TRACE_ENTRY(databaseTrace);
    db.close();
}

QSqlDatabase DbAccess::dbOpen()
{
    TQ_TRACE_ENTRY(databaseTrace);
    const QString name = QString::fromLatin1(ConnectionName);
    if (QSqlDatabase::contains(name)) {
        // A reopening: the new registration replaces the old one.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    DatabaseSettings::configure(db);
    watchdog.setStatementTimeout(std::chrono::seconds(DatabaseSettings::statementTimeoutSeconds()));
    openedOn = QThread::currentThread();
    const bool opened = db.open();
    answered(opened);
    if (!opened)
        failed(db.lastError());
    if (opened)
        DB_TEXT(tr("dbOpen success"));
    else
        DB_TEXT(tr("dbOpen failed"));
    DB_TEXT(tr("dbOpen end"));
    return db;
}

bool DbAccess::usable() const
{
    return db.isOpen() && openedOn == QThread::currentThread();
}

void DbAccess::answered(bool ok)
{
    if (ok)
        lastAnswer.start();
    else
        lastAnswer.invalidate();
}

bool DbAccess::idle() const
{
    return !lastAnswer.isValid() || lastAnswer.hasExpired(IdleCheckMs);
}

void DbAccess::failed(const QSqlError &error)
{
    lastFailure = error;
    // A closed session passes whatever the error was.
    if (SessionWatchdog::isBroken(db))
        db.close();
}

bool DbAccess::lastFailurePasses() const
{
    return !db.isOpen() || passingState(lastFailure.nativeErrorCode());
}

void DbAccess::reopen()
{
    if (!usable())
        db = dbOpen();
}

bool DbAccess::executeDb(const QString &sql, const QVariantList &values)
{
    TQ_TRACE_ENTRY(databaseTrace);
    DB_TEXT(tr("DbAccess::executeDb : sql=%1").arg(sql));
    reopen();
    if (!db.isOpen()) {
        DB_TEXT(tr("executeDb fail"));
        return false;
    }
    DB_TEXT(tr("'DB Connection' is open"));
    QSqlQuery query(db);
    bool executed = false;
    {
        SessionWatchdog::Armed armed(watchdog, db);
        executed = execBound(query, sql, values);
    }
    answered(executed);
    if (executed) {
        DB_TEXT(tr("executeDb end"));
        return true;
    }
    DB_TEXT(tr("executeDb failed"));
    failed(query.lastError());
    query.finish();
    dbRollback();
    return false;
}

bool DbAccess::isReachable()
{
    TQ_TRACE_ENTRY(databaseTrace);
    reopen();
    return db.isOpen() && probe();
}

bool DbAccess::probe()
{
    QSqlQuery query(db);
    bool answeredNow = false;
    {
        SessionWatchdog::Armed armed(watchdog, db);
        answeredNow = query.exec(QStringLiteral("SELECT 1"));
    }
    if (!answeredNow)
        failed(query.lastError());
    return answeredNow;
}

bool DbAccess::runTransaction()
{
    TQ_TRACE_ENTRY(databaseTrace);
    DB_TEXT(tr("DbAccess::runTransaction"));
    // A session that the server ended while the connection lay idle (a restart) still looks
    // open; it counts as closed, so that the transaction is begun on a new session and the row
    // it was meant for is not lost. No transaction is open here, so nothing is given up.
    // A server that left the probe unanswered would leave a new session unanswered too.
    if (usable() && idle() && !probe()) {
        db.close();
        if (watchdog.takeFired()) {
            DB_TEXT(tr("trunsaction Start failed"));
            return false;
        }
    }
    reopen();
    bool begun = false;
    if (db.isOpen()) {
        SessionWatchdog::Armed armed(watchdog, db);
        begun = db.transaction();
    }
    answered(begun);
    if (!begun && db.isOpen())
        failed(db.lastError());
    if (begun) {
        DB_TEXT(tr("runTransaction end"));
        return true;
    }
    DB_TEXT(tr("trunsaction Start failed"));
    return false;
}

DbAccess::CommitStatus DbAccess::dbCommit()
{
    TQ_TRACE_ENTRY(databaseTrace);
    DB_TEXT(tr("DbAccess::dbCommit"));
    bool committed = false;
    {
        SessionWatchdog::Armed armed(watchdog, db);
        committed = db.commit();
    }
    answered(committed);
    if (committed) {
        DB_TEXT(tr("dbCommit end"));
        return Committed;
    }
    DB_TEXT(tr("commit failed"));
    failed(db.lastError());
    const CommitStatus status = dbRollback() ? RolledBack : RollbackFailed;
    return status;
}

bool DbAccess::dbRollback()
{
    TQ_TRACE_ENTRY(databaseTrace);
    DB_TEXT(tr("DbAccess::dbRollback"));
    bool rolledBack = false;
    {
        SessionWatchdog::Armed armed(watchdog, db);
        rolledBack = db.rollback();
    }
    if (rolledBack) {
        DB_TEXT(tr("dbRollback end"));
        return true;
    }
    DB_TEXT(tr("rollback failed"));
    return false;
}

QStringList DbAccess::selectDb(const QString &sql, const QVariantList &values)
{
    TQ_TRACE_ENTRY(databaseTrace);
    DB_TEXT(tr("DbAccess::selectDb : sql=%1").arg(sql));
    if (!usable()) {
        DB_TEXT(tr("'DB Connection' is not open"));
        db = dbOpen();
    }
    QStringList rows;
    if (!db.isOpen()) {
        DB_TEXT(tr("selectDb fail"));
        return rows;
    }
    DB_TEXT(tr("'DB Connection' is open"));
    QSqlQuery query(db);
    bool selected = false;
    {
        SessionWatchdog::Armed armed(watchdog, db);
        selected = execBound(query, sql, values);
    }
    answered(selected);
    if (!selected) {
        DB_TEXT(tr("exclusive error"));
        failed(query.lastError());
        query.finish();
        dbRollback();
            DB_TEXT(tr("selectDb end"));
        return rows;
    }
    DB_TEXT(tr("sql is exec : %1").arg(sql));
    if (query.next()) {
        DB_TEXT(tr("access to sql result"));
        do {
            const QSqlRecord record = query.record();
            QStringList columns;
            for (int i = 0; i < record.count(); ++i)
                columns << record.value(i).toString();
            rows << columns.join(QLatin1Char(','));
        } while (query.next());
    }
    DB_TEXT(tr("selectDb end"));
    return rows;
}

bool DbAccess::dbConnected() const
{
    return connected;
}

void DbAccess::setQuiet(bool quiet)
{
    databaseTrace.setEnabled(!quiet);
}

bool DbAccess::isQuiet()
{
    return !databaseTrace.isEnabled();
}

#include "moc_dbaccess.cpp"

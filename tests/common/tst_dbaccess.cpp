// DbAccess against the real database server of the tests (127.0.0.1:8882).

#include "databasesettings.h"
#include "dbaccess.h"
#include "testsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <iterator>

#include <unistd.h>

namespace {

// Guards messages: Qt calls the handler on the thread that logs, and reopenOnAnotherThread() logs
// from a worker as well.
QMutex messagesLock;
QStringList messages;
// The handler that captureMessage() passes each text on to, so that captured lines still reach the
// test output. It is null until initTestCase() has stored it.
QtMessageHandler previousHandler = nullptr;

// Stores the text, then forwards it after the inner block has released the lock. QMutex is not
// recursive by default, so a previous handler that logged something itself would otherwise
// deadlock here.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker locker(&messagesLock);
        messages << text;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// Copies and empties the list under one lock, so that a line logged meanwhile goes into this
// result or the next, not into both and not lost. Tests also call it and drop the result, to
// compare just the lines of the calls that follow.
QStringList takeMessages()
{
    QMutexLocker locker(&messagesLock);
    QStringList taken = messages;
    messages.clear();
    return taken;
}

// The name under which DbAccess registers its connection. Through it the tests reach that same
// connection: to close it behind the back of DbAccess, to read its temporary tables, and to count
// that it is registered once.
const QString connectionName = QStringLiteral("postgres-conn");

// A second session of the same user, for looking at DbAccess's session from outside.
QSqlDatabase observer()
{
    // A failed open is not reported here; the returned handle is then simply not open, which
    // initTestCase() checks once for the whole run.
    const QString name = QStringLiteral("observer");
    QSqlDatabase db = addTestSession(name);
    if (!db.isOpen())
        db.open();
    return db;
}

// The child mode: open the connection in a process of its own and print dbConnected.
int childMain(int argc, char **argv)
{
    // The application object comes first, since Qt's plugin loading and the program's directory
    // depend on it. The result travels as exit code 10 (connected) or 11 (not connected), which
    // password() compares, so a child that ends with 0 or 1 for another reason fails either
    // expectation.
    QCoreApplication app(argc, argv);
    DbAccess access;
    return access.dbConnected() ? 10 : 11;
}

} // namespace

// Runs DbAccess against a live server and checks three things: the returned values, the state seen
// by SQL afterwards, and the log lines that captureMessage() collects. Many log lines are compared
// literally and in order, so changing a message text or the order of calls inside DbAccess makes
// these tests fail. QtTest runs initTestCase() first and then the other slots in the order
// declared here. The tests share the message list, the environment and the connection name, so
// whatever one of them changes there has to be put back.
class TestDbAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls this before each test function and each data row, so lines left by an earlier
    // row do not count in the next one.
    void init() { takeMessages(); }

    void openAndSelect();
    void boundTexts_data();
    void boundTexts();
    void executeTexts();
    void failingStatementRollsBack();
    void commitFailure_data();
    void commitFailure();
    void reopenRegistersOnce();
    void reopenOnAnotherThread();
    void quietMode();
    void password_data();
    void password();
    void sessionBounds_data();
    void sessionBounds();
    void failureKinds_data();
    void failureKinds();
};

void TestDbAccess::initTestCase()
{
    // password() also builds its file contents from this variable, so the run stops here rather
    // than failing there with a misleading result.
    QVERIFY2(!qEnvironmentVariable("TQ5_DB_PASSWORD").isEmpty(),
             "TQ5_DB_PASSWORD must hold the password of tq5user");
    previousHandler = qInstallMessageHandler(captureMessage);
    QVERIFY2(observer().isOpen(), "the database server on 127.0.0.1:8882 is not reachable");
}

void TestDbAccess::openAndSelect()
{
    DbAccess access;
    QVERIFY(access.dbConnected());
    // Reads the value by name through the meta-object too, so renaming or dropping the property
    // fails here although the C++ getter still compiles.
    QCOMPARE(access.property("dbConnected").toBool(), true);
    // The inner quotes belong to the expected text: QDebug puts them around a QString but not
    // around a plain C string.
    const QStringList opened = takeMessages();
    QCOMPARE(opened, QStringList({"## DbAccess().", "## dbOpen().", "\"dbOpen success\"",
                                  "\"dbOpen end\""}));

    // A row comes back as one string with its columns joined by commas, and NULL becomes an empty
    // field: 7, "a b" and NULL give "7,a b,".
    QCOMPARE(access.selectDb("SELECT ?::int, ?::text, NULL::text", {7, "a b"}),
             QStringList({"7,a b,"}));
    QCOMPARE(access.selectDb("SELECT g, g * 2 FROM generate_series(1, 3) g ORDER BY g", {}),
             QStringList({"1,2", "2,4", "3,6"}));
    takeMessages();
    QCOMPARE(access.selectDb("SELECT 1 WHERE false", {}), QStringList());
    QCOMPARE(takeMessages(),
             QStringList({"## selectDb().", "\"DbAccess::selectDb : sql=SELECT 1 WHERE false\"",
                          "\"'DB Connection' is open\"", "\"sql is exec : SELECT 1 WHERE false\"",
                          "\"selectDb end\""}));
    // A failed query returns the same empty list as the query without rows above. The log tells
    // them apart: this one has the error line and a rollback.
    QCOMPARE(access.selectDb("SELECT nosuchcolumn FROM nosuchtable", {}), QStringList());
    const QStringList failed = takeMessages();
    QVERIFY2(failed.contains("\"exclusive error\"") && failed.contains("## dbRollback().")
                 && failed.endsWith("\"selectDb end\""),
             qPrintable(failed.join('\n')));
    // The connection still works after the failed query.
    QCOMPARE(access.selectDb("SELECT 'ok'", {}), QStringList({"ok"}));
}

void TestDbAccess::boundTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << QString("O'Brien's");
    QTest::newRow("backslash") << QString("C:\\path\\n\\'x");
    QTest::newRow("percent") << QString("100% _ %%");
    QTest::newRow("non-ASCII") << QString::fromUtf8("Größe 濃度 ñ €");
    QTest::newRow("statement-like") << QString("x'); DROP TABLE measure_result_file; --");
    // QString("") is empty but not null, so it must arrive as an empty text. Bound as NULL it
    // would break the NOT NULL column of boundTexts() and fail the insert.
    QTest::newRow("empty") << QString("");
}

void TestDbAccess::boundTexts()
{
    QFETCH(QString, text);
    DbAccess access;
    // A temporary table belongs to its session, which may still be the one of an earlier data row.
    // Hence IF NOT EXISTS, and the DELETE that leaves just this row's text to be read back.
    QVERIFY(access.executeDb("CREATE TEMP TABLE IF NOT EXISTS bound_texts (v text NOT NULL)", {}));
    QVERIFY(access.executeDb("DELETE FROM bound_texts", {}));
    takeMessages();
    QVERIFY(access.runTransaction());
    QVERIFY(access.executeDb("INSERT INTO bound_texts (v) VALUES (?)", {text}));
    QCOMPARE(access.dbCommit(), DbAccess::Committed);
    // The value never enters the statement text.
    for (const QString &line : takeMessages()) {
        // The empty text is left out because every line contains an empty string.
        if (!text.isEmpty())
            QVERIFY2(!line.contains(text), qPrintable(line));
    }
    // Reads on the connection of DbAccess itself, since another session such as observer() cannot
    // see its temporary table.
    QSqlQuery query(QSqlDatabase::database(connectionName));
    QVERIFY(query.exec("SELECT v, octet_length(v) FROM bound_texts"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), text);
    // Compares bytes as well as characters, which shows a text that was stored in a wrong
    // encoding: the non-ASCII row has 12 characters but 21 bytes in UTF-8.
    QCOMPARE(query.value(1).toInt(), text.toUtf8().size());
    QVERIFY(!query.next());
}

void TestDbAccess::executeTexts()
{
    DbAccess access;
    takeMessages();
    QVERIFY(access.runTransaction());
    QVERIFY(access.executeDb("SELECT ?", {1}));
    QCOMPARE(access.dbCommit(), DbAccess::Committed);
    // The whole sequence is fixed here, and the statement is logged with its placeholder, not with
    // the bound 1.
    QCOMPARE(takeMessages(),
             QStringList({"## runTransaction().", "\"DbAccess::runTransaction\"",
                          "\"runTransaction end\"", "## executeDb().",
                          "\"DbAccess::executeDb : sql=SELECT ?\"", "\"'DB Connection' is open\"",
                          "\"executeDb end\"", "## dbCommit().", "\"DbAccess::dbCommit\"",
                          "\"dbCommit end\""}));
}

void TestDbAccess::failingStatementRollsBack()
{
    DbAccess access;
    // Created before the transaction begins, so the rollback takes back the row but leaves the
    // table for the count below.
    QVERIFY(access.executeDb("CREATE TEMP TABLE rollback_rows (v text PRIMARY KEY)", {}));
    QVERIFY(access.runTransaction());
    QVERIFY(access.executeDb("INSERT INTO rollback_rows (v) VALUES (?)", {"first"}));
    takeMessages();
    QVERIFY(!access.executeDb("INSERT INTO rollback_rows (v) VALUES (?)", {"first"}));
    const QStringList texts = takeMessages();
    // Just the first five lines are compared, as error details may follow. They show that
    // executeDb() starts the rollback itself; the caller does not ask for it.
    QVERIFY2(texts.mid(0, 5) == QStringList({"## executeDb().",
                                             "\"DbAccess::executeDb : sql=INSERT INTO rollback_rows "
                                             "(v) VALUES (?)\"",
                                             "\"'DB Connection' is open\"", "\"executeDb failed\"",
                                             "## dbRollback()."}),
             qPrintable(texts.join('\n')));
    QVERIFY(texts.contains("\"dbRollback end\""));
    // The first row went with the rollback, and no transaction is left open.
    QCOMPARE(access.selectDb("SELECT count(*) FROM rollback_rows", {}), QStringList({"0"}));
    // now() is the start of the transaction and statement_timestamp() that of the statement. They
    // are equal when the statement runs in a transaction of its own, and differ when an earlier
    // statement left one open.
    QCOMPARE(access.selectDb("SELECT now() = statement_timestamp()", {}), QStringList({"true"}));
}

void TestDbAccess::commitFailure_data()
{
    QTest::addColumn<bool>("killSession");
    QTest::addColumn<int>("status");
    // The status goes through the table as an int, which needs no metatype registration for the
    // enum.
    QTest::newRow("deferred constraint: rolled back") << false << int(DbAccess::RolledBack);
    QTest::newRow("session lost: rollback fails") << true << int(DbAccess::RollbackFailed);
}

void TestDbAccess::commitFailure()
{
    QFETCH(bool, killSession);
    QFETCH(int, status);
    DbAccess access;
    // INITIALLY DEFERRED moves the uniqueness check to the commit. The second insert of 1 below
    // therefore succeeds, and dbCommit() is the call that fails.
    QVERIFY(access.executeDb(
        "CREATE TEMP TABLE deferred_rows (v int UNIQUE DEFERRABLE INITIALLY DEFERRED)", {}));
    QVERIFY(access.runTransaction());
    QVERIFY(access.executeDb("INSERT INTO deferred_rows (v) VALUES (?)", {1}));
    if (killSession) {
        const QStringList pid = access.selectDb("SELECT pg_backend_pid()", {});
        QCOMPARE(pid.size(), 1);
        QSqlQuery kill(observer());
        // With a timeout of 10000 ms the function waits for the session to end and answers true
        // when it has. Without the wait, the commit could still reach a living session and
        // succeed.
        QVERIFY(kill.exec(QString("SELECT pg_terminate_backend(%1, 10000)").arg(pid[0].toInt())));
        QVERIFY(kill.next() && kill.value(0).toBool());
    } else {
        QVERIFY(access.executeDb("INSERT INTO deferred_rows (v) VALUES (?)", {1}));
    }
    takeMessages();
    QCOMPARE(int(access.dbCommit()), status);
    const QStringList texts = takeMessages();
    QVERIFY2(texts.mid(0, 5) == QStringList({"## dbCommit().", "\"DbAccess::dbCommit\"",
                                             "\"commit failed\"", "## dbRollback().",
                                             "\"DbAccess::dbRollback\""}),
             qPrintable(texts.join('\n')));
    QVERIFY(texts.contains(killSession ? "\"rollback failed\"" : "\"dbRollback end\""));

    // The next transaction works; after a lost session on a new connection of the same name.
    QVERIFY(access.runTransaction());
    QCOMPARE(QSqlDatabase::connectionNames().count(connectionName), 1);
    // The temporary table shows which session is in use: it vanished with the killed one (0) and
    // is still there after a mere rollback (1).
    QCOMPARE(access.selectDb("SELECT count(*) FROM pg_tables WHERE tablename = 'deferred_rows'",
                             {}),
             QStringList({killSession ? "0" : "1"}));
    if (!killSession)
        QCOMPARE(access.selectDb("SELECT count(*) FROM deferred_rows", {}), QStringList({"0"}));
    QCOMPARE(access.dbCommit(), DbAccess::Committed);
}

void TestDbAccess::reopenRegistersOnce()
{
    DbAccess access;
    const QStringList firstPid = access.selectDb("SELECT pg_backend_pid()", {});
    // The false argument fetches the handle without opening the connection. Handles of one name
    // share the connection, so this closes the one DbAccess uses. The test does it three times, to
    // reach the reopening through executeDb(), selectDb() and runTransaction().
    QSqlDatabase::database(connectionName, false).close();
    takeMessages();
    QVERIFY(access.executeDb("SELECT 1", {}));
    QStringList texts = takeMessages();
    QCOMPARE(texts.count("\"dbOpen success\""), 1);
    QVERIFY(!texts.contains("\"executeDb fail\""));
    QCOMPARE(QSqlDatabase::connectionNames().count(connectionName), 1);
    // A different backend pid proves a new server session, not just a handle that was marked open
    // again.
    QVERIFY(access.selectDb("SELECT pg_backend_pid()", {}) != firstPid);

    QSqlDatabase::database(connectionName, false).close();
    takeMessages();
    QCOMPARE(access.selectDb("SELECT 'again'", {}), QStringList({"again"}));
    texts = takeMessages();
    // Skips the two lines that selectDb() logs first, its name and the statement, and compares how
    // it finds the connection closed and opens it.
    QCOMPARE(texts.mid(2, 3), QStringList({"\"'DB Connection' is not open\"", "## dbOpen().",
                                           "\"dbOpen success\""}));
    QCOMPARE(QSqlDatabase::connectionNames().count(connectionName), 1);

    QSqlDatabase::database(connectionName, false).close();
    QVERIFY(access.runTransaction());
    QCOMPARE(access.dbCommit(), DbAccess::Committed);
    QCOMPARE(QSqlDatabase::connectionNames().count(connectionName), 1);
}

void TestDbAccess::reopenOnAnotherThread()
{
    // Opened on this thread and used on a worker, as in the agent.
    DbAccess access;
    QVERIFY(access.dbConnected());
    bool began = false, executed = false, stillOpen = false;
    DbAccess::CommitStatus committed = DbAccess::RollbackFailed;
    // Qt allows a connection to be used just by the thread that created it, so the worker needs
    // one of its own under the same name. The results go into locals that are read after wait(),
    // because a failing QVERIFY in here would leave the lambda, not the test.
    QThread *worker = QThread::create([&] {
        began = access.runTransaction();
        executed = access.executeDb("SELECT ?", {QString("worker")});
        committed = access.dbCommit();
        stillOpen = QSqlDatabase::database(connectionName, false).isOpen();
    });
    takeMessages();
    worker->start();
    QVERIFY(worker->wait(60000));
    delete worker;
    QVERIFY(began);
    QVERIFY(executed);
    QCOMPARE(committed, DbAccess::Committed);
    QVERIFY(stillOpen);
    const QStringList texts = takeMessages();
    // One opening for three calls: the worker's connection is kept from runTransaction() to
    // dbCommit(), as a transaction needs.
    QCOMPARE(texts.count("\"dbOpen success\""), 1);
    for (const QString &text : texts)
        QVERIFY2(!text.contains("does not belong"), qPrintable(text));
    QCOMPARE(QSqlDatabase::connectionNames().count(connectionName), 1);
    QCOMPARE(access.selectDb("SELECT 'main'", {}), QStringList({"main"}));
}

void TestDbAccess::quietMode()
{
    // The setting is static and holds for later tests too, so it is switched back below. The inner
    // block ends the life of access before that, which keeps its destructor within the quiet time.
    DbAccess::setQuiet(true);
    {
        DbAccess access;
        QVERIFY(access.dbConnected());
        QVERIFY(access.runTransaction());
        QVERIFY(!access.executeDb("SELECT nosuchcolumn", {}));
        QCOMPARE(access.selectDb("SELECT 'quiet'", {}), QStringList({"quiet"}));
        QSqlDatabase::database(connectionName, false).close();
        QCOMPARE(access.selectDb("SELECT 'reopened'", {}), QStringList({"reopened"}));
    }
    DbAccess::setQuiet(false);
    QCOMPARE(takeMessages(), QStringList());
}

void TestDbAccess::password_data()
{
    QTest::addColumn<bool>("inEnvironment");
    QTest::addColumn<QByteArray>("fileContent"); // null: no file
    QTest::addColumn<bool>("connected");
    const QByteArray right = qgetenv("TQ5_DB_PASSWORD");
    // The expected password is the first line of the file without its line end; what follows is
    // ignored.
    QTest::newRow("file, line feed") << false << right + "\nsecond line\n" << true;
    QTest::newRow("file, carriage return") << false << right + "\r\n" << true;
    QTest::newRow("file without line end") << false << right << true;
    QTest::newRow("file, wrong password") << false << QByteArray("wrong\n") << false;
    // A null array means that password() creates no file at all, unlike an empty one, which would
    // create an empty file.
    QTest::newRow("no file, no variable") << false << QByteArray() << false;
    QTest::newRow("variable before file") << true << QByteArray("wrong\n") << true;
}

void TestDbAccess::password()
{
    QFETCH(bool, inEnvironment);
    QFETCH(QByteArray, fileContent);
    QFETCH(bool, connected);
    // The program runs from a directory of its own, with its settings/ beside it.
    QTemporaryDir dir(QStringLiteral(TQ_BINARY_DIR "/dbaccess-password-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString program = dir.filePath("tst_child");
    const QString self = QCoreApplication::applicationFilePath();
    // A hard link gives the program a second path without copying it, and the copy serves where
    // linking fails, for example across file systems. A symbolic link would not do: on Linux Qt
    // resolves the program's path, and the child would look for settings/ beside the original.
    if (::link(self.toLocal8Bit().constData(), program.toLocal8Bit().constData()) != 0)
        QVERIFY(QFile::copy(self, program));
    if (!fileContent.isNull()) {
        QVERIFY(QDir(dir.path()).mkdir("settings"));
        QFile file(dir.filePath("settings/db_password"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileContent);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes main() run childMain() instead of the tests; without it the child would start the
    // whole test run again.
    env.insert("TQ_DBACCESS_CHILD", "1");
    if (!inEnvironment)
        env.remove("TQ5_DB_PASSWORD");
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(program, QStringList());
    QVERIFY(child.waitForFinished(120000));
    // The exit code has a meaning just after a normal exit, so a crash is ruled out first.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), connected ? 10 : 11);
    // The password is never written, whatever the outcome.
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    // Shows that the child did log its attempt; on an output without any lines the checks below
    // would pass without proving anything.
    QVERIFY(output.contains("dbOpen"));
    QVERIFY(!output.contains(qgetenv("TQ5_DB_PASSWORD")));
    // A wrong password must not be written either. Contents that begin with the right one are
    // covered by the check before.
    if (!fileContent.isNull() && !fileContent.startsWith(qgetenv("TQ5_DB_PASSWORD")))
        QVERIFY(!output.contains(fileContent.trimmed()));
}

namespace {

const char *const timeoutVariables[] = {"TQ5_DB_CONNECT_TIMEOUT", "TQ5_DB_STATEMENT_TIMEOUT", "TQ5_DB_LOCK_TIMEOUT"};

// Sets the timeout variables for its life (an empty value: unset), then gives them back their
// earlier values.
class TimeoutVariables
{
public:
    // Must be constructed before the DbAccess whose session is to get the values.
    // QStringList::value() gives an empty string past the end, so a list shorter than three leaves
    // the remaining variables unset.
    explicit TimeoutVariables(const QStringList &values)
    {
        for (int i = 0; i < int(std::size(timeoutVariables)); ++i) {
            // Kept apart from the value, to give back a variable that was set to an empty text as
            // set, not as missing.
            wasSet_[i] = qEnvironmentVariableIsSet(timeoutVariables[i]);
            earlier_[i] = qgetenv(timeoutVariables[i]);
            const QString value = values.value(i);
            if (value.isEmpty())
                qunsetenv(timeoutVariables[i]);
            else
                qputenv(timeoutVariables[i], value.toUtf8());
        }
    }
    ~TimeoutVariables()
    {
        for (int i = 0; i < int(std::size(timeoutVariables)); ++i) {
            if (!wasSet_[i])
                qunsetenv(timeoutVariables[i]);
            else
                qputenv(timeoutVariables[i], earlier_[i]);
        }
    }
    // A copy would give back the earlier values a second time, at the end of its own life.
    TimeoutVariables(const TimeoutVariables &) = delete;
    TimeoutVariables &operator=(const TimeoutVariables &) = delete;

private:
    bool wasSet_[std::size(timeoutVariables)] = {};
    QByteArray earlier_[std::size(timeoutVariables)];
};

// Far beyond the bounds of the statements below, far below a wait without end.
const qint64 FailureBoundMs = 60000;

// How failureKinds() provokes the failure. The first three are expected to pass with time or a new
// session; the last two would fail again for the same statement.
enum class Failure { LockHeld, StatementTooLong, SessionEnded, DuplicateKey, NoSuchColumn };

} // namespace

void TestDbAccess::sessionBounds_data()
{
    QTest::addColumn<QStringList>("variables"); // connect, statement, lock; empty: unset
    QTest::addColumn<int>("connectSeconds");
    QTest::addColumn<QString>("statementTimeout");
    QTest::addColumn<QString>("lockTimeout");
    QTest::newRow("defaults") << QStringList{"", "", ""} << DatabaseSettings::DefaultConnectTimeoutSeconds
                              << QString("5s") << QString("3s");
    QTest::newRow("set") << QStringList{"7", "9", "2"} << 7 << QString("9s") << QString("2s");
    // Text that is no number, zero and a negative number each fall back to the default of their
    // own variable.
    QTest::newRow("malformed") << QStringList{"abc", "0", "-3"} << DatabaseSettings::DefaultConnectTimeoutSeconds
                               << QString("5s") << QString("3s");
    // 3601 and 99999 exceed the 3600 seconds of an hour and give the defaults, not a value cut to
    // the limit. Spaces around a number are accepted: " 4 " gives 4s.
    QTest::newRow("beyond an hour") << QStringList{"3601", "99999", " 4 "} << DatabaseSettings::DefaultConnectTimeoutSeconds
                                    << QString("5s") << QString("4s");
}

// Every session of DbAccess carries the bounds of the settings.
void TestDbAccess::sessionBounds()
{
    QFETCH(QStringList, variables);
    QFETCH(int, connectSeconds);
    QFETCH(QString, statementTimeout);
    QFETCH(QString, lockTimeout);
    const TimeoutVariables set(variables);
    // The connect timeout acts on the client and cannot be asked from the server, so it is checked
    // in the settings and their option string. The other two are read from the session below.
    QCOMPARE(DatabaseSettings::connectTimeoutSeconds(), connectSeconds);
    QVERIFY(DatabaseSettings::connectOptions().contains(QString("connect_timeout=%1;keepalives=1;").arg(connectSeconds)));
    DbAccess access;
    QCOMPARE(access.selectDb("SELECT current_setting('statement_timeout'), current_setting('lock_timeout')", {}),
             QStringList{statementTimeout + ',' + lockTimeout});
}

void TestDbAccess::failureKinds_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("passes");
    QTest::newRow("lock not granted in time") << int(Failure::LockHeld) << true;
    QTest::newRow("statement cancelled by its timeout") << int(Failure::StatementTooLong) << true;
    QTest::newRow("session ended by the server") << int(Failure::SessionEnded) << true;
    QTest::newRow("refused: duplicate key") << int(Failure::DuplicateKey) << false;
    QTest::newRow("refused: no such column") << int(Failure::NoSuchColumn) << false;
}

// A statement that fails for a reason that passes is told from one that the server refuses, and
// returns within its bounds whatever another session holds.
void TestDbAccess::failureKinds()
{
    QFETCH(int, failure);
    QFETCH(bool, passes);
    // One second for statements and for locks keeps the failing rows short.
    const TimeoutVariables set({"", "1", "1"});
    // An ordinary table, because two sessions need to see it; the process id in its name keeps
    // simultaneous runs apart.
    const QString table = QString("dbaccess_failures_%1").arg(QCoreApplication::applicationPid());
    QSqlDatabase other = observer();
    QSqlQuery setup(other);
    QVERIFY(setup.exec(QString("CREATE TABLE IF NOT EXISTS %1 (v int PRIMARY KEY)").arg(table)));
    QVERIFY(setup.exec(QString("INSERT INTO %1 VALUES (1) ON CONFLICT DO NOTHING").arg(table)));
    DbAccess access;
    QString statement = QString("INSERT INTO %1 (v) VALUES (2)").arg(table);
    switch (Failure(failure)) {
    case Failure::LockHeld:
        // setup runs on the same connection as other, so the lock is taken inside this transaction
        // and held until the rollback below, well after the insert of DbAccess has given up.
        QVERIFY(other.transaction());
        QVERIFY(setup.exec(QString("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table)));
        break;
    case Failure::StatementTooLong:
        // Sleeps for 30 seconds against a limit of one, so the server cancels it.
        statement = "SELECT pg_sleep(30)";
        break;
    case Failure::SessionEnded: {
        const QStringList pid = access.selectDb("SELECT pg_backend_pid()", {});
        QCOMPARE(pid.size(), 1);
        QVERIFY(setup.exec(QString("SELECT pg_terminate_backend(%1, 10000)").arg(pid[0].toInt())));
        break;
    }
    case Failure::DuplicateKey:
        // The setup above has already stored 1, so this insert violates the primary key.
        statement = QString("INSERT INTO %1 (v) VALUES (1)").arg(table);
        break;
    case Failure::NoSuchColumn:
        statement = QString("INSERT INTO %1 (nosuchcolumn) VALUES (1)").arg(table);
        break;
    }
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!access.executeDb(statement, {}));
    QVERIFY2(timer.elapsed() < FailureBoundMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(access.lastFailurePasses(), passes);
    // Ends the transaction of the observer, so that its DROP TABLE below takes effect at once
    // instead of staying part of an open transaction.
    if (Failure(failure) == Failure::LockHeld)
        QVERIFY(other.rollback());
    // The next statement works, on a new session after a lost one.
    QCOMPARE(access.selectDb("SELECT 'next'", {}), QStringList{"next"});
    QVERIFY(setup.exec(QString("DROP TABLE %1").arg(table)));
}

int main(int argc, char **argv)
{
    // Decided before an application object exists, since a process may have one at a time and
    // childMain() creates its own.
    if (qEnvironmentVariableIsSet("TQ_DBACCESS_CHILD"))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestDbAccess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbaccess.moc"

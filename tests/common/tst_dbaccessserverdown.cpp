// DbAccess while the database server is down and after it comes back: a cluster of this test's
// own, in a network namespace of its own, so the shared server is never touched.

#include "dbaccess.h"
#include "privatedatabase.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QtTest>

namespace {

QStringList messages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages << text;
}

// Keeps the messages that begin with a quotation mark and drops the rest, such as the "##
// dbOpen()." traces. The whole list is emptied, so the next call sees only what is logged after
// this one.
QStringList takeTexts()
{
    // The texts of the operations, without the traces.
    QStringList texts;
    for (const QString &message : qAsConst(messages)) {
        if (message.startsWith('"'))
            texts << message;
    }
    messages.clear();
    return texts;
}

// Only the file path is bound, so each test can store a row that is recognised by its name. The
// date is written with slashes and is expected back with dashes.
const QString insertRow = QStringLiteral(
    "INSERT INTO measure_result_file (filepath, vendorid, jobname, filecreatedate, chartsheets, "
    "chartcurrentsheet, measurecondition, illuminant, observer, densityvalue, uniquedata, filepath2, "
    "kind, filepath3) VALUES (?, 'V', 'J', '2026/01/02 03:04:05.678', 1, 1, 0, 2, 0, 0, '', '', 0, '')");

} // namespace

// Qt runs the slots in the order of their declaration, and here each one builds on the one before.
// They share the cluster, the DbAccess object and the stored rows, so the order must not change
// and a single test cannot run alone.
class TestDbAccessServerDown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void downAtStartThenUp();
    void lostWhileOpenThenBack();
    void restartedWhileIdle();

private:
    // Not created until the middle of the first test, so DbAccess first meets an address where no
    // server answers.
    PrivateDatabase database;
    // A pointer, because the constructor already tries to connect and must run inside the first
    // test. The later tests check it for null in case that test did not get so far.
    DbAccess *access = nullptr;
};

void TestDbAccessServerDown::initTestCase()
{
    qInstallMessageHandler(captureMessage);
}

void TestDbAccessServerDown::downAtStartThenUp()
{
    access = new DbAccess();
    QVERIFY(!access->dbConnected());
    QCOMPARE(takeTexts(), QStringList({"\"dbOpen failed\"", "\"dbOpen end\""}));

    // Every call tries to open the connection again and fails by itself; the failure in the
    // constructor is not final.
    QVERIFY(!access->runTransaction());
    QCOMPARE(takeTexts(), QStringList({"\"DbAccess::runTransaction\"", "\"dbOpen failed\"", "\"dbOpen end\"",
                                       "\"trunsaction Start failed\""}));
    QVERIFY(!access->executeDb(insertRow, {"down.xml"}));
    // The first text, which holds the statement, is skipped here and in the select below.
    QCOMPARE(takeTexts().mid(1), QStringList({"\"dbOpen failed\"", "\"dbOpen end\"", "\"executeDb fail\""}));
    QCOMPARE(access->selectDb("SELECT 1", {}), QStringList());
    QCOMPARE(takeTexts().mid(1), QStringList({"\"'DB Connection' is not open\"", "\"dbOpen failed\"",
                                              "\"dbOpen end\"", "\"selectDb fail\""}));

    QVERIFY2(database.create(), qPrintable(database.error()));
    QVERIFY(access->runTransaction());
    QCOMPARE(takeTexts(), QStringList({"\"DbAccess::runTransaction\"", "\"dbOpen success\"", "\"dbOpen end\"",
                                       "\"runTransaction end\""}));
    QVERIFY(access->executeDb(insertRow, {"up.xml"}));
    QCOMPARE(access->dbCommit(), DbAccess::Committed);
    // Still false although a row was just committed, so dbConnected() does not tell whether the
    // connection can be used now.
    QVERIFY(!access->dbConnected());
    QCOMPARE(QSqlDatabase::connectionNames().count("postgres-conn"), 1);
    QCOMPARE(database.query("SELECT filepath, filecreatedate FROM measure_result_file"),
             QStringList({"up.xml|2026-01-02 03:04:05.678"}));
}

void TestDbAccessServerDown::lostWhileOpenThenBack()
{
    QVERIFY(access);
    QVERIFY(database.isRunning());
    QVERIFY2(database.stop(), qPrintable(database.error()));
    // The first use finds the session gone; nothing is stored and nothing waits.
    QVERIFY(!access->runTransaction() || !access->executeDb(insertRow, {"lost.xml"}));
    QVERIFY(!access->runTransaction());
    QVERIFY(!access->executeDb(insertRow, {"lost2.xml"}));

    QVERIFY2(database.start(), qPrintable(database.error()));
    takeTexts();
    QVERIFY(access->runTransaction());
    QVERIFY(takeTexts().contains("\"dbOpen success\""));
    QVERIFY(access->executeDb(insertRow, {"back.xml"}));
    QCOMPARE(access->dbCommit(), DbAccess::Committed);
    QCOMPARE(QSqlDatabase::connectionNames().count("postgres-conn"), 1);
    // Neither lost.xml nor lost2.xml appears, so a failed insert is not kept and repeated once the
    // server is back.
    QCOMPARE(database.query("SELECT filepath FROM measure_result_file ORDER BY filepath"),
             QStringList({"back.xml", "up.xml"}));
}

// The server restarts while the connection lies idle: the next sheet's first row is stored.
void TestDbAccessServerDown::restartedWhileIdle()
{
    QVERIFY(access);
    QVERIFY2(database.stop(), qPrintable(database.error()));
    QVERIFY2(database.start(), qPrintable(database.error()));
    takeTexts();
    QVERIFY(access->runTransaction());
    // The old session is dead, yet nothing has used it since the restart. runTransaction() must
    // find this out and reopen before it returns, because a loss noticed only at the insert would
    // cost that row. The exact list also rules out a failure text on the way.
    QCOMPARE(takeTexts(), QStringList({"\"DbAccess::runTransaction\"", "\"dbOpen success\"", "\"dbOpen end\"",
                                       "\"runTransaction end\""}));
    QVERIFY(access->executeDb(insertRow, {"restart.xml"}));
    QCOMPARE(access->dbCommit(), DbAccess::Committed);
    QCOMPARE(QSqlDatabase::connectionNames().count("postgres-conn"), 1);
    QCOMPARE(database.query("SELECT filepath FROM measure_result_file ORDER BY filepath"),
             QStringList({"back.xml", "restart.xml", "up.xml"}));
}

TQ_PRIVATE_NETWORK_TEST_MAIN(TestDbAccessServerDown)

#include "tst_dbaccessserverdown.moc"

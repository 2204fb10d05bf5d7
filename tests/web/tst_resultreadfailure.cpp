// The result actions over HTTP on the installed application server while their row query cannot
// be answered (a database cluster of the test's own, stopped, or refusing the statement): each
// answers 500 "file:fail to read the results" after its checks, the rows and files stay, and with
// the database back the same request answers as before. The checks before the query answer as
// ever while the database is stopped.
#include "privatedatabase.h"
#include "webinstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The content of kept.csv on disk. unreadRows() writes it afresh before each fault, and a download
// that succeeds must return these bytes unchanged.
const QByteArray rowFileContent = "content of kept.csv\n";

// The row kept.csv of vendor WRF1, whose raw file kept-raw.csv does not exist.
const char *const insertRow = "INSERT INTO measure_result_file VALUES ('WRF1', 'JOB1', '2014-07-01 09:05:33.250', "
                              "'kept.csv', 1, 1, 0, 0, 0, 0, 'u', 'kept-raw.csv', 1, '')";

// kept.csv names the one inserted row; none.csv matches no row and leads to "parameter:data is not
// found" once the database can be asked.
QByteArray downloadTarget(const QString &id)
{
    return "/measureresultfile/download?" + WebInstall::query({{"measureResultId", id}});
}

// All four parameters besides the id are given, so the request passes the parameter checks and
// gets as far as the row query. With the id alone the answer would be "parameter:measureCondition
// is not specified", which checksBeforeTheQuery() covers.
QByteArray redownloadTarget(const QString &id)
{
    return "/measureresultfile/redownload?"
        + WebInstall::query({{"measureResultId", id}, {"measureCondition", "0"}, {"illuminant", "2"},
                             {"observer", "0"}, {"dataKind", "1"}});
}

// A JSON answer in its compact form, whatever the server's layout; any other answer as it came.
QByteArray answerText(const HttpReply &reply)
{
    // Plain text such as "parameter:data is not found" and an empty body do not parse, give a null
    // document and are returned byte for byte. A JSON object is written without spaces and with
    // its keys sorted, so an expected text must list its keys in alphabetical order.
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    return document.isNull() ? reply.body : document.toJson(QJsonDocument::Compact);
}

} // namespace

// All data rows share one database cluster and one running server. A row may break the database
// only for the length of one request: it has to leave the cluster running and the column kind
// under its own name, or the rows after it fail for the wrong reason.
class TestResultReadFailure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void unreadRows_data();
    void unreadRows();
    void checksBeforeTheQuery_data();
    void checksBeforeTheQuery();

private:
    // Makes the row query fail in the way named by fault ("stopped", "refused"), or mends it.
    bool breakQuery(const QString &fault);
    // Takes the same fault name that breakQuery() was given, as each fault has its own way back.
    bool mendQuery(const QString &fault);
    QStringList rowNames();

    // Declared before web and therefore destroyed after it, so the server's object goes first.
    PrivateDatabase database;
    WebInstall web;
};

// The cluster is created before the server starts, so the server begins with a database it can
// reach.
void TestResultReadFailure::initTestCase()
{
    QVERIFY2(database.create(), qPrintable(database.error()));
    QVERIFY2(web.start(), qPrintable(web.error()));
}

void TestResultReadFailure::cleanupTestCase()
{
    QVERIFY2(web.stop(), qPrintable(web.error()));
}

// "stopped" takes the whole cluster away. Any other name leaves it running and renames the column
// kind, so that the database itself refuses a statement naming that column. The result tells
// whether the fault is really in place; without that check a healthy database could pass for a
// broken one.
bool TestResultReadFailure::breakQuery(const QString &fault)
{
    if (fault == QLatin1String("stopped"))
        return database.stop();
    bool ok = false;
    database.query(QStringLiteral("ALTER TABLE measure_result_file RENAME COLUMN kind TO kind_hidden"), &ok);
    return ok;
}

// Undoes exactly what breakQuery() did. A column left as kind_hidden would make the next rename in
// breakQuery() fail, since kind no longer exists.
bool TestResultReadFailure::mendQuery(const QString &fault)
{
    if (fault == QLatin1String("stopped"))
        return database.start();
    bool ok = false;
    database.query(QStringLiteral("ALTER TABLE measure_result_file RENAME COLUMN kind_hidden TO kind"), &ok);
    return ok;
}

// Asks the database directly and not through the server, so the actions under test cannot colour
// the result. The order makes the list comparable.
QStringList TestResultReadFailure::rowNames()
{
    return database.query(QStringLiteral("SELECT filepath FROM measure_result_file ORDER BY filepath"));
}

// Seven requests under two faults make 14 rows. status, answer and rowsAfter describe the second,
// undisturbed request; the answer during the fault is the same for every row and stands in
// unreadRows().
void TestResultReadFailure::unreadRows_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");       // with the database back
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("rowsAfter");

    const QStringList kept{QStringLiteral("kept.csv")};
    // dateTime stops at the seconds: the row's 09:05:33.250 is listed as 09:05:33.
    const QByteArray listed =
        "{\"measurement\":[{\"chartCurrentSheet\":1,\"dateTime\":\"2014-07-01 09:05:33\",\"densityValue\":0,"
        "\"illuminant\":0,\"jobName\":\"JOB1\",\"measureCondition\":0,\"measureResultId\":\"kept.csv\","
        "\"observer\":0,\"spectroscopy\":1,\"uniqueData\":\"u\"}],\"vendorID\":\"WRF1\"}";
    for (const char *fault : {"stopped", "refused"}) {
        QTest::addRow("%s: index", fault) << fault << QByteArray("GET")
                                          << "/measureresultfile/index?" + WebInstall::query({{"vendorID", "WRF1"}})
                                          << 200 << listed << kept;
        // A vendor without rows gets 200 and an empty list. The failed query must not look like
        // this, which is what an unread error would turn into.
        QTest::addRow("%s: index of no rows", fault)
            << fault << QByteArray("GET") << "/measureresultfile/index?" + WebInstall::query({{"vendorID", "WRF2"}})
            << 200 << QByteArray("{\"measurement\":[],\"vendorID\":\"WRF2\"}") << kept;
        QTest::addRow("%s: download", fault) << fault << QByteArray("GET") << downloadTarget("kept.csv") << 200
                                             << rowFileContent << kept;
        QTest::addRow("%s: download of no row", fault) << fault << QByteArray("GET") << downloadTarget("none.csv")
                                                       << 400 << QByteArray("parameter:data is not found") << kept;
        // The one request that changes anything. During the fault row and file must both survive;
        // the repeated request then removes both.
        QTest::addRow("%s: remove", fault) << fault << QByteArray("DELETE")
                                           << QByteArray("/measureresultfile/remove/kept.csv") << 200 << QByteArray()
                                           << QStringList();
        // This 400 comes after the row was found, because its raw file does not exist, so it also
        // shows that the query worked again.
        QTest::addRow("%s: redownload", fault) << fault << QByteArray("GET") << redownloadTarget("kept.csv") << 400
                                               << QByteArray("failed in input of a file") << kept;
        QTest::addRow("%s: redownload of no row", fault) << fault << QByteArray("GET") << redownloadTarget("none.csv")
                                                         << 400 << QByteArray("parameter:data is not found") << kept;
    }
}

void TestResultReadFailure::unreadRows()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, rowsAfter);
    bool ok = false;
    // A remove in an earlier row may have emptied the table, so each run starts from exactly one
    // known row.
    database.query(QStringLiteral("DELETE FROM measure_result_file; ") + QLatin1String(insertRow), &ok);
    QVERIFY(ok);
    const QString file = web.resultDirectory() + QStringLiteral("/kept.csv");
    QFile written(file);
    QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(written.write(rowFileContent), qint64(rowFileContent.size()));
    written.close();
    // Listed after kept.csv is written and before the fault, so any file created or deleted by the
    // failing request shows in the comparison.
    const QStringList files = QDir(web.resultDirectory()).entryList(QDir::Files);

    // The fault spans exactly one request. It is mended before the reply is compared, because a
    // failed QCOMPARE leaves the function at once and would hand a broken database to the next
    // row.
    QVERIFY(breakQuery(fault));
    HttpReply reply = web.request(method, target);
    QVERIFY(mendQuery(fault));
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.body, QByteArray("file:fail to read the results"));
    QVERIFY(reply.contentType.startsWith("text/plain"));
    QCOMPARE(rowNames(), QStringList{QStringLiteral("kept.csv")});
    QCOMPARE(QDir(web.resultDirectory()).entryList(QDir::Files), files);

    // The server was not restarted, so the very first request after the mending must succeed, even
    // if the stopped cluster cut the server's connections.
    reply = web.request(method, target);
    QCOMPARE(reply.status, status);
    QCOMPARE(answerText(reply), answer);
    QCOMPARE(rowNames(), rowsAfter);
    QCOMPARE(QFile::exists(file), !rowsAfter.isEmpty());
}

void TestResultReadFailure::checksBeforeTheQuery_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("index by POST") << QByteArray("POST") << QByteArray("/measureresultfile/index?vendorID=WRF1") << 400
                                   << QByteArray("method:not get");
    QTest::newRow("index without vendor") << QByteArray("GET") << QByteArray("/measureresultfile/index") << 400
                                          << QByteArray("parameter:vendorId is not specified");
    QTest::newRow("download by POST") << QByteArray("POST") << downloadTarget("kept.csv") << 400
                                      << QByteArray("method:not get");
    QTest::newRow("download without id") << QByteArray("GET") << QByteArray("/measureresultfile/download") << 400
                                         << QByteArray("parameter:data is not found");
    QTest::newRow("remove by GET") << QByteArray("GET") << QByteArray("/measureresultfile/remove/kept.csv") << 400
                                   << QByteArray("method:not delete");
    // This one answers 500 as well, so only the body tells it from a failed read.
    QTest::newRow("remove without id") << QByteArray("DELETE") << QByteArray("/measureresultfile/remove/") << 500
                                       << QByteArray("file:file is not specified");
    QTest::newRow("redownload without condition")
        << QByteArray("GET") << QByteArray("/measureresultfile/redownload?measureResultId=kept.csv") << 400
        << QByteArray("parameter:measureCondition is not specified");
}

void TestResultReadFailure::checksBeforeTheQuery()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    // As in unreadRows(), the database is back before any comparison can leave the function.
    QVERIFY2(database.stop(), qPrintable(database.error()));
    const HttpReply reply = web.request(method, target);
    QVERIFY2(database.start(), qPrintable(database.error()));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, answer);
}

TQ_PRIVATE_NETWORK_TEST_MAIN(TestResultReadFailure)

#include "tst_resultreadfailure.moc"

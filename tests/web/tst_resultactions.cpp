// Result list, download and deletion over HTTP on the installed application server against the
// test database: the checks in order, the JSON answer, the content types, a deletion that
// removes the file only with its row, parallel deletions of one result, and rows whose own file
// name or file leads outside the result directory.
#include "resulttable.h"
#include "webinstall.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Drives the running server with HTTP requests and compares what it answers with what is then
// found in the database and on disk. A test seeds rows through the shared table object and files
// through writeFile(), sends requests through the shared web object, and checks status, body, rows
// and files. The server, its directories and the table live for the whole run, so tests use their
// own file names and clear the main vendor's rows before or after their work. initTestCase() has
// to come first, because it clears leftovers, sets up the refusing trigger and starts the server.
const QString vendor = QStringLiteral("WRA1");
// No test inserts a row for this vendor, which is what lets indexAnswer() expect an empty list for
// it.
const QString emptyVendor = QStringLiteral("WRA2");
const QString refusingVendor = QStringLiteral("WRA3"); // a trigger refuses to delete its rows

// Replaces the whole content of a file. False means the file could not be opened or the write fell
// short; a missing parent directory is such a failure, as QFile does not create one.
bool writeAt(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Stands in a marker for a file that can't be opened, so a comparison after a wrong deletion fails
// with "(missing)" in its message and is told apart from an empty file.
QByteArray readAt(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Builds the address for the actions that take their input as a query, index and download. The
// remove action takes the file name as the last part of the path, so its tests put that address
// together themselves.
QByteArray target(const char *action, std::initializer_list<std::pair<const char *, QString>> items)
{
    return QByteArray("/measureresultfile/") + action + '?' + WebInstall::query(items);
}

} // namespace

// QtTest runs the private slots in the order of their declaration, with initTestCase() before and
// cleanupTestCase() after them. A slot named like another plus "_data" fills the table whose rows
// that other slot is run with, once per row.
class TestResultActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void indexChecks_data();
    void indexChecks();
    void indexAnswer();
    void indexSelection_data();
    void indexSelection();
    void download_data();
    void download();
    void downloadLookup();
    void remove();
    void removeKeepsFileOfRefusedRow();
    void removeChecks();
    void removeInParallel();
    void ownNameLeadsOutside_data();
    void ownNameLeadsOutside();
    void fileIsALink_data();
    void fileIsALink();

private:
    // Gives a complete row of the main vendor that a test can insert as it is or adjust first. The
    // file path doubles as the id the server is asked for.
    ResultRow row(const QString &filepath, const QString &job = QStringLiteral("JOB1"),
                         const QString &unique = QStringLiteral("u"));
    bool writeFile(const QString &name, const QByteArray &content);
    // The files outside the result directory that a row's name or a link might reach, with their
    // contents: "victim.txt" beside it and a chart definition.
    bool writeOutsideFiles();
    void verifyOutsideFiles();
    // A download and then a deletion of the row named id: answered as for a row whose file is
    // missing, the row gone, and no file outside the result directory sent or removed.
    void verifyMissingFileAnswers(const QString &id);
    // The measureResultId values of an index answer, sorted.
    QStringList idsOf(const QByteArray &answer);

    WebInstall web;
    ResultTable table;
};

void TestResultActions::initTestCase()
{
    // Clearing has to precede the trigger below: once that is in place, rows of the refusing
    // vendor can't be deleted, and rows left by an earlier run would stay.
    for (const QString &v : {vendor, emptyVendor, refusingVendor})
        QVERIFY2(table.removeVendor(v), qPrintable(table.error()));
    // The condition spells out the value of refusingVendor, so the two must be changed together.
    QVERIFY2(table.addRefusal("web_results_refuse", "DELETE", "OLD.vendorid = 'WRA3'"), qPrintable(table.error()));
    QVERIFY2(web.start(), qPrintable(web.error()));
}

void TestResultActions::cleanupTestCase()
{
    // The trigger goes first. removeKeepsFileOfRefusedRow() leaves its row in the table, and the
    // loop below can delete it only once nothing refuses.
    QVERIFY2(table.dropRefusal("web_results_refuse"), qPrintable(table.error()));
    for (const QString &v : {vendor, emptyVendor, refusingVendor})
        table.removeVendor(v);
    QVERIFY2(web.stop(), qPrintable(web.error()));
}

ResultRow TestResultActions::row(const QString &filepath, const QString &job, const QString &unique)
{
    ResultRow r;
    r.vendorid = vendor;
    r.jobname = job;
    r.filepath = filepath;
    r.uniquedata = unique;
    // Slashes and milliseconds are there on purpose: indexAnswer() expects this value back as
    // "2014-07-01 09:05:33".
    r.filecreatedate = QStringLiteral("2014/07/01 09:05:33.250");
    r.chartsheets = 1;
    r.chartcurrentsheet = 1;
    return r;
}

bool TestResultActions::writeFile(const QString &name, const QByteArray &content)
{
    return writeAt(web.resultDirectory() + QLatin1Char('/') + name, content);
}

QStringList TestResultActions::idsOf(const QByteArray &answer)
{
    QStringList ids;
    // An answer that isn't a JSON object, or has no "measurement", passes through these calls as
    // empty values and gives an empty list, so callers check the status first.
    for (const QJsonValue &value : QJsonDocument::fromJson(answer).object().value("measurement").toArray())
        ids << value.toObject().value("measureResultId").toString();
    // Makes the comparison independent of the order of the answer. Expected lists must therefore
    // be written in sorted order.
    ids.sort();
    return ids;
}

void TestResultActions::indexChecks_data()
{
    QTest::addColumn<QByteArray>("method");
    // Holds the query already encoded, so a row can also leave it out altogether.
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    const QString ascii511(511, QLatin1Char('a'));
    // The vendor is given here, so the method alone is the reason for the 400. The DELETE row
    // below has no vendor either and still expects the method text, which fixes the method check
    // as the first one.
    QTest::newRow("POST") << QByteArray("POST") << WebInstall::query({{"vendorID", vendor}}) << 400
                          << "method:not get";
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray() << 400 << "method:not get";
    QTest::newRow("no vendor") << QByteArray("GET") << QByteArray() << 400 << "parameter:vendorId is not specified";
    // Breaks two rules at once, no vendor and 513 bytes of unique data. The expected text shows
    // that the vendor is checked before the length.
    QTest::newRow("no vendor, long unique data")
        << QByteArray("GET") << WebInstall::query({{"uniqueData", ascii511 + "aa"}}) << 400
        << "parameter:vendorId is not specified";
    QTest::newRow("empty vendor") << QByteArray("GET") << WebInstall::query({{"vendorID", ""}}) << 400
                                  << "parameter:vendorId is not specified";
    // The limit is inclusive: 511 bytes pass and the 512 of the next row do not.
    QTest::newRow("511 bytes") << QByteArray("GET") << WebInstall::query({{"vendorID", vendor}, {"uniqueData", ascii511}})
                               << 200 << "";
    QTest::newRow("512 bytes") << QByteArray("GET")
                               << WebInstall::query({{"vendorID", vendor}, {"uniqueData", ascii511 + "a"}}) << 400
                               << "parameter:length of unique data is over 511 bytes";
    // The limit counts UTF-8 bytes, not characters. U+3042 takes three, so 200 characters make 600
    // bytes and are refused although 200 is far below 511, while the 170 of the next row make 510
    // and pass.
    QTest::newRow("200 three-byte characters")
        << QByteArray("GET") << WebInstall::query({{"vendorID", vendor}, {"uniqueData", QString(200, QChar(0x3042))}})
        << 400 << "parameter:length of unique data is over 511 bytes";
    QTest::newRow("170 three-byte characters")
        << QByteArray("GET") << WebInstall::query({{"vendorID", vendor}, {"uniqueData", QString(170, QChar(0x3042))}})
        << 200 << "";
}

void TestResultActions::indexChecks()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    QFETCH(QString, text);
    const HttpReply reply = web.request(method, "/measureresultfile/index?" + query);
    QCOMPARE(reply.status, status);
    // An error is a plain text that must match exactly; for a success it is enough here that the
    // body is a JSON object, as its content is checked by indexAnswer() and indexSelection().
    if (status != 200) {
        QCOMPARE(QString::fromUtf8(reply.body), text);
        QVERIFY(reply.contentType.startsWith("text/plain"));
    } else {
        QVERIFY(QJsonDocument::fromJson(reply.body).isObject());
    }
}

void TestResultActions::indexAnswer()
{
    ResultRow raw = row("a1.csv");
    // The numbers differ from the defaults of row() and mostly from one another, so a value
    // delivered under the wrong key shows up.
    raw.chartcurrentsheet = 3;
    raw.measurecondition = 2;
    raw.illuminant = 5;
    raw.observer = 1;
    raw.densityvalue = 12;
    raw.filepath2 = "a1-raw.csv";
    raw.kind = 3;
    raw.filepath3 = "a1-new.csv";
    QVERIFY2(table.insert(raw), qPrintable(table.error()));
    QVERIFY2(table.insert(row("a2.xml", "JOB2", "other")), qPrintable(table.error()));

    HttpReply reply = web.get(target("index", {{"vendorID", vendor}, {"jobName", "JOB1"}}));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.contentType.startsWith("application/json"));
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(answer.value("vendorID").toString(), vendor);
    const QJsonArray measurement = answer.value("measurement").toArray();
    QCOMPARE(measurement.size(), 1);
    // The object is compared as a whole, so an additional key in the answer fails the test just
    // like a missing or wrong one. The number of chart sheets and the second and third file names
    // are set in the row but must not appear.
    const QJsonObject expected{{"jobName", "JOB1"},        {"chartCurrentSheet", 3}, {"uniqueData", "u"},
                               {"dateTime", "2014-07-01 09:05:33"}, {"measureCondition", 2}, {"illuminant", 5},
                               {"observer", 1},            {"densityValue", 12},     {"measureResultId", "a1.csv"},
                               {"spectroscopy", 1}};
    QCOMPARE(measurement.at(0).toObject(), expected);

    reply = web.get(target("index", {{"vendorID", vendor}, {"jobName", "JOB2"}}));
    const QJsonObject second = QJsonDocument::fromJson(reply.body).object().value("measurement").toArray().at(0).toObject();
    // The default of -1 keeps a missing key from passing as 0. This row was inserted without a
    // second or third file name and without a kind, unlike the first one, which gives 1.
    QCOMPARE(second.value("spectroscopy").toInt(-1), 0);

    reply = web.get(target("index", {{"vendorID", emptyVendor}}));
    QCOMPARE(reply.status, 200);
    // No rows is still a success with an empty array, not an error or a missing key. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(QJsonDocument::fromJson(reply.body).object(),
             (QJsonObject{{"vendorID", emptyVendor}, {"measurement", QJsonArray()}}));
    QVERIFY(table.removeVendor(vendor));
}

void TestResultActions::indexSelection_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("unique");
    QTest::addColumn<QStringList>("ids");
    // An empty job or unique data does not filter: both are sent as empty parameters and all four
    // rows come back.
    QTest::newRow("vendor only") << "" << "" << QStringList{"s1.csv", "s2.csv", "s3.csv", "s4.csv"};
    QTest::newRow("job") << "JOBA" << "" << QStringList{"s1.csv", "s2.csv"};
    QTest::newRow("prefix, any case") << "" << "ab" << QStringList{"s1.csv", "s3.csv"};
    QTest::newRow("job and prefix") << "JOBA" << "AB" << QStringList{"s1.csv"};
    // Unique data is matched as a prefix in which the SQL wildcards keep their meaning. "a_" finds
    // "ABcd" and "abXX", and "%9" below finds "x9"; taken literally, neither would match a row.
    QTest::newRow("underscore is a pattern") << "" << "a_" << QStringList{"s1.csv", "s3.csv"};
    QTest::newRow("percent is a pattern") << "" << "%9" << QStringList{"s4.csv"};
    // Were the quote to end the SQL string, the condition would hold for every row. As a plain
    // value it equals no job name, so the list is empty.
    QTest::newRow("quote is a value") << "' OR '1'='1" << "" << QStringList();
}

void TestResultActions::indexSelection()
{
    QFETCH(QString, job);
    QFETCH(QString, unique);
    QFETCH(QStringList, ids);
    // A failed check leaves the test function at once and skips the clearing at its end, so rows
    // of the previous data set may still be there.
    QVERIFY(table.removeVendor(vendor));
    QVERIFY2(table.insert(row("s1.csv", "JOBA", "ABcd")), qPrintable(table.error()));
    QVERIFY2(table.insert(row("s2.csv", "JOBA", "xyz")), qPrintable(table.error()));
    QVERIFY2(table.insert(row("s3.csv", "JOBB", "abXX")), qPrintable(table.error()));
    QVERIFY2(table.insert(row("s4.csv", "JOBB", "x9")), qPrintable(table.error()));
    const HttpReply reply = web.get(target("index", {{"vendorID", vendor}, {"jobName", job}, {"uniqueData", unique}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(idsOf(reply.body), ids);
    QVERIFY(table.removeVendor(vendor));
}

void TestResultActions::download_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contentType");
    // The extension is compared without regard to case, as with "Xml" further down.
    QTest::newRow("tsv upper case") << "d1.TSV" << QByteArray("text/tab-separated-values");
    QTest::newRow("tsv") << "d2.tsv" << QByteArray("text/tab-separated-values");
    QTest::newRow("csv") << "d3.csv" << QByteArray("text/csv");
    QTest::newRow("xml") << "d4.Xml" << QByteArray("text/xml");
    // Without a dot the whole name serves as the extension, hence "text/d5".
    QTest::newRow("no extension") << "d5" << QByteArray("text/d5");
}

void TestResultActions::download()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contentType);
    const QByteArray content = "content of " + name.toUtf8() + "\n";
    QVERIFY(writeFile(name, content));
    QVERIFY2(table.insert(row(name)), qPrintable(table.error()));
    const HttpReply reply = web.get(target("download", {{"measureResultId", name}}));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, contentType);
    QCOMPARE(reply.body, content);
    QVERIFY(table.removeVendor(vendor));
}

void TestResultActions::downloadLookup()
{
    QVERIFY(writeFile("case.csv", "x"));
    QVERIFY2(table.insert(row("case.csv")), qPrintable(table.error()));
    // A name in another case, no parameter and an empty one all get the answer for an unknown row:
    // the lookup distinguishes case, and an absent id is not reported separately.
    for (const QByteArray &query : {WebInstall::query({{"measureResultId", "CASE.csv"}}), QByteArray(),
                                    WebInstall::query({{"measureResultId", ""}})}) {
        const HttpReply reply = web.get("/measureresultfile/download?" + query);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.body, QByteArray("parameter:data is not found"));
    }
    HttpReply reply = web.request("POST", target("download", {{"measureResultId", "case.csv"}}));
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body, QByteArray("method:not get"));
    // A row whose file is gone: the server's own answer for a missing file.
    QVERIFY(QFile::remove(web.resultDirectory() + "/case.csv"));
    // The row is still there, so this is 404 and not the 400 given above when no row is found.
    reply = web.get(target("download", {{"measureResultId", "case.csv"}}));
    QCOMPARE(reply.status, 404);
    QVERIFY(table.removeVendor(vendor));
}

void TestResultActions::remove()
{
    // Names three files in one row, to show that the deletion takes the file of the first name and
    // leaves the other two.
    ResultRow regenerated = row("r1.csv");
    regenerated.filepath2 = "r1-raw.csv";
    regenerated.filepath3 = "r1-new.csv";
    QVERIFY2(table.insert(regenerated), qPrintable(table.error()));
    for (const char *name : {"r1.csv", "r1-raw.csv", "r1-new.csv"})
        QVERIFY(writeFile(name, "x"));
    HttpReply reply = web.request("DELETE", "/measureresultfile/remove/r1.csv");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray());
    ResultRow back;
    QVERIFY(!table.find("r1.csv", back));
    const QStringList files = QDir(web.resultDirectory()).entryList(QDir::Files);
    QVERIFY(!files.contains("r1.csv"));
    QVERIFY(files.contains("r1-raw.csv"));
    QVERIFY(files.contains("r1-new.csv"));

    // No row of that name: nothing changes, success all the same.
    QVERIFY(writeFile("R2.csv", "x"));
    QVERIFY2(table.insert(row("R2.csv")), qPrintable(table.error()));
    reply = web.request("DELETE", "/measureresultfile/remove/r2.csv");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray());
    QVERIFY(table.find("R2.csv", back));
    QVERIFY(QFile::exists(web.resultDirectory() + "/R2.csv"));
    QVERIFY(table.removeVendor(vendor));
}

void TestResultActions::removeKeepsFileOfRefusedRow()
{
    ResultRow refused = row("refused.csv");
    refused.vendorid = refusingVendor;
    QVERIFY2(table.insert(refused), qPrintable(table.error()));
    QVERIFY(writeFile("refused.csv", "x"));
    const HttpReply reply = web.request("DELETE", "/measureresultfile/remove/refused.csv");
    QCOMPARE(reply.status, 500);
    // Only the prefix is fixed; the rest of the message is left open.
    QVERIFY2(reply.body.startsWith("file:"), reply.body.constData());
    QVERIFY(reply.contentType.startsWith("text/plain"));
    ResultRow back;
    QVERIFY(table.find("refused.csv", back));
    QVERIFY(QFile::exists(web.resultDirectory() + "/refused.csv"));
}

void TestResultActions::removeChecks()
{
    QVERIFY(writeFile("m1.csv", "x"));
    QVERIFY2(table.insert(row("m1.csv")), qPrintable(table.error()));
    HttpReply reply = web.request("GET", "/measureresultfile/remove/m1.csv");
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body, QByteArray("method:not delete"));
    // The name is empty here. Unlike a name without a row, which counts as success, this is an
    // error.
    reply = web.request("DELETE", "/measureresultfile/remove/");
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.body, QByteArray("file:file is not specified"));
    ResultRow back;
    QVERIFY(table.find("m1.csv", back));
    QVERIFY(QFile::exists(web.resultDirectory() + "/m1.csv"));
    // Decoded, these are "../chart_file", ".." and "m1.csv" followed by a zero byte. None of them
    // is the name of a row, so the answer is the 200 for a missing row and nothing may be removed.
    // The last one would reach the existing m1.csv if the name were cut off at the zero byte.
    for (const QByteArray &argument : {QByteArray("..%2Fchart_file"), QByteArray("%2E%2E"), QByteArray("m1.csv%00")}) {
        reply = web.request("DELETE", "/measureresultfile/remove/" + argument);
        QCOMPARE(reply.status, 200);
    }
    QVERIFY(QDir(web.chartDirectory()).exists());
    QVERIFY(QFile::exists(web.resultDirectory() + "/m1.csv"));
    QVERIFY(table.removeVendor(vendor));
}

// Deletions of one result that run at once: one of them deletes the row and the file, the others
// find the row already gone, which is the answer for a missing row.
void TestResultActions::removeInParallel()
{
    const int rounds = 10;
    const int deletions = 8;
    QMap<QByteArray, int> answers; // status and body: how often
    for (int round = 0; round < rounds; ++round) {
        const QString name = QStringLiteral("parallel%1.csv").arg(round);
        QVERIFY(writeFile(name, "x"));
        QVERIFY2(table.insert(row(name)), qPrintable(table.error()));
        // Sized before the threads start, so the elements stay where they are and each thread
        // writes to its own one without a lock.
        std::vector<HttpReply> replies(deletions);
        std::vector<std::thread> threads;
        for (HttpReply &reply : replies)
            threads.emplace_back([&] { reply = web.request("DELETE", "/measureresultfile/remove/" + name.toUtf8()); });
        // Checks have to wait until all threads are joined: a failed QVERIFY returns from the
        // function, and destroying a std::thread that is still joinable ends the program.
        for (std::thread &thread : threads)
            thread.join();
        for (const HttpReply &reply : replies)
            ++answers[QByteArray::number(reply.status) + " \"" + reply.body + '"'];
        ResultRow back;
        QVERIFY(!table.find(name, back));
        QVERIFY(!QFile::exists(web.resultDirectory() + QLatin1Char('/') + name));
    }
    // Joins the distinct answers with their counts into one text, so a failure shows which other
    // answers came and how often. With 10 rounds of 8 deletions the only accepted text is 200 with
    // an empty body, x80.
    QStringList tally;
    for (auto answer = answers.cbegin(); answer != answers.cend(); ++answer)
        tally << QStringLiteral("%1 x%2").arg(QString::fromUtf8(answer.key())).arg(answer.value());
    QCOMPARE(tally.join(", "), QStringLiteral("200 \"\" x%1").arg(rounds * deletions));
}

bool TestResultActions::writeOutsideFiles()
{
    // The names must agree with the paths in the two data functions below. The subdirectory is
    // created before its file, since writing does not create it.
    return writeAt(web.dataDirectory() + "/victim.txt", "victim\n")
           && writeAt(web.chartDirectory() + "/WRA1_JOB1_1.json", "{\"chart\": 1}\n")
           && QDir().mkpath(web.resultDirectory() + "/sub") && writeFile("sub/inner.csv", "inner\n");
}

void TestResultActions::verifyOutsideFiles()
{
    QCOMPARE(readAt(web.dataDirectory() + "/victim.txt"), QByteArray("victim\n"));
    QCOMPARE(readAt(web.chartDirectory() + "/WRA1_JOB1_1.json"), QByteArray("{\"chart\": 1}\n"));
    QCOMPARE(readAt(web.resultDirectory() + "/sub/inner.csv"), QByteArray("inner\n"));
}

void TestResultActions::verifyMissingFileAnswers(const QString &id)
{
    // The download has to come before the deletion: once the row is gone, it would be answered
    // with 400 instead of 404.
    HttpReply reply = web.get(target("download", {{"measureResultId", id}}));
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.body, QByteArray("Not Found\n"));
    // The dot is encoded too, which toPercentEncoding() would otherwise leave alone.
    // "../victim.txt" travels as "%2E%2E%2Fvictim%2Etxt", so no part of the address is a plain
    // ".." that could be resolved on the way before the action sees the name.
    reply = web.request("DELETE", "/measureresultfile/remove/" + QUrl::toPercentEncoding(id, QByteArray(), "."));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray());
    ResultRow back;
    QVERIFY(!table.find(id, back));
    verifyOutsideFiles();
}

// The table is outside input: a row's own file name that leads out of the result directory names
// no file of the row.
void TestResultActions::ownNameLeadsOutside_data()
{
    QTest::addColumn<QString>("filepath");
    QTest::newRow("beside the directory") << "../victim.txt";
    QTest::newRow("the chart definition") << "../chart_file/WRA1_JOB1_1.json";
    // Leaves the data directory and enters it again by name, reaching the same victim.txt as the
    // first row by a longer path.
    QTest::newRow("two levels up and back") << "../../data/victim.txt";
    QTest::newRow("a subdirectory's file") << "sub/inner.csv";
    // This and the next row name directories instead of files.
    QTest::newRow("..") << "..";
    QTest::newRow(".") << ".";
}

void TestResultActions::ownNameLeadsOutside()
{
    QFETCH(QString, filepath);
    QVERIFY(table.removeVendor(vendor));
    QVERIFY(writeOutsideFiles());
    QVERIFY2(table.insert(row(filepath)), qPrintable(table.error()));
    verifyMissingFileAnswers(filepath);
}

// A symbolic link planted in the result directory under a row's file name is not followed.
void TestResultActions::fileIsALink_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("a file beside the directory") << "../victim.txt";
    QTest::newRow("the chart definition") << "../chart_file/WRA1_JOB1_1.json";
    QTest::newRow("a subdirectory's file") << "sub/inner.csv";
    // "DATA" is a placeholder that the test replaces with the path of the data directory. The
    // relative targets above are resolved from the directory that holds the link.
    QTest::newRow("by its absolute path") << "DATA/victim.txt";
}

void TestResultActions::fileIsALink()
{
    // Hides the function target() inside this test; the requests are made by
    // verifyMissingFileAnswers().
    QFETCH(QString, target);
    QVERIFY(table.removeVendor(vendor));
    QVERIFY(writeOutsideFiles());
    const QString link = web.resultDirectory() + "/linked.csv";
    // QFile::link() fails if the name is taken, for instance by a link left from a failed data
    // set. The result is ignored because usually there is nothing to remove; for a link, the link
    // itself goes and not its target.
    QFile::remove(link);
    QVERIFY(QFile::link(QString(target).replace("DATA", web.dataDirectory()), link));
    QVERIFY2(table.insert(row("linked.csv")), qPrintable(table.error()));
    verifyMissingFileAnswers("linked.csv");
    // The deletion takes away the link while its target stays, as verified just before.
    // isSymLink() looks at the link itself, whereas exists() would follow it and report a dangling
    // link as absent.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Supplies main() with a core application, as no GUI is needed. The moc output is included below
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestResultActions)
#include "tst_resultactions.moc"

// The result model and the two info models against a PostgreSQL cluster of this test's own.

#include "chartinfo.h"
#include "measureresultfile.h"
#include "privatedatabase.h"
#include "qrcodeinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

#include <ctime>

namespace {

// One row of the fixture: vendor, job, unique data, file name.
struct Row
{
    const char *vendor;
    const char *job;
    const char *unique;
    // Tells the rows apart in the expected results and is the key of the table, so it must differ
    // between all the rows, patternRows included.
    const char *file;
};

// The unique data is picked for the prefix search: ABcdef and abXYZ differ in case, aXb, a%b and
// a_b differ only in a middle character that may be a pattern sign, and one is empty. Other tests
// rely on there being seven rows, six of them of V1.
const Row fixture[] = {
    {"V1", "J1", "ABcdef", "f1.csv"}, {"V1", "J2", "abXYZ", "f2.csv"}, {"V1", "J1", "aXb", "f3.csv"},
    {"V1", "J1", "a%b", "f4.csv"},    {"V1", "J1", "a_b", "f5.csv"},   {"V2", "J1", "ABcdef", "f6.csv"},
    {"V1", "J1", "", "f7.csv"},
};

// Rows of the listing test beside the fixture: pattern characters in the stored unique data.
const Row patternRows[] = {{"V3", "J1", "a\\b", "f8.csv"}, {"V3", "J1", "a%c", "f9.csv"}};

// A set, because the order of the rows is not part of what is tested.
QSet<QString> fileNames(const QList<MeasureResultFile> &models)
{
    QSet<QString> names;
    for (const MeasureResultFile &model : models)
        names.insert(model.filepath());
    return names;
}

// Names are split at spaces, so a file name in the data rows cannot contain one. Skipping empty
// parts turns "" into the empty set instead of a set with one empty name.
QSet<QString> setOf(const QString &names)
{
    const QStringList list = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

// Slots run in the order of declaration, and emptyTables relies on it: it must come before the
// first insert. The later tests that read rows clear their tables and fill them again themselves.
class TestModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyTables();
    void list_data();
    void list();
    void getByVendorAndJob();
    void countAndJson();
    void fileFullPath_data();
    void fileFullPath();
    void deleteFile();
    void copyOnWrite();
    void boundValuesRoundTrip();
    void createFailures();
    void queryFailureWhileTheServerIsDown();
    void infoModels();

private:
    bool loadFixture();
    bool insertRows(const Row *rows, const Row *end);

    PrivateDatabase database;
    QTemporaryDir work;
};

void TestModels::initTestCase()
{
    // First of all, since the server's time zone is asked for just below.
    QVERIFY2(database.create(), qPrintable(database.error()));
    // A local time zone other than the server's: stored times are wall-clock times all the same.
    const QStringList serverZone = database.query(QStringLiteral("SHOW timezone"));
    // Picks a zone that differs from the server's: a server on Asia/Tokyo gives America/New_York,
    // any other gives Asia/Tokyo. With equal zones a wrong conversion of stored times could go
    // unnoticed.
    qputenv("TZ", serverZone.value(0) == QLatin1String("Asia/Tokyo") ? "America/New_York" : "Asia/Tokyo");
    // Makes the C library read the changed TZ in the running process.
    tzset();
    // The result directory lies at ../../../data/measure_result_file from the working directory.
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("a/b/c")));
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("data/measure_result_file")));
    // Three levels up from a/b/c is the temporary directory itself, so the relative path of the
    // models ends in the data directory made above.
    QVERIFY(QDir::setCurrent(work.filePath(QStringLiteral("a/b/c"))));
}

// Deleting first gives each caller the same seven rows, whatever an earlier test or data row left.
// If the delete fails, nothing is inserted.
bool TestModels::loadFixture()
{
    bool ok = false;
    database.query(QStringLiteral("DELETE FROM measure_result_file"), &ok);
    return ok && insertRows(std::begin(fixture), std::end(fixture));
}

// Takes the half-open range from rows up to, but not including, end, and stops at the first
// statement that fails.
bool TestModels::insertRows(const Row *rows, const Row *end)
{
    bool ok = false;
    for (const Row *row = rows; row != end; ++row) {
        // No columns are named, so the values follow the order of the table, with the file (%4)
        // ahead of the unique data (%3). The single arg() call with four texts fills all places in
        // one pass and does not search the inserted texts for placeholders. They go between quotes
        // unescaped, so a row must not contain a single quote.
        database.query(QStringLiteral("INSERT INTO measure_result_file VALUES ('%1', '%2', '2014-07-01 09:05:33.250', "
                                      "'%4', 3, 2, 1, 2, 0, 5, '%3', '', 1, '')")
                           .arg(QLatin1String(row->vendor), QLatin1String(row->job), QLatin1String(row->unique),
                                QLatin1String(row->file)),
                       &ok);
        if (!ok)
            return false;
    }
    return true;
}

// Tables without rows are a normal result: empty lists, null objects and a count of 0, as opposed
// to the -1 that count() gives when the query fails.
void TestModels::emptyTables()
{
    QVERIFY(MeasureResultFile::getAll().isEmpty());
    QVERIFY(MeasureResultFile::getMeasureResultFileList("V1", "", "").isEmpty());
    QVERIFY(MeasureResultFile::get("V1").isEmpty());
    QCOMPARE(MeasureResultFile::count(), 0);
    QCOMPARE(MeasureResultFile::getAllJson(), QJsonArray());
    QCOMPARE(ChartInfo::count(), 0);
    QVERIFY(ChartInfo::getAll().isEmpty());
    QVERIFY(ChartInfo::get(1).isNull());
    QCOMPARE(QrCodeInfo::getAllJson(), QJsonArray());
}

void TestModels::list_data()
{
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("unique");
    QTest::addColumn<QString>("files");
    // Empty job and unique data mean no restriction, so f7.csv with its empty unique data is found
    // as well.
    QTest::newRow("vendor only") << "V1" << "" << "" << "f1.csv f2.csv f3.csv f4.csv f5.csv f7.csv";
    QTest::newRow("vendor and job") << "V1" << "J1" << "" << "f1.csv f3.csv f4.csv f5.csv f7.csv";
    // The prefix is compared without regard to case: "ab" finds ABcdef and abXYZ. aXb does not
    // match, as its second letter is another one.
    QTest::newRow("prefix lower") << "V1" << "" << "ab" << "f1.csv f2.csv";
    QTest::newRow("prefix upper") << "V1" << "" << "AB" << "f1.csv f2.csv";
    QTest::newRow("prefix mixed") << "V1" << "" << "aB" << "f1.csv f2.csv";
    QTest::newRow("prefix and job") << "V1" << "J2" << "ab" << "f2.csv";
    QTest::newRow("whole text") << "V1" << "" << "abxyz" << "f2.csv";
    // One letter more than abXYZ, so the stored text is only a beginning of what is sought and
    // does not match.
    QTest::newRow("longer than any") << "V1" << "" << "abxyzz" << "";
    // The percent sign stands for any run of characters, so everything that begins with a or A is
    // found; only the empty text of f7.csv drops out.
    QTest::newRow("percent is a pattern") << "V1" << "" << "a%" << "f1.csv f2.csv f3.csv f4.csv f5.csv";
    // The underscore stands for exactly one character: aXb, a%b and a_b fit, while ABcdef and
    // abXYZ have no b in third place.
    QTest::newRow("underscore is a pattern") << "V1" << "" << "a_b" << "f3.csv f4.csv f5.csv";
    // The text sought is a single backslash after the a, and it matches as an ordinary character.
    QTest::newRow("backslash prefix") << "V3" << "" << "a\\" << "f8.csv";
    QTest::newRow("backslash whole text") << "V3" << "" << "a\\b" << "f8.csv";
    // The backslash does not escape the percent sign: it matches itself and the sign stays a
    // pattern, which finds a\b. Were it an escape, the search would be for a literal "a%" and find
    // f9.csv instead.
    QTest::newRow("percent after a backslash") << "V3" << "" << "a\\%" << "f8.csv";
    QTest::newRow("other vendor") << "V2" << "" << "" << "f6.csv";
    // Unlike an empty job, an empty vendor is a value to compare with, and no row has it.
    QTest::newRow("empty vendor") << "" << "" << "" << "";
    QTest::newRow("vendor case matters") << "v1" << "" << "" << "";
    QTest::newRow("job case matters") << "V1" << "j1" << "" << "";
    // Taken as plain text that matches nothing; the row count at the end of list() shows that the
    // table is still there and complete.
    QTest::newRow("statement text") << "V1" << "" << "'; DROP TABLE measure_result_file; --" << "";
    QTest::newRow("statement in vendor") << "V1' OR '1'='1" << "" << "" << "";
}

void TestModels::list()
{
    QFETCH(QString, vendor);
    QFETCH(QString, job);
    QFETCH(QString, unique);
    QFETCH(QString, files);
    // Runs for every data row, so the expected names do not depend on the rows before.
    QVERIFY(loadFixture());
    QVERIFY(insertRows(std::begin(patternRows), std::end(patternRows)));
    QCOMPARE(fileNames(MeasureResultFile::getMeasureResultFileList(vendor, job, unique)), setOf(files));
    // Seven rows of the fixture and two with pattern characters make 9.
    QCOMPARE(MeasureResultFile::count(), int(std::size(fixture) + std::size(patternRows)));
}

void TestModels::getByVendorAndJob()
{
    QVERIFY(loadFixture());
    QCOMPARE(fileNames(MeasureResultFile::get("V1")), setOf("f1.csv f2.csv f3.csv f4.csv f5.csv f7.csv"));
    // An empty job gives the same result as leaving the job out.
    QCOMPARE(fileNames(MeasureResultFile::get("V1", "")), setOf("f1.csv f2.csv f3.csv f4.csv f5.csv f7.csv"));
    QCOMPARE(fileNames(MeasureResultFile::get("V1", "J2")), setOf("f2.csv"));
    QCOMPARE(fileNames(MeasureResultFile::get("v1")), QSet<QString>());
    QCOMPARE(fileNames(MeasureResultFile::getAll()), setOf("f1.csv f2.csv f3.csv f4.csv f5.csv f6.csv f7.csv"));

    // V2 has one row, so its place in the list is certain. On an empty list value(0) returns a
    // default-constructed model, which the next check would catch.
    const MeasureResultFile row = MeasureResultFile::get("V2").value(0);
    QVERIFY(!row.isNull());
    QCOMPARE(row.vendorid(), QString("V2"));
    QCOMPARE(row.jobname(), QString("J1"));
    // The time comes back with the very digits that were inserted, milliseconds included, although
    // the server and this process are in different zones.
    QCOMPARE(row.filecreatedate(), QDateTime(QDate(2014, 7, 1), QTime(9, 5, 33, 250)));
    // The numbers are those of insertRows in table order: 3, 2, 1, 2, 0, 5. Neighbours differ, so
    // two adjacent columns read in the wrong order would show.
    QCOMPARE(row.chartsheets(), 3);
    QCOMPARE(row.chartcurrentsheet(), 2);
    QCOMPARE(row.measurecondition(), 1);
    QCOMPARE(row.illuminant(), 2);
    QCOMPARE(row.observer(), 0);
    QCOMPARE(row.densityvalue(), 5);
    QCOMPARE(row.uniquedata(), QString("ABcdef"));
    QCOMPARE(row.filepath2(), QString());
    QCOMPARE(row.kind(), 1);
    QCOMPARE(row.filepath3(), QString());
}

void TestModels::countAndJson()
{
    QVERIFY(loadFixture());
    QCOMPARE(MeasureResultFile::count(), 7);
    const QJsonArray all = MeasureResultFile::getAllJson();
    QCOMPARE(all.size(), 7);
    const QJsonObject first = all.at(0).toObject();
    // QJsonObject keeps its keys sorted, so the list has to be in alphabetical order. Comparing
    // all of it catches a surplus key as well as a missing one.
    const QStringList keys{"chartcurrentsheet", "chartsheets", "densityvalue", "filecreatedate", "filepath",
                           "filepath2", "filepath3", "illuminant", "jobname", "kind", "measurecondition", "observer",
                           "uniquedata", "vendorid"};
    QCOMPARE(first.keys(), keys);
    // It does not matter which row comes first, as all seven have kind 1.
    QCOMPARE(first.value("kind").toInt(), 1);
}

void TestModels::fileFullPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("uuid") << "0f8fad5b-d9cb-469f-a165-70867728950e.xml";
    // Placeholders in a file name must come through untouched, which would fail if the path were
    // built by filling in the name and then calling arg() again.
    QTest::newRow("placeholders") << "%1 %2 a.csv";
    // An empty name leaves the directory with its closing slash.
    QTest::newRow("empty") << "";
}

void TestModels::fileFullPath()
{
    QFETCH(QString, name);
    MeasureResultFile model;
    model.setFilepath(name);
    QCOMPARE(MeasureResultFile::directoryPath(), QString("../../../data/measure_result_file"));
    QCOMPARE(model.fileFullPath(), "../../../data/measure_result_file/" + name);
}

void TestModels::deleteFile()
{
    MeasureResultFile model;
    model.setFilepath("gone.csv");
    QFile file(model.fileFullPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The file was created through the model's relative path and is looked up here by its absolute
    // one, which proves that both lead to the same place.
    QVERIFY(QFile::exists(work.filePath("data/measure_result_file/gone.csv")));
    model.deleteFile();
    QVERIFY(!file.exists());
    model.deleteFile(); // missing: nothing happens
}

void TestModels::copyOnWrite()
{
    MeasureResultFile a;
    a.setJobname("old");
    MeasureResultFile b;
    // Assigned in a statement of its own, so that the assignment operator is tested and not the
    // copy constructor, whose turn comes with c.
    b = a;
    QCOMPARE(b.jobname(), QString("old"));
    b.setJobname("new");
    QCOMPARE(a.jobname(), QString("old"));
    QCOMPARE(b.jobname(), QString("new"));
    a = b;
    // Now the source of the first copy is the one written to: b keeps the kind 0 it started with,
    // so a change on either side separates the two.
    a.setKind(4);
    QCOMPARE(b.kind(), 0);
    QCOMPARE(a.jobname(), QString("new"));

    const MeasureResultFile c(a);
    a.setJobname("third");
    QCOMPARE(c.jobname(), QString("new"));
    QCOMPARE(c.kind(), 4);
}

void TestModels::boundValuesRoundTrip()
{
    bool ok = false;
    database.query(QStringLiteral("DELETE FROM measure_result_file"), &ok);
    QVERIFY(ok);
    // The texts hold quotes, backslashes, a comment sign and pattern characters. The backslash at
    // the very end would swallow the closing quote if the value were pasted into a statement that
    // treats it as an escape.
    const QString vendor = QStringLiteral("O'Brien\\");
    const QString job = QStringLiteral("a\\'b\"; --");
    const QString unique = QStringLiteral("x'y\\z%_");
    const QString file = QStringLiteral("it's \\ a.csv");
    const QDateTime created(QDate(2026, 1, 2), QTime(3, 4, 5, 678));
    MeasureResultFile model = MeasureResultFile::create(vendor, job, created, file, 2, 1, unique);
    QVERIFY(!model.isNull());
    QCOMPARE(model.filepath(), file);
    // Read back past the model. Each row arrives as one text with its columns joined by "|", so
    // the empty filepath2 shows as two bars in a row. to_char formats the time on the server,
    // which keeps client-side conversion out of the comparison.
    QCOMPARE(database.query("SELECT vendorid, jobname, uniquedata, filepath, kind, filepath2, "
                            "to_char(filecreatedate, 'YYYY-MM-DD HH24:MI:SS.MS') FROM measure_result_file"),
             QStringList{vendor + '|' + job + '|' + unique + '|' + file + "|0||2026-01-02 03:04:05.678"});

    MeasureResultFile found = MeasureResultFile::get(vendor, job).value(0);
    QCOMPARE(found.uniquedata(), unique);
    QCOMPARE(found.filecreatedate(), created);
    // 7 milliseconds must be stored as .007; a fraction written without leading zeros would turn
    // into .7 and come back as 700.
    const QDateTime regenerated(QDate(2026, 2, 3), QTime(4, 5, 6, 7));
    found.setFilecreatedate(regenerated);
    found.setFilepath3(QStringLiteral("new'\\.csv"));
    QVERIFY(found.update());
    // Fetched anew, so the comparison is with the table and not with what the setters put into
    // found.
    const MeasureResultFile again = MeasureResultFile::getAll().value(0);
    QCOMPARE(again.filepath3(), QString("new'\\.csv"));
    QCOMPARE(again.filecreatedate(), regenerated);
    QCOMPARE(database.query("SELECT to_char(filecreatedate, 'YYYY-MM-DD HH24:MI:SS.MS') FROM measure_result_file"),
             QStringList{"2026-02-03 04:05:06.007"});
    // A time in another zone is stored as the local wall-clock time it stands for.
    found.setFilecreatedate(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    QVERIFY(found.update());
    QCOMPARE(MeasureResultFile::getAll().value(0).filecreatedate(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    QCOMPARE(again.vendorid(), vendor);

    // remove() changes the object, so it needs a copy of the const model. The second copy, gone,
    // still describes the row after it has been deleted.
    MeasureResultFile other = again;
    QVERIFY(other.remove());
    QCOMPARE(MeasureResultFile::count(), 0);
    MeasureResultFile gone = again;
    QVERIFY(!gone.remove());
    // Tells a row that is not there from a statement that failed; both make remove() and update()
    // return false. The failed statement is tested with the server down.
    QVERIFY(gone.rowMissing());
    QVERIFY(!gone.update());
    QVERIFY(gone.rowMissing());
}

void TestModels::createFailures()
{
    QVERIFY(loadFixture());
    // The key exists already.
    const MeasureResultFile duplicate =
        MeasureResultFile::create("V9", "J9", QDateTime::currentDateTime(), "f1.csv", 1, 1, "u");
    QVERIFY(duplicate.isNull());
    // After a failed insert the object is empty and does not hold on to the values it was given.
    QCOMPARE(duplicate.filepath(), QString());
    QCOMPARE(duplicate.vendorid(), QString());

    const QVariantMap values{{"vendorid", "V9"}, {"filepath", "f2.csv"}, {"filecreatedate", QDateTime::currentDateTime()}};
    const MeasureResultFile fromMap = MeasureResultFile::create(values);
    QVERIFY(fromMap.isNull());
    QCOMPARE(fromMap.vendorid(), QString());

    // Only the file name and the kind change, so the success that follows shows that the taken key
    // was the reason for the refusal.
    QVariantMap fresh = values;
    fresh["filepath"] = "fresh.csv";
    fresh["kind"] = 3;
    const MeasureResultFile created = MeasureResultFile::create(fresh);
    QVERIFY(!created.isNull());
    QCOMPARE(created.kind(), 3);
    // Also proves that the two refused attempts left no row for V9.
    QCOMPARE(fileNames(MeasureResultFile::get("V9")), setOf("fresh.csv"));
}

void TestModels::queryFailureWhileTheServerIsDown()
{
    QVERIFY(loadFixture());
    QCOMPARE(MeasureResultFile::count(), 7);
    // Loaded while the server still runs, so that there is a model with an existing row to remove
    // and update after the stop.
    MeasureResultFile kept = MeasureResultFile::getAll().value(0);
    QVERIFY2(database.stop(), qPrintable(database.error()));
    // A failed statement is no missing row.
    QVERIFY(!kept.remove());
    QVERIFY(!kept.rowMissing());
    QVERIFY(!kept.update());
    QVERIFY(!kept.rowMissing());
    // A count of -1 means that the query failed; 0 would claim an empty table.
    QCOMPARE(MeasureResultFile::count(), -1);
    QVERIFY(MeasureResultFile::getAll().isEmpty());
    // The list is empty after a failure as well as for no match, and only this flag tells the two
    // apart. It is asked right after the call it refers to.
    QVERIFY(MeasureResultFile::queryFailed());
    QVERIFY(MeasureResultFile::getMeasureResultFileList("V1", "", "").isEmpty());
    QVERIFY(MeasureResultFile::queryFailed());
    QCOMPARE(ChartInfo::count(), -1);
    QVERIFY2(database.start(), qPrintable(database.error()));
    // The same process gets its answers again after the restart, and the seven rows are still
    // there, so the failed remove() took nothing away.
    QCOMPARE(MeasureResultFile::count(), 7);
    QCOMPARE(MeasureResultFile::getAll().size(), 7);
    QVERIFY(!MeasureResultFile::queryFailed());
    // A query that works but matches nothing must leave the flag clear.
    QVERIFY(MeasureResultFile::getMeasureResultFileList("none", "", "").isEmpty());
    QVERIFY(!MeasureResultFile::queryFailed());
}

void TestModels::infoModels()
{
    bool ok = false;
    database.query(QStringLiteral("DELETE FROM chart_info; DELETE FROM qr_code_info"), &ok);
    QVERIFY(ok);
    const ChartInfo first = ChartInfo::create(QVariantMap());
    // An id is passed in, but the test asks only that the new one differs from the first, not that
    // 12345 is kept.
    const ChartInfo second = ChartInfo::create(QVariantMap{{"id", 12345}});
    QVERIFY(!first.isNull());
    QVERIFY(!second.isNull());
    QVERIFY(first.id() > 0);
    QVERIFY(second.id() != first.id());
    QCOMPARE(ChartInfo::count(), 2);
    QCOMPARE(ChartInfo::get(second.id()).id(), second.id());
    // Larger than either id as long as both are positive, so no row can have it: ids 1 and 2 would
    // give 1003.
    QVERIFY(ChartInfo::get(second.id() + first.id() + 1000).isNull());
    QCOMPARE(database.query("SELECT count(*) FROM chart_info WHERE id = " + QString::number(first.id())),
             QStringList{"1"});
    const QJsonArray json = ChartInfo::getAllJson();
    QCOMPARE(json.size(), 2);
    QCOMPARE(json.at(0).toObject().keys(), QStringList{"id"});
    // Fetched by id as a separate object, because first is const and remove() is not.
    ChartInfo copy = ChartInfo::get(first.id());
    QVERIFY(copy.remove());
    QCOMPARE(ChartInfo::getAll().size(), 1);
    QCOMPARE(ChartInfo::getAll().value(0).id(), second.id());

    QCOMPARE(QrCodeInfo::count(), 0);
    const QrCodeInfo qr = QrCodeInfo::create(QVariantMap());
    QVERIFY(qr.id() > 0);
    QrCodeInfo shared;
    shared = qr;
    QCOMPARE(shared.id(), qr.id());
    QCOMPARE(QrCodeInfo::getAll().size(), 1);
    QCOMPARE(QrCodeInfo::get(qr.id()).id(), qr.id());
    // The new QR code row leaves the other table alone: one chart row remains after the removal
    // above.
    QCOMPARE(ChartInfo::count(), 1);
}

TQ_PRIVATE_NETWORK_TEST_MAIN(TestModels)

#include "tst_models.moc"

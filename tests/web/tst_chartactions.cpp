// Chart definition actions over HTTP on the installed application server: the structural check
// rule by rule, the stored file, names that would lead outside the chart directory, symbolic links
// planted under a chart's name, file errors (a full file system over the chart directory).
#include "privatemounts.h"
#include "webinstall.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Parameters are JSON values, not ints, so that a row can pass 1.5 or 0.5 without it being cut to
// a whole number. The defaults fit validChart: 2 rows by 3 columns make its 6 patches.
QJsonObject layout(const QJsonValue &row = 2, const QJsonValue &column = 3, const QJsonValue &patchCount = 6)
{
    return QJsonObject{{"row", row}, {"column", column}, {"patchCount", patchCount}};
}

QJsonObject position()
{
    return QJsonObject{{"leftTopX", 10}, {"leftTopY", 20}, {"patchWidth", 5},
                       {"patchHeight", 5}, {"patchGapWidth", 1}, {"patchGapHeight", 1}};
}

// Baseline for the data rows: one area, one element in each array. It is built anew on each call,
// so a caller may change its copy freely; a row that breaks one key can then blame the answer on
// that key.
QJsonObject validChart()
{
    return QJsonObject{{"sheetWidth", 400},     {"sheetHeight", 500},
                       {"allAreaCount", 1},     {"allPatchCount", 6},
                       {"areaLayout", QJsonArray{layout()}},
                       {"areaCoordinate", QJsonArray{position()}},
                       {"areaPatchColor", QJsonArray{QJsonObject{{"colorType", 1}, {"patchCount", 6}}}}};
}

// Serves two ends: arrays just at and just over the limit of 50 elements, and the oversized
// definition in fileErrors.
QJsonArray repeated(const QJsonObject &element, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(element);
    return array;
}

// Compact on purpose: the stored file is expected in indented form, so a server that copied the
// request body to disk byte for byte would fail the comparison in storedContent.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// One server and one chart directory serve all the tests, and some charts are left lying
// (V001_M_1.json, V001_SHEET_1.json). The tests therefore use job names of their own, and those
// that need an unchanged directory compare it with a listing taken beforehand.
class TestChartActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void check_data();
    void check();
    void storedContent();
    void sheetTextsAreNamesAsGiven();
    void methods();
    void names_data();
    void names();
    void plantedLink_data();
    void plantedLink();
    void fileErrors();
    void removeMissing();

private:
    QStringList listing() const;
    WebInstall web;
};

// Qt Test runs this once before the other slots and skips them if it fails, so no test has to ask
// whether the server is up.
void TestChartActions::initTestCase()
{
    QVERIFY2(web.start(), qPrintable(web.error()));
}

void TestChartActions::cleanupTestCase()
{
    QVERIFY2(web.stop(), qPrintable(web.error()));
}

// Hidden brings in dot files and System brings in links whose target is missing, both of which a
// plain Files filter leaves out. Subdirectories are not listed. The default order is by name, so
// two listings of the same content compare equal.
QStringList TestChartActions::listing() const
{
    return QDir(web.chartDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Every row is one request made by check(). An accepted body has status 200 and an empty text; a
// refused one has 400 and the exact text of the first rule it breaks.
void TestChartActions::check_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");

    const QByteArray type = "application/json";
    // insert() replaces a value already there, so the chart differs from the valid one in this key
    // alone.
    const auto with = [](const QString &key, const QJsonValue &value) {
        QJsonObject chart = validChart();
        chart.insert(key, value);
        return json(chart);
    };
    const auto without = [](const QString &key) {
        QJsonObject chart = validChart();
        chart.remove(key);
        return json(chart);
    };
    QTest::newRow("valid") << json(validChart()) << type << 200 << "";
    QTest::newRow("not JSON") << QByteArray("{sheetWidth") << type << 400 << "json:not json data";
    QTest::newRow("form body") << QByteArray("a=1") << QByteArray("application/x-www-form-urlencoded") << 400
                               << "json:not json data";
    // Well-formed JSON whose root is no object, hence a text other than the one for a body that
    // does not parse.
    QTest::newRow("array") << QByteArray("[1,2]") << type << 400 << "json:fail to parse json";
    // Written as raw bytes because a QJsonObject holds one value per key and could not carry the
    // repetition.
    QTest::newRow("repeated key") << QByteArray("{\"sheetWidth\":1,\"sheetWidth\":2}") << type << 400
                                  << "json:key repeated in an object";
    // Here the repeated key sits behind an array, and its second value is an object with an array
    // inside, so the search for repetitions has to step over nested values. The elements are no
    // valid layout either, yet the repetition is what gets reported.
    QTest::newRow("repeated array key") << QByteArray("{\"areaLayout\":[1],\"areaLayout\":{\"a\":[2]}}") << type << 400
                                        << "json:key repeated in an object";
    // The doubled backslash sends the escape itself: the first half of a surrogate pair with no
    // second half. The body counts as unparsable; had it been read as a text, the answer would be
    // "json:sheetWidth".
    QTest::newRow("unpaired surrogate") << QByteArray("{\"sheetWidth\":\"\\ud800\"}") << type << 400
                                        << "json:not json data";
    QTest::newRow("width fraction") << with("sheetWidth", 10.5) << type << 400 << "json:sheetWidth";
    QTest::newRow("width text") << with("sheetWidth", "10") << type << 400 << "json:sheetWidth";
    QTest::newRow("width missing") << without("sheetWidth") << type << 400 << "json:sheetWidth";
    // Type and 32-bit range are checked, not sense: -5 and 0 are whole numbers and pass.
    QTest::newRow("width negative") << with("sheetWidth", -5) << type << 200 << "";
    QTest::newRow("width zero") << with("sheetWidth", 0) << type << 200 << "";
    QTest::newRow("height boolean") << with("sheetHeight", true) << type << 400 << "json:sheetHeight";
    QTest::newRow("area count null") << with("allAreaCount", QJsonValue::Null) << type << 400 << "json:allAreaCount";
    // 2147483648 is 2^31, one above the largest 32-bit signed integer. A double holds it exactly,
    // so nothing is rounded on the way. The next row takes -2^31, the smallest such integer, which
    // still fits.
    QTest::newRow("patch count beyond 32 bits") << with("allPatchCount", 2147483648.0) << type << 400
                                                << "json:allPatchCount";
    QTest::newRow("patch count 32-bit minimum") << with("allPatchCount", -2147483648.0) << type << 200 << "";
    // Two broken keys in one chart pin the order of the checks: the sheet numbers come before the
    // arrays, and only the first failure is reported.
    QTest::newRow("width before layout") << [&] {
        QJsonObject chart = validChart();
        chart.insert("sheetWidth", 1.5);
        chart.insert("areaLayout", 3);
        return json(chart);
    }() << type << 400 << "json:sheetWidth";
    QTest::newRow("layout missing") << without("areaLayout") << type << 400 << "json:areaLayout not array";
    QTest::newRow("layout object") << with("areaLayout", layout()) << type << 400 << "json:areaLayout not array";
    // 50 elements are the most accepted, 51 the first number refused. allAreaCount stays 1 in both
    // rows and does not matter.
    QTest::newRow("layout 50") << with("areaLayout", repeated(layout(), 50)) << type << 200 << "";
    QTest::newRow("layout 51") << with("areaLayout", repeated(layout(), 51)) << type << 400
                               << "json:max item of areaLayout is 50";
    // Indexes in the texts count from zero: the 7 is the third element and is reported as [2].
    QTest::newRow("layout third a number")
        << with("areaLayout", QJsonArray{layout(), layout(), 7}) << type << 400 << "json:areaLayout[2] is not object";
    QTest::newRow("layout third without column") << [&] {
        QJsonObject third = layout();
        third.remove("column");
        return with("areaLayout", QJsonArray{layout(), layout(), third});
    }() << type << 400 << "json:areaLayout[2] column";
    // Element 0 fails at its last key and element 1 is not even an object. The answer names [0]
    // patchCount, so an element is checked to its end before the next one is looked at.
    QTest::newRow("layout element by element")
        << with("areaLayout", QJsonArray{layout(1, 1, 1.5), 7}) << type << 400 << "json:areaLayout[0] patchCount";
    QTest::newRow("layout row fraction") << with("areaLayout", QJsonArray{layout(0.5)}) << type << 400
                                         << "json:areaLayout[0] row";
    // The layout elements are gone through before the type of areaCoordinate is checked; the other
    // way round the answer would be "json:areaCoordinate not array".
    QTest::newRow("layout before coordinate") << [&] {
        QJsonObject chart = validChart();
        chart.insert("areaLayout", QJsonArray{7});
        chart.insert("areaCoordinate", 7);
        return json(chart);
    }() << type << 400 << "json:areaLayout[0] is not object";
    QTest::newRow("coordinate missing") << without("areaCoordinate") << type << 400
                                        << "json:areaCoordinate not array";
    QTest::newRow("coordinate 50") << with("areaCoordinate", repeated(position(), 50)) << type << 200 << "";
    QTest::newRow("coordinate 51") << with("areaCoordinate", repeated(position(), 51)) << type << 400
                                   << "json:max item of areaCoordinate is 50";
    QTest::newRow("coordinate second text") << with("areaCoordinate", QJsonArray{position(), "x"}) << type << 400
                                            << "json:areaCoordinate[1] is not object";
    // One row for each key of a position. The text "1" looks like a number but is not converted,
    // and the fault sits in the second element, so the index in the answer must be 1 and not 0.
    for (const char *key : {"leftTopX", "leftTopY", "patchWidth", "patchHeight", "patchGapWidth", "patchGapHeight"}) {
        QJsonObject second = position();
        second.insert(key, "1");
        QTest::addRow("coordinate %s text", key)
            << with("areaCoordinate", QJsonArray{position(), second}) << type << 400
            << QStringLiteral("json:areaCoordinate[1] %1").arg(key);
    }
    // There is an upper limit of 50 but no lower one: empty arrays pass, although allAreaCount
    // still says 1.
    QTest::newRow("both arrays empty") << [&] {
        QJsonObject chart = validChart();
        chart.insert("areaLayout", QJsonArray());
        chart.insert("areaCoordinate", QJsonArray());
        return json(chart);
    }() << type << 200 << "";
    // Nine areas are announced while the arrays hold one element each.
    QTest::newRow("counts not compared") << with("allAreaCount", 9) << type << 200 << "";
    QTest::newRow("colours not looked at") << with("areaPatchColor", "anything") << type << 200 << "";
}

void TestChartActions::check()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(int, status);
    QFETCH(QString, text);
    // An accepted row leaves its chart behind. Without this removal the next refused row would
    // find that file and fail its check that nothing was stored.
    QFile::remove(web.chartDirectory() + "/VC_CHECK_1.json");
    // request() instead of postJson(), since the content type is part of the row.
    const HttpReply reply = web.request("POST", "/chartinfo/create/VC/CHECK/1", body, contentType);
    QCOMPARE(reply.status, status);
    QCOMPARE(QString::fromUtf8(reply.body), text);
    if (status == 200) {
        QVERIFY(QFile::exists(web.chartDirectory() + "/VC_CHECK_1.json"));
    } else {
        // Only the beginning is compared, which leaves room for a charset after the type.
        QVERIFY(reply.contentType.startsWith("text/plain"));
        QVERIFY(!QFile::exists(web.chartDirectory() + "/VC_CHECK_1.json"));
    }
}

void TestChartActions::storedContent()
{
    const QString path = web.chartDirectory() + "/V001_STORED_1.json";
    QJsonObject first = validChart();
    // A key the check does not know is accepted. It also makes the first chart longer than the
    // second, so a store that overwrote without truncating would leave a tail for the comparison
    // below to catch.
    first.insert("extra", QJsonObject{{"kept", "as it came"}});
    QCOMPARE(web.postJson("/chartinfo/create/V001/STORED/1", json(first)).status, 200);
    QJsonObject second = validChart();
    second.insert("sheetWidth", 7);
    QCOMPARE(web.postJson("/chartinfo/create/V001/STORED/1", json(second)).status, 200);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The whole file is compared: the second definition replaces the first, nothing is merged, and
    // "extra" is gone.
    QCOMPARE(content, QJsonDocument(second).toJson(QJsonDocument::Indented));
    // These three bytes are the UTF-8 byte order mark.
    QVERIFY(!content.startsWith("\xEF\xBB\xBF"));

    const HttpReply removed = web.request("DELETE", "/chartinfo/remove/V001/STORED/1");
    QCOMPARE(removed.status, 200);
    QCOMPARE(removed.body, QByteArray());
    QVERIFY(!QFile::exists(path));
}

// The sheet is a text and not a number: 01 and 1 are two charts, and removing one must leave the
// other.
void TestChartActions::sheetTextsAreNamesAsGiven()
{
    QCOMPARE(web.postJson("/chartinfo/create/V001/SHEET/01", json(validChart())).status, 200);
    QCOMPARE(web.postJson("/chartinfo/create/V001/SHEET/1", json(validChart())).status, 200);
    QVERIFY(listing().contains("V001_SHEET_01.json"));
    QVERIFY(listing().contains("V001_SHEET_1.json"));
    QCOMPARE(web.request("DELETE", "/chartinfo/remove/V001/SHEET/01").status, 200);
    QVERIFY(!listing().contains("V001_SHEET_01.json"));
    QVERIFY(listing().contains("V001_SHEET_1.json"));
    // A percent sign and digits in a text are not substituted again.
    QCOMPARE(web.postJson("/chartinfo/create/V%25/J%251/1", json(validChart())).status, 200);
    // The request path decodes to vendor "V%" and job "J%1". If the name were put together by
    // chained arg() calls, the "%1" brought in by the job would be taken for a placeholder and
    // filled with the sheet.
    QVERIFY2(listing().contains("V%_J%1_1.json"), qPrintable(listing().join(' ')));
}

void TestChartActions::methods()
{
    const QStringList before = listing();
    // Body and name would do for a POST, so the method alone is the reason for the refusal.
    HttpReply reply = web.request("GET", "/chartinfo/create/V001/M/1", json(validChart()), "application/json");
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body, QByteArray("method:not post"));
    QVERIFY(reply.contentType.startsWith("text/plain"));
    QCOMPARE(listing(), before);
    // A real chart has to exist here, or the last check could not tell a refused removal from one
    // that found nothing.
    QCOMPARE(web.postJson("/chartinfo/create/V001/M/1", json(validChart())).status, 200);
    reply = web.request("POST", "/chartinfo/remove/V001/M/1");
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body, QByteArray("method:not delete"));
    QVERIFY(listing().contains("V001_M_1.json"));
}

void TestChartActions::names_data()
{
    // The text goes into the request path as it stands, still percent-encoded. An encoded slash
    // (%2F) does not split the path there; it turns into a separator only once the argument is
    // decoded.
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<bool>("refused");
    QTest::newRow("vendor with slash") << QByteArray("a%2Fb/J/1") << true;
    // The job decodes to "../../x".
    QTest::newRow("job climbing up") << QByteArray("V/..%2F..%2Fx/1") << true;
    // Dots and slash are all encoded: the sheet decodes to "../../y", so a search of the raw path
    // for ".." would miss it.
    QTest::newRow("sheet encoded dots") << QByteArray("V/J/%2E%2E%2F%2E%2E%2Fy") << true;
    // %00 decodes to a zero byte, where a file name handed to the system as a C string would end.
    QTest::newRow("NUL in job") << QByteArray("V/J%00x/1") << true;
}

void TestChartActions::names()
{
    QFETCH(QByteArray, arguments);
    QFETCH(bool, refused);
    const QStringList before = listing();
    // The data and root directories are recorded next to the chart directory, so that an entry
    // created or removed higher up is noticed too.
    const QStringList dataBefore = QDir(web.dataDirectory()).entryList(QDir::AllEntries | QDir::Hidden);
    const QStringList rootBefore = QDir(web.root()).entryList(QDir::AllEntries | QDir::Hidden);
    HttpReply reply = web.postJson("/chartinfo/create/" + arguments, json(validChart()));
    if (refused) {
        QCOMPARE(reply.status, 400);
        QVERIFY2(reply.body.startsWith("parameter:"), reply.body.constData());
        QCOMPARE(listing(), before);
    }
    // Removal gets the same arguments, since it builds a path from them as well and could delete
    // instead of write.
    reply = web.request("DELETE", "/chartinfo/remove/" + arguments);
    if (refused) {
        QCOMPARE(reply.status, 400);
        QVERIFY2(reply.body.startsWith("parameter:"), reply.body.constData());
    }
    QCOMPARE(listing(), before);
    QCOMPARE(QDir(web.root()).entryList(QDir::AllEntries | QDir::Hidden), rootBefore);
    QCOMPARE(QDir(web.dataDirectory()).entryList(QDir::AllEntries | QDir::Hidden), dataBefore);
}

// A link under a chart's name leads anywhere: a store replaces the link with the chart file and a
// removal removes the link; what it leads to stays as it was.
void TestChartActions::plantedLink_data()
{
    // "DATA" stands for the data directory, which is known only once the server runs; plantedLink
    // puts in the path.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("content"); // the target's, before and after
    QTest::newRow("a file outside the directory") << "DATA/victim.txt" << QByteArray("victim\n");
    // A relative link is resolved from the directory that holds it, here the chart directory.
    QTest::newRow("by a relative name") << "../victim.txt" << QByteArray("victim\n");
    // Empty content means that the target must be missing before and after. A store that followed
    // the link would create it.
    QTest::newRow("a file not there yet") << "DATA/created.txt" << QByteArray();
    // Every write to /dev/full fails for lack of space, so the 200 expected for the store shows
    // that nothing was written through the link.
    QTest::newRow("a device") << "/dev/full" << QByteArray();
}

void TestChartActions::plantedLink()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, content);
    // replace() changes the string it is called on, hence the copy: target must keep its original
    // text for verifyTarget.
    const QString targetPath = QString(target).replace("DATA", web.dataDirectory());
    // An absolute path comes back unchanged, a relative one is joined to the chart directory, just
    // as the system resolves the link.
    const QString outside = QDir(web.chartDirectory()).absoluteFilePath(targetPath);
    if (!content.isEmpty()) {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    const auto verifyTarget = [&] {
        // The device is not read, because /dev/full yields zero bytes without end. It is enough
        // that it still exists and has not become a regular file.
        if (target.startsWith("/dev/"))
            return QFileInfo(target).exists() && !QFileInfo(target).isFile();
        QFile file(outside);
        return content.isEmpty() ? !file.exists() : file.open(QIODevice::ReadOnly) && file.readAll() == content;
    };
    const QString path = web.chartDirectory() + "/V001_LINK_1.json";
    // QFile::link() fails if the name is taken, so whatever bears it has to go first.
    QFile::remove(path);
    QVERIFY(QFile::link(targetPath, path));

    HttpReply reply = web.postJson("/chartinfo/create/V001/LINK/1", json(validChart()));
    QCOMPARE(reply.status, 200);
    QVERIFY(verifyTarget());
    const QFileInfo stored(path);
    QVERIFY(!stored.isSymLink());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QJsonDocument(validChart()).toJson(QJsonDocument::Indented));
    // Looks for leftovers: a temporary file with the job in its name would show up as a second
    // entry.
    QCOMPARE(listing().filter("LINK"), QStringList{"V001_LINK_1.json"});

    // The store has put a regular file in the link's place; it makes room for a fresh link for the
    // removal half.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(targetPath, path));
    reply = web.request("DELETE", "/chartinfo/remove/V001/LINK/1");
    QCOMPARE(reply.status, 200);
    // exists() would follow the link and say false for a missing target even with the link still
    // there, so the link itself is asked about.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(verifyTarget());
    // Clears the target for the next row. The condition keeps the device out of it.
    if (outside.startsWith(web.root() + '/'))
        QFile::remove(outside);
}

void TestChartActions::fileErrors()
{
    // A file system that cannot take the text: a small one, full, over the chart directory (this
    // test runs in a mount namespace of its own, which the server shares). The definition is
    // larger than a write buffer, so its write meets the full file system.
    PrivateMount full(web.chartDirectory(), "16k");
    QVERIFY2(full.isMounted(), full.error());
    QVERIFY2(full.fill(0), full.error());
    QJsonObject large = validChart();
    // 2000 elements of 21 bytes and their commas come to about 44 kB even in compact form, far
    // more than the 16k of the mounted file system.
    large.insert("extra", repeated(QJsonObject{{"kept", "as it came"}}, 2000));
    HttpReply reply = web.postJson("/chartinfo/create/V001/FULL/1", json(large));
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.body, QByteArray("file:fail to write chart file"));
    // The failed store leaves neither a partial chart nor a temporary file. The charts of the
    // other tests are hidden under the mount, so the list can be exact.
    QCOMPARE(listing(), QStringList{"filler"});
    // Has to come before the rename below, as a directory that is a mount point cannot be renamed.
    QVERIFY2(full.unmount(), full.error());

    // No chart directory: the file cannot be opened; removing still answers success.
    const QString moved = web.dataDirectory() + "/chart_file.away";
    // Moved away instead of deleted, so that the charts in it survive and the directory can be put
    // back at the end.
    QVERIFY(QDir().rename(web.chartDirectory(), moved));
    reply = web.postJson("/chartinfo/create/V001/OPEN/1", json(validChart()));
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.body, QByteArray("file:fail to open chart file"));
    QVERIFY(reply.contentType.startsWith("text/plain"));
    QCOMPARE(web.request("DELETE", "/chartinfo/remove/V001/OPEN/1").status, 200);
    QVERIFY(QDir().rename(moved, web.chartDirectory()));
}

// A chart that does not exist is removed with the same answer as one that does: 200 and an empty
// body. No other test uses the job NEVER.
void TestChartActions::removeMissing()
{
    const HttpReply reply = web.request("DELETE", "/chartinfo/remove/V001/NEVER/1");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray());
}

TQ_PRIVATE_MOUNTS_TEST_MAIN(TestChartActions)
#include "tst_chartactions.moc"

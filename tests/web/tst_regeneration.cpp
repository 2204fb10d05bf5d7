// Result regeneration over HTTP on the installed application server against the test database:
// raw measurement files and chart definitions put in place by the test, every answer of the
// failure table, the setting built from the request, the expected-colour rules, the order of
// writing, recording and removing, names and symbolic links that would lead outside the
// directories, a full file system, a refused row update and parallel requests. Each regenerated
// file is compared with the file that the common writers make in this process from records that
// the test builds itself.
#include "privatemounts.h"
#include "resultfiletext.h"
#include "resultfilewriter.h"
#include "resulttable.h"
#include "webinstall.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Rows are cleared by this vendor before each test, so nothing else in the database may use it.
// Together with the job it also makes the name of the chart definition, WRG1_JOB_1.json.
const QString vendor = QStringLiteral("WRG1");
const QString job = QStringLiteral("JOB");
// The creation time of the rows that the test puts in place.
const QString agentTime = QStringLiteral("2014/07/01 09:05:33.250");

// One area of a raw measurement file.
struct RawArea {
    int rows;
    int columns;
    int leftTopX;
    int leftTopY;
};

// A raw measurement file as the test writes it: patch k's value i is the whole number
// (k * 7 + i * 3 + seed) % 90 + 5, so every value reads back exactly (that number / 100).
struct RawSheet {
    // The first line of the file. It may be empty; the line itself is still written.
    QString serial = QStringLiteral("SN000001");
    // Three areas of 4, 3 and 2 patches, 9 in all. Their different shapes reveal rows exchanged
    // with columns, or a patch counted to the wrong area.
    QList<RawArea> areas{{2, 2, 10, 20}, {1, 3, 40, 20}, {1, 2, 80, 20}};
    int seed = 0;
    int shortPatch = -1;  // this patch's line holds 151 values

    int patchCount() const
    {
        int count = 0;
        for (const RawArea &area : areas)
            count += area.rows * area.columns;
        return count;
    }
    // With a seed of 0 or more the result lies between 5 and 94, so no value is 0 and a patch that
    // was not read stands out. Patch 1, value 2, seed 0 gives 7 + 6 = 13, plus 5 makes 18, read
    // back as 0.18.
    static int value(int patch, int i, int seed) { return (patch * 7 + i * 3 + seed) % 90 + 5; }

    QByteArray text() const
    {
        QByteArray out = serial.toUtf8() + "\n";
        // The numbers are written in decimal, so 0x10001 appears as 65537. The sheet size 400 by
        // 500 and this 0x10001 come back in reference() and must be changed in both places
        // together.
        for (const int word : {0x1, 0x10001, 1, 400, 500, int(areas.size()), patchCount()})
            out += QByteArray::number(word) + "\n";
        // Runs on through all areas and is not reset, because value() and shortPatch count patches
        // over the whole sheet.
        int patch = 0;
        for (int a = 0; a < areas.size(); ++a) {
            const RawArea &area = areas.at(a);
            // Each area opens with its index, counted from 0, its size and its position; its patch
            // lines follow at once, one line for each patch.
            for (const int word : {a, area.rows, area.columns, area.leftTopX, area.leftTopY})
                out += QByteArray::number(word) + "\n";
            for (int n = 0; n < area.rows * area.columns; ++n, ++patch) {
                QByteArrayList values;
                const int count = patch == shortPatch ? TQ5_RAW_VALUE_COUNT - 1 : TQ5_RAW_VALUE_COUNT;
                for (int i = 0; i < count; ++i)
                    values << QByteArray::number(value(patch, i, seed));
                out += values.join(',') + "\n";
            }
        }
        return out;
    }
};

// Expected colours of one area: its colour type and, for patches below `records`, values
// n * 10 + v hundredths (the chart definition below writes the same).
struct AreaColors {
    uint32_ov colorType;
    // May be smaller than the number of patches in the area; the patches beyond it then have no
    // colours.
    int records;
};

} // namespace

// The macro specializes a Qt template and has to stand outside the unnamed namespace, which is why
// that is closed here and opened again below. The data columns that hold these lists need it.
Q_DECLARE_METATYPE(QList<AreaColors>)

namespace {

// The colours are taken as they are given and need not match the areas in number, so that a
// definition with too few entries can be made. Layouts and positions are filled in one loop and
// share their index.
QJsonObject chartDefinition(const QList<RawArea> &layouts, const QJsonArray &colors)
{
    QJsonArray layout;
    QJsonArray position;
    for (const RawArea &area : layouts) {
        layout.append(QJsonObject{{"row", area.rows}, {"column", area.columns}, {"patchCount", area.rows * area.columns}});
        position.append(QJsonObject{{"leftTopX", area.leftTopX}, {"leftTopY", area.leftTopY}, {"patchWidth", 5},
                                    {"patchHeight", 5}, {"patchGapWidth", 1}, {"patchGapHeight", 1}});
    }
    int patchCount = 0;
    for (const RawArea &area : layouts)
        patchCount += area.rows * area.columns;
    return QJsonObject{{"sheetWidth", 400},         {"sheetHeight", 500},   {"allAreaCount", layouts.size()},
                       {"allPatchCount", patchCount},       {"areaLayout", layout}, {"areaCoordinate", position},
                       {"areaPatchColor", colors}};
}

// The number of columns comes before the number of rows, the other way round than in RawArea. The
// patch count is separate from the records, so an entry can state 0 patches and still hold four
// records. Record 3 has the values 30 to 37, which stand for 0.30 to 0.37.
QJsonObject colorEntry(int colorType, int patchCount, int columns, int rows)
{
    QJsonArray patches;
    for (int n = 0; n < rows * columns; ++n) {
        QJsonObject patch;
        for (int v = 0; v < 8; ++v)
            patch.insert(QStringLiteral("patch%1").arg(v), n * 10 + v);
        patches.append(patch);
    }
    return QJsonObject{{"colorType", colorType}, {"patchCount", patchCount}, {"patches", patches}};
}

// The setting of a data kind, as the regeneration must build it.
MeasureConditionSetting settingFor(uint32_ov condition, uint32_ov illuminant, uint32_ov observer, uint32_ov dataKind)
{
    MeasureConditionSetting setting = {};
    // 0xF8 covers bits 3 to 7, the density kinds. One of them set is enough to turn density on.
    const uint32_ov density = dataKind & 0xF8;
    setting.density = density ? 1 : 0;
    // The status is the number of the bit, and it is set when that bit is the whole data kind: 8
    // gives 3, 16 gives 4 and 128 gives 7. Otherwise it stays 0.
    for (uint32_ov bit = 3; bit <= 7; ++bit) {
        if (dataKind == (1u << bit))
            setting.densityStatus = bit;
    }
    // The lowest three bits are independent of each other, so 7 sets all three colour kinds. Bit
    // 11 below adds the spectrum: 0x807 asks for everything except density.
    setting.colorLab = dataKind & 1;
    setting.colorLCh = (dataKind >> 1) & 1;
    setting.colorXYZ = (dataKind >> 2) & 1;
    setting.observer = observer;
    setting.illuminant = illuminant;
    setting.spectrum = (dataKind >> 11) & 1;
    setting.measureConditionIndex = condition;
    return setting;
}

// Both sides of a file comparison have to pass through here, because the reference is written with
// a creation time of its own. reference() returns its text already masked, so callers mask the
// server's side alone.
QByteArray masked(const QByteArray &text)
{
    return ResultFileText::comparable(text);
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: a
// difference then ends the test that compares. The do-while makes it a single statement, which
// lets it follow an else without braces.
#define COMPARE_FILES(actual, expected)                                                            \
    do {                                                                                           \
        const QString difference = ResultFileText::firstDifference(actual, expected);                              \
        QVERIFY2(difference.isEmpty(), qPrintable(difference));                                    \
    } while (false)

// A missing file gives the same empty result as an empty one. The tests compare with texts that
// are not empty, so a deleted file still fails them.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Server, database connection and scratch directory serve all tests. init() clears the rows and
// the chart definitions but not the result directory, so tests use file names of their own and
// take a listing after putRow() to compare with later.
class TestRegeneration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void failures_data();
    void failures();
    void dataKinds_data();
    void dataKinds();
    void expectedColors_data();
    void expectedColors();
    void rawFileContents_data();
    void rawFileContents();
    void kinds_data();
    void kinds();
    void names_data();
    void names();
    void ownName_data();
    void ownName();
    void plantedLink_data();
    void plantedLink();
    void regeneratedTwice();
    void fullFileSystem();
    void rowUpdateRefused();
    void parallel();
    void cxf3ForArgyll();

private:
    // A row of the test vendor with raw file name + "-raw.csv" holding sheet.
    ResultRow putRow(const QString &name, int kind, const RawSheet &sheet = RawSheet(),
                            const QString &previous = QString());
    // The file the writers make for sheet with these colours and setting.
    QByteArray reference(const RawSheet &sheet, const QList<AreaColors> &colors, int kind, uint32_ov condition,
                         uint32_ov illuminant, uint32_ov observer, uint32_ov dataKind);
    HttpReply regenerate(const QString &id, const QString &condition, const QString &illuminant,
                         const QString &observer, const QString &dataKind) const;
    bool writeFile(const QString &path, const QByteArray &content) const;
    void verifyOutputFails(const ResultRow &row, const QString &dataKind);
    // A regeneration of the row id of kind 3 holding the default sheet without expected colours:
    // status 400 answers the input failure, 200 the regenerated file.
    void verifyInputAnswer(const QString &id, int status);
    QStringList resultFiles() const;

    WebInstall web;
    ResultTable table;
    QTemporaryDir scratch;
};

void TestRegeneration::initTestCase()
{
    QVERIFY(scratch.isValid());
    // Rows that an interrupted run may have left would otherwise mix with the new ones.
    QVERIFY2(table.removeVendor(vendor), qPrintable(table.error()));
    // The condition looks at the row as it was before the update. Giving a row the job name REFUSE
    // therefore still works; the next update of that row is the one refused.
    QVERIFY2(table.addRefusal("web_regeneration_refuse", "UPDATE", "OLD.jobname = 'REFUSE'"), qPrintable(table.error()));
    QVERIFY2(web.start(), qPrintable(web.error()));
}

void TestRegeneration::cleanupTestCase()
{
    // The refusal is kept in the database and would outlast this process if it were not dropped
    // here.
    QVERIFY2(table.dropRefusal("web_regeneration_refuse"), qPrintable(table.error()));
    // The result is not checked, so a failure here does not keep the server from being stopped.
    table.removeVendor(vendor);
    QVERIFY2(web.stop(), qPrintable(web.error()));
}

// Runs before every test and every data row. A chart definition left from an earlier row would be
// found by its vendor and job name, and would give colours to tests that expect none.
void TestRegeneration::init()
{
    QVERIFY(table.removeVendor(vendor));
    for (const QString &name : QDir(web.chartDirectory()).entryList(QDir::Files))
        QFile::remove(web.chartDirectory() + QLatin1Char('/') + name);
}

// Opening a file for writing follows a symbolic link. Where a link may still lie under the name,
// it has to be removed first, as plantedLink() does; otherwise its target is overwritten.
bool TestRegeneration::writeFile(const QString &path, const QByteArray &content) const
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QStringList TestRegeneration::resultFiles() const
{
    // Hidden files count too, so an unfinished file left under a dot name would be noticed.
    QStringList files = QDir(web.resultDirectory()).entryList(QDir::Files | QDir::Hidden);
    // QDir ignores case when it sorts, QStringList::sort does not. Sorting again here gives the
    // same order as the expected lists that the tests sort themselves.
    files.sort();
    return files;
}

// Writes the files first and then inserts the row that names them. The row names a previous
// regenerated file, and that file is made, only when a name is given.
ResultRow TestRegeneration::putRow(const QString &name, int kind, const RawSheet &sheet, const QString &previous)
{
    static const char *const extensions[] = {".xml", ".tsv", ".xml", ".csv", ".tsv", ".bin"};
    ResultRow row;
    row.vendorid = vendor;
    row.jobname = job;
    // The clamp protects the table of extensions alone; the row itself keeps the kind as it was
    // passed. Kind 5 has an extension here, but the server is expected to fail on it.
    row.filepath = name + QLatin1String(extensions[qBound(0, kind, 5)]);
    row.filepath2 = name + QStringLiteral("-raw.csv");
    row.filepath3 = previous;
    row.kind = kind;
    // A value that the regeneration has no reason to change; regeneratedTwice() checks that it is
    // still there.
    row.densityvalue = 12;
    row.filecreatedate = agentTime;
    row.chartsheets = 1;
    row.chartcurrentsheet = 1;
    writeFile(web.resultDirectory() + QLatin1Char('/') + row.filepath, "the agent's result\n");
    writeFile(web.resultDirectory() + QLatin1Char('/') + row.filepath2, sheet.text());
    if (!previous.isEmpty())
        writeFile(web.resultDirectory() + QLatin1Char('/') + previous, "previous regenerated file\n");
    // QVERIFY returns without a value and cannot be used in a function that returns a row. The
    // warning gives the reason when the test then fails for want of the row.
    if (!table.insert(row))
        qWarning("%s", qPrintable(table.error()));
    return row;
}

// Builds in memory the records that the server should get from the raw file and the chart
// definition, and has the common writer make a file of them. The records come from the sheet's
// formula and not from its text, so a mistake in reading the raw file cannot appear on both sides.
QByteArray TestRegeneration::reference(const RawSheet &sheet, const QList<AreaColors> &colors, int kind,
                                       uint32_ov condition, uint32_ov illuminant, uint32_ov observer, uint32_ov dataKind)
{
    // Whatever the loops below leave out keeps the initial value from the vector: the raw data of
    // a short patch, and the colours of patches without a record.
    std::vector<MeasurementData::MeasureData> patches(size_t(sheet.patchCount()));
    int k = 0;
    for (int a = 0; a < sheet.areas.size(); ++a) {
        const RawArea &area = sheet.areas.at(a);
        for (int r = 0; r < area.rows; ++r) {
            for (int c = 0; c < area.columns; ++c, ++k) {
                MeasurementData::MeasureData &patch = patches[size_t(k)];
                // Patch ids start at 1, while area, row and column start at 0.
                patch.id = k + 1;
                patch.area = a;
                patch.row = r;
                patch.column = c;
                patch.areaLeftTopX = area.leftTopX;
                patch.areaLeftTopY = area.leftTopY;
                // A line with too few values gives a patch without raw data, but its id and
                // position stay and the patches after it are not shifted.
                if (k != sheet.shortPatch) {
                    for (int i = 0; i < TQ5_RAW_VALUE_COUNT; ++i)
                        patch.rawData[i] = float(RawSheet::value(k, i, sheet.seed)) / 100.0f;
                }
                // n counts inside the area and k over the whole sheet. In the default sheet the
                // last patch of the second area has n = 2 and k = 6.
                const int n = r * area.columns + c;
                if (colors.isEmpty())
                    continue;
                // An empty list means no chart definition, and the colour type is left alone. With
                // a list, areas past its end get type 99, and patches past the records of a listed
                // area stay without colours. For {{1, 2}}, patches 1 and 2 have type 1, patches 3
                // and 4 none, and the other two areas type 99.
                if (a >= colors.size()) {
                    patch.colorType = 99;
                } else if (n < colors.at(a).records) {
                    patch.colorType = colors.at(a).colorType;
                    for (int v = 0; v < 8; ++v)
                        patch.colorValues[v] = float(n * 10 + v) / 100.0f;
                }
            }
        }
    }
    MeasurementData data = {};
    data.sheetWidth = 400;
    data.sheetHeight = 500;
    data.reserved1 = 8;
    data.reserved2 = 1;
    data.patchCount = sheet.patchCount();
    data.patchCount2 = data.patchCount;
    // A pointer into the vector, which has to stay alive and unresized until the writer is done.
    data.patches = patches.data();
    MeasurementDataSheets sheets = {};
    sheets.sheetCount = 1;
    sheets.patchCount = uint32_ov(sheet.patchCount());
    // The same number as the second one in the head of RawSheet::text().
    sheets.barcodeObserver = 0x10001;
    sheets.measurementData = &data;
    // Every call overwrites the same file and reads it back at once, so this function must not run
    // in two threads at a time.
    const QString path = scratch.filePath(QStringLiteral("reference"));
    const MeasureConditionSetting setting = settingFor(condition, illuminant, observer, dataKind);
    // If the writer fails, the text returned cannot equal a result file, so the comparison in the
    // test fails and shows this text as the difference.
    if (ResultFileWriter::write(uint32_ov(kind), path, ResultFileWriter::creationTime(), setting,
                                MeasureConditionIndex(condition), sheets, sheet.serial)
        != FuncRetSuccess)
        return QByteArray("reference not written");
    return masked(readAll(path));
}

// The parameters are texts, so that a test can also send what is not a number. The function is
// called from several threads in parallel() and changes no member.
HttpReply TestRegeneration::regenerate(const QString &id, const QString &condition, const QString &illuminant,
                                       const QString &observer, const QString &dataKind) const
{
    return web.get("/measureresultfile/redownload?"
                   + WebInstall::query({{"measureResultId", id},
                                        {"measureCondition", condition},
                                        {"illuminant", illuminant},
                                        {"observer", observer},
                                        {"dataKind", dataKind}}));
}

// The rows follow the stages of a request: the method, missing parameters, ranges, the data kind,
// the database row, and last the files. The ids f1 to f4 belong to rows that failures() puts in
// place.
void TestRegeneration::failures_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("text");
    const QString id = QStringLiteral("f1.csv");
    const auto q = [&](const QString &i, const QString &m, const QString &l, const QString &o, const QString &d) {
        return WebInstall::query({{"measureResultId", i}, {"measureCondition", m}, {"illuminant", l},
                                  {"observer", o}, {"dataKind", d}});
    };
    QTest::newRow("POST") << QByteArray("POST") << q(id, "0", "2", "0", "1") << "method:not get";
    QTest::newRow("nothing") << QByteArray("GET") << QByteArray() << "parameter:measureResultId is not specified";
    QTest::newRow("no condition") << QByteArray("GET") << WebInstall::query({{"measureResultId", id}})
                                  << "parameter:measureCondition is not specified";
    // Illuminant and observer are both missing; the answer names the illuminant, so that is
    // checked first.
    QTest::newRow("no illuminant and observer")
        << QByteArray("GET") << WebInstall::query({{"measureResultId", id}, {"measureCondition", "0"}, {"dataKind", "1"}})
        << "parameter:illuminant is not specified";
    // A parameter that is present but empty counts as not specified.
    QTest::newRow("empty observer") << QByteArray("GET") << q(id, "0", "2", "", "1") << "parameter:observer is not specified";
    QTest::newRow("empty data kind") << QByteArray("GET") << q(id, "0", "2", "0", "") << "parameter:dataKind is not specified";
    QTest::newRow("condition 16") << QByteArray("GET") << q(id, "16", "2", "0", "1")
                                  << "parameter:measureCondition is out of range";
    QTest::newRow("condition -1") << QByteArray("GET") << q(id, "-1", "2", "0", "1")
                                  << "parameter:measureCondition is out of range";
    // The values accepted have a gap: 14 and 16 are refused, while dataKinds() expects 13 and 15
    // to work. A plain upper limit would not do.
    QTest::newRow("illuminant 14") << QByteArray("GET") << q(id, "0", "14", "0", "1")
                                   << "parameter:illuminant is out of range";
    QTest::newRow("illuminant 16") << QByteArray("GET") << q(id, "0", "16", "0", "1")
                                   << "parameter:illuminant is out of range";
    QTest::newRow("observer 2") << QByteArray("GET") << q(id, "0", "2", "2", "1") << "parameter:observer is out of range";
    // 0 asks for nothing, 9 joins a density with a colour kind, 24 joins two densities, and 256
    // and 4096 are bits that no kind uses. 4294967297 is 2 to the power 32 plus 1: cut to 32 bits
    // it would pass as the valid kind 1.
    for (const char *kind : {"0", "9", "24", "256", "4096", "-1", "4294967297", "x"})
        QTest::addRow("data kind %s", kind) << QByteArray("GET") << q(id, "0", "2", "0", kind)
                                            << "parameter:dataKind cannot be written in one file";
    QTest::newRow("no row") << QByteArray("GET") << q("none.csv", "0", "2", "0", "1") << "parameter:data is not found";
    // The row f1.csv exists, so this shows that names are compared with regard to case.
    QTest::newRow("row in other case") << QByteArray("GET") << q("F1.csv", "0", "2", "0", "1")
                                       << "parameter:data is not found";
    QTest::newRow("no raw file name") << QByteArray("GET") << q("f2.csv", "0", "2", "0", "1")
                                      << "failed in input of a file";
    QTest::newRow("raw file missing") << QByteArray("GET") << q("f3.csv", "0", "2", "0", "1")
                                      << "failed in input of a file";
    QTest::newRow("kind 5") << QByteArray("GET") << q("f4.bin", "0", "2", "0", "1") << "failed in output of a file";
}

void TestRegeneration::failures()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, query);
    QFETCH(QString, text);
    putRow("f1", 3, RawSheet(), "f1-previous.csv");
    ResultRow noRaw = putRow("f2", 3, RawSheet(), "f2-previous.csv");
    // putRow() gives every row a raw file name, so the empty one has to be set afterwards.
    QVERIFY(table.execute("UPDATE measure_result_file SET filepath2 = '' WHERE filepath = ?", {noRaw.filepath}));
    putRow("f3", 3);
    QVERIFY(QFile::remove(web.resultDirectory() + "/f3-raw.csv"));
    putRow("f4", 5, RawSheet(), "f4-previous.csv");
    // Taken when all four rows are ready, so that any file the request adds or removes shows up.
    const QStringList before = resultFiles();

    const HttpReply reply = web.request(method, "/measureresultfile/redownload?" + query);
    QCOMPARE(reply.status, 400);
    QCOMPARE(QString::fromUtf8(reply.body), text);
    QVERIFY(reply.contentType.startsWith("text/plain"));
    QCOMPARE(resultFiles(), before);
    for (const QString name : {"f1.csv", "f4.bin"}) {
        ResultRow row;
        QVERIFY(table.find(name, row));
        // One of the two replacements applies to each name: f1.csv becomes f1-previous.csv and
        // f4.bin becomes f4-previous.csv. The previous file of f4 has the extension .csv although
        // its kind is 5.
        QCOMPARE(row.filepath3, QString(name).replace(".csv", "-previous.csv").replace(".bin", "-previous.csv"));
        QCOMPARE(row.filecreatedate, agentTime);
    }
}

// The condition is listed twice, as the text sent and as the index expected in the file, because
// the two can differ: "abc" is no number and counts as 0.
void TestRegeneration::dataKinds_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<uint>("conditionIndex");
    QTest::addColumn<uint>("illuminant");
    QTest::addColumn<uint>("observer");
    QTest::addColumn<uint>("dataKind");
    QTest::newRow("density T") << "0" << 0u << 2u << 0u << 8u;
    QTest::newRow("density E") << "2" << 2u << 3u << 1u << 16u;
    QTest::newRow("density DIN") << "15" << 15u << 0u << 0u << 128u;
    // Illuminant 15 is valid although its neighbours 14 and 16 are refused in failures_data().
    QTest::newRow("spectrum only") << "3" << 3u << 15u << 1u << 2048u;
    QTest::newRow("L*a*b*, L*C*h, XYZ") << "5" << 5u << 2u << 0u << 7u;
    // 0x807 is 2048 + 4 + 2 + 1: the spectrum and the three colour kinds in one file, which is
    // allowed as no density is among them.
    QTest::newRow("all colour kinds") << "1" << 1u << 13u << 1u << 0x807u;
    QTest::newRow("condition not a number") << "abc" << 0u << 2u << 0u << 1u;
    // Index 14 is within the range and must reach the setting as it is, not replaced by 0.
    QTest::newRow("condition reserved index") << "14" << 14u << 2u << 0u << 1u;
}

void TestRegeneration::dataKinds()
{
    QFETCH(QString, condition);
    QFETCH(uint, conditionIndex);
    QFETCH(uint, illuminant);
    QFETCH(uint, observer);
    QFETCH(uint, dataKind);
    const ResultRow row = putRow("k1", 3);
    const HttpReply reply =
        regenerate(row.filepath, condition, QString::number(illuminant), QString::number(observer), QString::number(dataKind));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, QByteArray("text/csv"));
    COMPARE_FILES(masked(reply.body), reference(RawSheet(), {}, 3, conditionIndex, illuminant, observer, dataKind));
}

void TestRegeneration::expectedColors_data()
{
    QTest::addColumn<QString>("chartName");
    QTest::addColumn<QByteArray>("chart");
    QTest::addColumn<QList<AreaColors>>("colors");
    const QList<RawArea> areas = RawSheet().areas;
    const QString name = vendor + "_" + job + "_1.json";
    const auto doc = [](const QJsonObject &o) { return QJsonDocument(o).toJson(); };
    // No file is written for this row, and the empty list tells reference() to leave all colour
    // types alone.
    QTest::newRow("no chart definition") << QString() << QByteArray() << QList<AreaColors>();
    // The third area has no entry, so reference() gives its two patches type 99.
    QTest::newRow("colours for two of three areas")
        << name << doc(chartDefinition(areas, {colorEntry(1, 4, 2, 2), colorEntry(2, 3, 3, 1)}))
        << QList<AreaColors>{{1, 4}, {2, 3}};
    // Type 7 is not taken over: the second area stays without type and colours, but it still
    // counts as listed and does not get 99. The row after this one shows type 6 accepted.
    QTest::newRow("second colour type 7")
        << name << doc(chartDefinition(areas, {colorEntry(1, 4, 2, 2), colorEntry(7, 3, 3, 1)}))
        << QList<AreaColors>{{1, 4}, {0, 0}};
    // The first entry states 0 patches but holds four records. The stated count decides, so that
    // area gets no colours.
    QTest::newRow("area without colour records")
        << name << doc(chartDefinition(areas, {colorEntry(2, 0, 2, 2), colorEntry(6, 3, 3, 1), colorEntry(3, 2, 2, 1)}))
        << QList<AreaColors>{{0, 0}, {6, 3}, {3, 2}};
    // The definition has one area of two patches where the raw file has four in its first area.
    // The colours go to the first two patches, and the areas that the definition lacks get type
    // 99.
    QTest::newRow("entry shorter than the raw area")
        << name << doc(chartDefinition({{1, 2, 10, 20}}, {colorEntry(1, 2, 2, 1)})) << QList<AreaColors>{{1, 2}};
    // The JSON text breaks off. This differs from having no definition: the first area stays
    // without colours and the later ones get type 99, whereas without a file no type is set at
    // all.
    QTest::newRow("unreadable definition") << name << QByteArray("{\"sheetWidth\": 1") << QList<AreaColors>{{0, 0}};
    // A definition whose name differs in case is not found, so the result is the same as without
    // one.
    QTest::newRow("name in other case")
        << name.toLower() << doc(chartDefinition(areas, {colorEntry(1, 4, 2, 2)})) << QList<AreaColors>();
}

void TestRegeneration::expectedColors()
{
    QFETCH(QString, chartName);
    QFETCH(QByteArray, chart);
    QFETCH(QList<AreaColors>, colors);
    if (!chartName.isEmpty())
        QVERIFY(writeFile(web.chartDirectory() + QLatin1Char('/') + chartName, chart));
    const ResultRow row = putRow("c1", 3);
    const HttpReply reply = regenerate(row.filepath, "0", "2", "0", "1");
    QCOMPARE(reply.status, 200);
    COMPARE_FILES(masked(reply.body), reference(RawSheet(), colors, 3, 0, 2, 0, 1));
}

void TestRegeneration::rawFileContents_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("shortPatch");
    QTest::addColumn<int>("seed");
    QTest::newRow("serial number") << "SN000001" << -1 << 0;
    QTest::newRow("no serial number") << "" << -1 << 5;
    // Patch 4, counted from 0, is the first of the second area, since the first area holds patches
    // 0 to 3. The request still succeeds, and the patches that follow must keep their own values.
    QTest::newRow("patch line of 151 values") << "SN000002" << 4 << 11;
}

void TestRegeneration::rawFileContents()
{
    QFETCH(QString, serial);
    QFETCH(int, shortPatch);
    QFETCH(int, seed);
    RawSheet sheet;
    sheet.serial = serial;
    sheet.shortPatch = shortPatch;
    sheet.seed = seed;
    const ResultRow row = putRow("s1", 1, sheet);
    const HttpReply reply = regenerate(row.filepath, "0", "2", "0", "1");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, QByteArray("text/tab-separated-values"));
    COMPARE_FILES(masked(reply.body), reference(sheet, {}, 1, 0, 2, 0, 1));
}

void TestRegeneration::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("CGATS.17 XML") << 0 << QByteArray("text/xml");
    QTest::newRow("CGATS.17 text") << 1 << QByteArray("text/tab-separated-values");
    QTest::newRow("CxF3") << 2 << QByteArray("text/xml");
    QTest::newRow("tagged, commas") << 3 << QByteArray("text/csv");
    QTest::newRow("tagged, tabs") << 4 << QByteArray("text/tab-separated-values");
}

void TestRegeneration::kinds()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, contentType);
    const ResultRow row = putRow("o1", kind);
    const HttpReply reply = regenerate(row.filepath, "2", "3", "1", "3");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, contentType);
    // Made once and used twice: the answer to the request and the file stored in the result
    // directory must both equal it.
    const QByteArray expected = reference(RawSheet(), {}, kind, 2, 3, 1, 3);
    COMPARE_FILES(masked(reply.body), expected);
    ResultRow back;
    QVERIFY(table.find(row.filepath, back));
    // The new file takes the extension of the row's own file: for o1.xml the text from the last
    // dot on is ".xml".
    QVERIFY(back.filepath3.endsWith(row.filepath.mid(row.filepath.lastIndexOf('.'))));
    COMPARE_FILES(masked(readAll(web.resultDirectory() + QLatin1Char('/') + back.filepath3)), expected);
}

// An unusable raw name leaves nothing to regenerate from and gives 400. An unusable previous name
// or vendor must not stop the regeneration: the file is written, nothing outside is removed, and
// no chart is read.
void TestRegeneration::names_data()
{
    QTest::addColumn<QString>("rawName");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("vendorId");
    QTest::addColumn<int>("status");
    QTest::newRow("raw name climbing up") << "../outside-raw.csv" << "" << vendor << 400;
    QTest::newRow("raw name with a directory") << "sub/raw.csv" << "" << vendor << 400;
    QTest::newRow("raw name ..") << ".." << "" << vendor << 400;
    QTest::newRow("previous name climbing up") << "n1-raw.csv" << "../keep.txt" << vendor << 200;
    QTest::newRow("previous name .") << "n1-raw.csv" << "." << vendor << 200;
    QTest::newRow("vendor climbing up") << "n1-raw.csv" << "" << "../../X" << 200;
}

void TestRegeneration::names()
{
    QFETCH(QString, rawName);
    QFETCH(QString, previous);
    QFETCH(QString, vendorId);
    QFETCH(int, status);
    // Files beside the result directory that a name from a row might reach.
    QVERIFY(QDir().mkpath(web.resultDirectory() + "/sub"));
    // The files that the names lead to exist and can be read. A server that followed a name would
    // succeed or would show colours, and the test would notice.
    QVERIFY(writeFile(web.resultDirectory() + "/sub/raw.csv", RawSheet().text()));
    QVERIFY(writeFile(web.dataDirectory() + "/outside-raw.csv", RawSheet().text()));
    QVERIFY(writeFile(web.dataDirectory() + "/keep.txt", "kept"));
    // A chart with colours where "../../X_JOB_1.json" from the chart directory would lead.
    QVERIFY(writeFile(web.root() + "/TQ-MA1.app/Contents/X_JOB_1.json",
                      QJsonDocument(chartDefinition(RawSheet().areas, {colorEntry(1, 4, 2, 2)})).toJson()));
    ResultRow row = putRow("n1", 3);
    // The names go into the row by a separate update, because putRow() writes files under the
    // names it is given.
    QVERIFY(table.execute("UPDATE measure_result_file SET filepath2 = ?, filepath3 = ?, vendorid = ? WHERE filepath = ?",
                          {rawName, previous, vendorId, row.filepath}));
    verifyInputAnswer(row.filepath, status);
    QVERIFY(QFile::exists(web.dataDirectory() + "/keep.txt"));
    QVERIFY(QFile::exists(web.dataDirectory() + "/outside-raw.csv"));
    QVERIFY(QFile::exists(web.resultDirectory() + "/sub/raw.csv"));
    // The row may carry another vendor by now, which init() would not clear.
    QVERIFY(table.removeVendor(vendorId));
}

// A row's own file name is not a file of the regeneration: a name that leads outside the result
// directory regenerates as any row whose file is missing, and nothing outside is touched.
void TestRegeneration::ownName_data()
{
    // The second target is a file that the regeneration itself reads, so a server that wrote to or
    // removed the row's own file would damage its own input.
    QTest::addColumn<QString>("ownName");
    QTest::newRow("beside the directory") << "../keep.txt";
    QTest::newRow("the chart definition") << "../chart_file/" + vendor + "_" + job + "_1.json";
    QTest::newRow("a subdirectory's file") << "sub/keep.txt";
    QTest::newRow("..") << "..";
}

void TestRegeneration::ownName()
{
    QFETCH(QString, ownName);
    const QString chart = web.chartDirectory() + '/' + vendor + "_" + job + "_1.json";
    QVERIFY(QDir().mkpath(web.resultDirectory() + "/sub"));
    QVERIFY(writeFile(web.dataDirectory() + "/keep.txt", "kept"));
    QVERIFY(writeFile(web.resultDirectory() + "/sub/keep.txt", "kept"));
    QVERIFY(writeFile(chart, QJsonDocument(chartDefinition(RawSheet().areas, {colorEntry(1, 4, 2, 2)})).toJson()));
    const QByteArray chartText = readAll(chart);
    const ResultRow row = putRow("w1", 3);
    // Removed so that no file is left from the row's old name; the new name is put in the row
    // after that.
    QVERIFY(QFile::remove(web.resultDirectory() + '/' + row.filepath));
    // The row is looked up by this column, so the request below has to use the new name as its id.
    QVERIFY(table.execute("UPDATE measure_result_file SET filepath = ? WHERE filepath = ?", {ownName, row.filepath}));
    const HttpReply reply = regenerate(ownName, "0", "2", "0", "1");
    QCOMPARE(reply.status, 200);
    // The first area has its colours and the other two have type 99, which shows that the chart
    // definition was read even in the row whose own name points to it.
    COMPARE_FILES(masked(reply.body), reference(RawSheet(), {{1, 4}}, 3, 0, 2, 0, 1));
    QCOMPARE(readAll(web.dataDirectory() + "/keep.txt"), QByteArray("kept"));
    QCOMPARE(readAll(web.resultDirectory() + "/sub/keep.txt"), QByteArray("kept"));
    QCOMPARE(readAll(chart), chartText);
}

// A symbolic link planted under a name that the regeneration reads or removes is not followed:
// a raw file or a chart definition behind a link is a missing one, a previous regenerated file
// that is a link goes as a link.
void TestRegeneration::plantedLink_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("status");
    QTest::newRow("raw measurement file") << "raw" << 400;
    QTest::newRow("previous regenerated file") << "previous" << 200;
    QTest::newRow("chart definition") << "chart" << 200;
}

void TestRegeneration::plantedLink()
{
    QFETCH(QString, entry);
    QFETCH(int, status);
    // Another seed than the default gives other values, so content read through the link could not
    // be mistaken for the row's own raw file.
    RawSheet outsideSheet;
    outsideSheet.seed = 7;
    const QString outsideRaw = web.dataDirectory() + "/outside-raw.csv";
    const QString outsideChart = web.dataDirectory() + "/outside-chart.json";
    QVERIFY(writeFile(outsideRaw, outsideSheet.text()));
    QVERIFY(writeFile(web.dataDirectory() + "/keep.txt", "kept"));
    // The outside chart has colours while verifyInputAnswer() expects none, so a link that was
    // followed would show in the result.
    const QJsonObject colored = chartDefinition(RawSheet().areas, {colorEntry(1, 4, 2, 2)});
    QVERIFY(writeFile(outsideChart, QJsonDocument(colored).toJson()));
    // The links of an earlier row go first: the files of the row are written through them.
    for (const QString name : {"l1-raw.csv", "l1-previous.csv"})
        QFile::remove(web.resultDirectory() + '/' + name);
    const ResultRow row = putRow("l1", 3, RawSheet(), "l1-previous.csv");
    const QString raw = web.resultDirectory() + '/' + row.filepath2;
    const QString previous = web.resultDirectory() + '/' + row.filepath3;
    // QFile::link does not replace an existing file, so the regular file has to go first. The
    // relative target of the next case counts from the directory of the link.
    if (entry == "raw")
        QVERIFY(QFile::remove(raw) && QFile::link(outsideRaw, raw));
    else if (entry == "previous")
        QVERIFY(QFile::remove(previous) && QFile::link("../keep.txt", previous));
    else
        QVERIFY(QFile::link(outsideChart, web.chartDirectory() + '/' + vendor + "_" + job + "_1.json"));
    verifyInputAnswer(row.filepath, status);
    QCOMPARE(readAll(outsideRaw), outsideSheet.text());
    // Holds also where the previous file was a link to this one: the link is removed and its
    // target stays.
    QCOMPARE(readAll(web.dataDirectory() + "/keep.txt"), QByteArray("kept"));
    QVERIFY(QFileInfo(outsideChart).isFile());
    QVERIFY(!QFileInfo(previous).isSymLink());
}

void TestRegeneration::regeneratedTwice()
{
    const ResultRow row = putRow("t1", 3);
    // The files of the agent, which both regenerations have to leave in place.
    const QStringList agentFiles = resultFiles();
    HttpReply reply = regenerate(row.filepath, "0", "2", "0", "1");
    QCOMPARE(reply.status, 200);
    ResultRow first;
    QVERIFY(table.find(row.filepath, first));
    QVERIFY(first.filepath3.endsWith(".csv"));
    // The times are texts with the year first and fixed widths, so comparing the texts compares
    // the times.
    QVERIFY(first.filecreatedate > row.filecreatedate);
    QStringList expected = agentFiles;
    expected << first.filepath3;
    expected.sort();
    QCOMPARE(resultFiles(), expected);
    // Another observer and another data kind, so returning the first file again would be noticed.
    reply = regenerate(row.filepath, "0", "2", "1", "8");
    QCOMPARE(reply.status, 200);
    ResultRow second;
    QVERIFY(table.find(row.filepath, second));
    QVERIFY(second.filepath3 != first.filepath3);
    // Equal times are allowed, as both regenerations can fall within the same millisecond.
    QVERIFY(second.filecreatedate >= first.filecreatedate);
    // Starts again from the agent's files, so the listing matches only if the first regenerated
    // file has been removed.
    expected = agentFiles;
    expected << second.filepath3;
    expected.sort();
    QCOMPARE(resultFiles(), expected);
    COMPARE_FILES(masked(reply.body), reference(RawSheet(), {}, 3, 0, 2, 1, 8));
    // The other columns keep the agent's values.
    QCOMPARE(second.densityvalue, row.densityvalue);
    QCOMPARE(second.measurecondition, row.measurecondition);
    QCOMPARE(second.filepath2, row.filepath2);

    // The listing shows the regeneration time.
    const HttpReply list = web.get("/measureresultfile/index?" + WebInstall::query({{"vendorID", vendor}}));
    // The first entry is the right one, because init() cleared the vendor and this test put in a
    // single row.
    const QJsonObject entry = QJsonDocument::fromJson(list.body).object().value("measurement").toArray().at(0).toObject();
    // The listing uses hyphens and drops the milliseconds: 2014/07/01 09:05:33.250 would appear as
    // 2014-07-01 09:05:33.
    QCOMPARE(entry.value("dateTime").toString(), QDateTime::fromString(second.filecreatedate, "yyyy/MM/dd hh:mm:ss.zzz").toString("yyyy-MM-dd hh:mm:ss"));
}

void TestRegeneration::fullFileSystem()
{
    // A result directory of its own on a small file system (this test runs in a mount namespace
    // of its own, which the server shares): the raw file fits, the regenerated file does not.
    PrivateMount full(web.resultDirectory(), "16k");
    QVERIFY2(full.isMounted(), full.error());
    // The row's files are made after the mount, which hides what the directory held before, and
    // ahead of the filling, while there is still space for them.
    const ResultRow row = putRow("full", 2, RawSheet(), "full-previous.xml");
    QVERIFY2(full.fill(0), full.error());
    verifyOutputFails(row, "2055");
    // This is reached even if a check in verifyOutputFails() fails, since such a check returns
    // from that function alone. The directory is then back in place for the tests that follow.
    QVERIFY2(full.unmount(), full.error());
}

void TestRegeneration::verifyInputAnswer(const QString &id, int status)
{
    // The four values have to agree with those passed to reference() below.
    const HttpReply reply = regenerate(id, "0", "2", "0", "1");
    QCOMPARE(reply.status, status);
    if (status == 400)
        QCOMPARE(reply.body, QByteArray("failed in input of a file"));
    else
        COMPARE_FILES(masked(reply.body), reference(RawSheet(), {}, 3, 0, 2, 0, 1));
}

void TestRegeneration::rowUpdateRefused()
{
    ResultRow row = putRow("u1", 3, RawSheet(), "u1-previous.csv");
    // The update passes because the old job name is still JOB. From now on the row refuses
    // updates, among them the one by which the server records its new file. Deleting the row still
    // works.
    QVERIFY(table.execute("UPDATE measure_result_file SET jobname = 'REFUSE' WHERE filepath = ?", {row.filepath}));
    verifyOutputFails(row, "1");
}

// A regeneration whose new file is not recorded: 400, no new file, the previous regenerated file
// and the row as they were.
void TestRegeneration::verifyOutputFails(const ResultRow &row, const QString &dataKind)
{
    // The listing includes the previous file, so finding it the same afterwards shows both that no
    // new file stayed and that the old one was not removed too early.
    const QStringList before = resultFiles();
    const HttpReply reply = regenerate(row.filepath, "0", "2", "0", dataKind);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body, QByteArray("failed in output of a file"));
    QCOMPARE(resultFiles(), before);
    ResultRow back;
    QVERIFY(table.find(row.filepath, back));
    QCOMPARE(back.filepath3, row.filepath3);
    QCOMPARE(back.filecreatedate, row.filecreatedate);
    QVERIFY(QFile::exists(web.resultDirectory() + QLatin1Char('/') + row.filepath3));
}

void TestRegeneration::parallel()
{
    struct Job {
        QString id;
        RawSheet sheet;
        int kind;
        uint32_ov condition, illuminant, observer, dataKind;
        HttpReply reply;
    };
    std::vector<Job> jobs;
    const uint32_ov kinds[] = {1, 8, 2048, 7, 64, 0x807};
    // Seed, kind and setting differ from job to job, so an answer mixed up between two requests
    // would not match its reference. With steps of 13 no two of the twelve seeds give the same
    // sheet.
    for (int i = 0; i < 12; ++i) {
        RawSheet sheet;
        sheet.seed = i * 13;
        const int kind = i % 5;
        const ResultRow row = putRow(QStringLiteral("p%1").arg(i), kind, sheet);
        jobs.push_back(Job{row.filepath, sheet, kind, uint32_ov(i % 16 == 14 ? 0 : i % 16),
                           uint32_ov(i % 2 ? 3 : 15), uint32_ov(i % 2), kinds[i % 6], HttpReply()});
    }
    std::vector<std::thread> threads;
    // The threads hold references into the vector, which is complete by now and must not grow
    // while they run. Each thread writes to the reply of its own job.
    for (Job &job : jobs) {
        threads.emplace_back([this, &job] {
            job.reply = regenerate(job.id, QString::number(job.condition), QString::number(job.illuminant),
                                   QString::number(job.observer), QString::number(job.dataKind));
        });
    }
    // The replies may be read once all threads have ended. The checks follow in this thread, also
    // because reference() uses a single scratch file.
    for (std::thread &thread : threads)
        thread.join();
    for (const Job &job : jobs) {
        QCOMPARE(job.reply.status, 200);
        COMPARE_FILES(masked(job.reply.body), reference(job.sheet, {}, job.kind, job.condition, job.illuminant, job.observer,
                                                   job.dataKind));
    }
}

void TestRegeneration::cxf3ForArgyll()
{
    const ResultRow row = putRow("x1", 2);
    // 2055 is 0x807, the spectrum with the three colour kinds.
    const HttpReply reply = regenerate(row.filepath, "0", "2", "0", "2055");
    QCOMPARE(reply.status, 200);
    const QString path = scratch.filePath("regenerated.cxf");
    QVERIFY(writeFile(path, reply.body));
    QProcess cxf2ti3;
    cxf2ti3.setWorkingDirectory(scratch.path());
    cxf2ti3.setProcessChannelMode(QProcess::MergedChannels);
    cxf2ti3.start("cxf2ti3", {path, scratch.filePath("regenerated")});
    // False as well when the program could not be started, so the test needs cxf2ti3 on the
    // machine.
    QVERIFY(cxf2ti3.waitForFinished(60000));
    QVERIFY2(cxf2ti3.exitCode() == 0, cxf2ti3.readAll().constData());
    // ArgyllCMS writes the spectra and colour values as CGATS .cie.
    const QList<QByteArray> lines = readAll(scratch.filePath("regenerated.cie")).split('\n');
    // The 9 patches of the default sheet.
    QVERIFY(lines.contains("NUMBER_OF_SETS 9"));
    // The names of the columns stand on the line after the keyword, and the first patch on the
    // line after BEGIN_DATA.
    const int formatLine = lines.indexOf("BEGIN_DATA_FORMAT") + 1;
    const QList<QByteArray> fields = lines.value(formatLine).simplified().split(' ');
    const QList<QByteArray> first = lines.value(lines.indexOf("BEGIN_DATA") + 1).simplified().split(' ');
    QCOMPARE(first.size(), fields.size());
    // Patch 1, condition M0: reflectance i of the M0 block is (3 i + 5) hundredths.
    for (int i = 0; i < 36; ++i) {
        // 36 bands in steps of 10 nm, from SPEC_380 to SPEC_730.
        const int column = fields.indexOf("SPEC_" + QByteArray::number(380 + 10 * i));
        // A missing column gives -1.
        QVERIFY(column > 0);
        // The converted file holds percent, so the whole number of the raw file is compared, not
        // its hundredth. The formula wraps at 90: band 29 has 87 + 5 = 92, and band 30 has 5
        // again.
        QCOMPARE(first.value(column).toDouble(), double(RawSheet::value(0, i, 0)));
    }
    QVERIFY(fields.contains("XYZ_Y"));
}

// Written out in place of the QtTest macro because the mount namespace has to be entered before
// anything else, above all before the server is started. If that fails, no test runs and the
// result is 1.
int main(int argc, char **argv)
{
    // The file-system test mounts a small file system over the installed result directory; a
    // mount namespace of this process keeps that mount from the machine.
    if (!enterPrivateMounts())
        return 1;
    QCoreApplication app(argc, argv);
    qRegisterMetaType<QList<AreaColors>>();
    TestRegeneration test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_regeneration.moc"

// The result loop end to end: TQ-MA2 against the simulated instrument and the database server,
// from a fed sheet to result files, raw measurement files and rows.

#include "agentrig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// One result row reduced to its measurecondition, illuminant, observer and densityvalue, in that
// order. The first three are bit numbers of the masks a sheet is fed with: 0x9 as conditions gives
// m = 0 and m = 3.
struct Pass {
    int m, i, o, j;
    // QCOMPARE on two Passes lists compares their elements with this operator.
    bool operator==(const Pass &other) const
    {
        return m == other.m && i == other.i && o == other.o && j == other.j;
    }
};
using Passes = QList<Pass>;

// The value of a header line of a tagged measurement text ("#COLOR,L*a*b*,2,D50" -> items).
QStringList headerItems(const QByteArray &file, const QString &tag)
{
    // The tag must equal the whole first item, so a longer tag with the same beginning does not
    // match. An absent line and a line with the tag alone both give an empty list, which passes()
    // expects for #CONCENTRATION on rows without a density.
    for (const QByteArray &line : file.split('\n')) {
        const QStringList items = QString::fromUtf8(line).split(QLatin1Char(','));
        if (items.first() == tag)
            return items.mid(1);
    }
    return {};
}

// The table of a tagged measurement text: the column header line and the data lines.
QList<QStringList> tableLines(const QByteArray &file, const QString &separator = QStringLiteral(","))
{
    // The column header is entry 0, so entry n is the data line whose ID is n, and a sheet of six
    // patches gives seven entries.
    QList<QStringList> table;
    bool inside = false;
    for (const QByteArray &line : file.split('\n')) {
        // The markers are compared as whole lines: with a carriage return before the newline
        // neither would match, and the table would come back empty.
        if (line == "#BEGIN_MEASUREMENT_DATA") {
            inside = true;
        } else if (line == "#END_MEASUREMENT_DATA") {
            break;
        } else if (inside) {
            table << QString::fromUtf8(line).split(separator);
        }
    }
    return table;
}

// Stores the chart definition of the sheet's job, measures the sheet (one L*a*b* file and the
// raw pass) and gives the table of its L*a*b* file.
void measureWithDefinition(AgentRig &rig, const QString &job, const QJsonObject &sheet, const QJsonObject &definition,
                           QList<QStringList> &table)
{
    // The definition has to be in place before the sheet is fed. A failing check returns from this
    // helper only and leaves the table empty or unchecked, so a caller must ask
    // QTest::currentTestFailed() before it indexes the table.
    QVERIFY(rig.agent.writeChart("V001_" + job + "_1.json", QJsonDocument(definition).toJson()));
    const SheetOutcome outcome = rig.measure(sheet);
    QVERIFY2(outcome.ended, qPrintable(rig.error()));
    QCOMPARE(outcome.line1, QString());
    const QList<ResultRow> rows = rig.rows(job);
    // Data kind 0x1 under a single setting makes two rows: the L*a*b* pass first, the raw pass
    // second.
    QCOMPARE(rows.size(), 2);
    table = tableLines(rig.readResult(rows[0].filepath));
    // The column header and six patches; the helper therefore fits only sheets with six patches in
    // all.
    QCOMPARE(table.size(), 7);
}

// Indexed by the measurecondition of a row, which is the bit number in the conditions mask: 0x8000
// is bit 15 and reads M2. Both tables need all 16 entries for that row to stay in range.
const char *const conditionNames[] = {"M0", "C",   "M1",  "D65", "ID50", "ID65", "F2",       "F6",
                                      "F7", "F8", "F9",   "F10", "F11",  "F12",  "RESERVED", "M2"};
// Indexed by the illuminant of a row in the same way: mask 0x4 is bit 2, D50, and 0x8 is bit 3,
// D65.
const char *const illuminantNames[] = {"A",  "C",  "D50", "D65", "ID50", "ID65", "F2",       "F6",
                                       "F7", "F8", "F9",  "F10", "F11",  "F12",  "RESERVED", "UVCUT"};

} // namespace

// Lets a Passes value travel through a column of test data. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Passes)

class TestResultLoop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void passes_data();
    void passes();
    void rowColumns_data();
    void rowColumns();
    void rawMeasurementFile();
    void rawMeasurementFileWithoutSerial();
    void expectedColoursOfFewerAreas();
    void failures_data();
    void failures();
    void unwritableResultDirectory();
    void gridBeyondPatchCount();
    void patchBeyondExpectedColours();

private:
    // One agent serves nearly all tests, so each test takes a job name of its own and, where it
    // counts instrument calls, remembers how long the log was before. It stays null if
    // initTestCase() gives up before making the rig.
    AgentRig *rig = nullptr;
};

void TestResultLoop::initTestCase()
{
    // Checked before the rig is made, so without a password no agent is started. An unset and an
    // empty variable count the same.
    QVERIFY2(!qEnvironmentVariable("TQ5_DB_PASSWORD").isEmpty(), "TQ5_DB_PASSWORD must hold the password of tq5user");
    // The serial number comes back as the first line of the raw measurement file, where
    // rawMeasurementFile() expects it.
    rig = new AgentRig(QStringLiteral("SN000001"));
    QVERIFY2(rig->start(), qPrintable(rig->error()));
}

void TestResultLoop::cleanupTestCase()
{
    // Null when the password check failed: Qt Test calls this slot even then.
    if (rig) {
        QVERIFY(rig->stop());
        delete rig;
    }
}

// The expected lists also fix the order of the rows: condition outermost, then illuminant, then
// observer, and within one setting the result kinds in rising order with the raw pass, kind 12,
// last.
void TestResultLoop::passes_data()
{
    QTest::addColumn<uint>("conditions");
    QTest::addColumn<uint>("illuminants");
    QTest::addColumn<uint>("observers");
    QTest::addColumn<uint>("dataKind");
    QTest::addColumn<Passes>("expected");
    // Condition M0, illuminant D50, 2 degrees unless the row says otherwise.
    QTest::newRow("D=0x3: L*a*b* file, then raw") << 0x1u << 0x4u << 0x1u << 0x3u << Passes{{0, 2, 0, 0}, {0, 2, 0, 12}};
    // 0x19 has bits 0, 3 and 4. The densities get files 3 and 4, while bit 0 adds no pass;
    // passes() still expects L*a*b* in the #COLOR line of each of these files.
    QTest::newRow("D=0x19: densities T and E, no L*a*b* file")
        << 0x1u << 0x4u << 0x1u << 0x19u << Passes{{0, 2, 0, 3}, {0, 2, 0, 4}, {0, 2, 0, 12}};
    // Bit 11 alone makes a pass of kind 11. In the next row, 0x804, it joins bit 2 and makes none:
    // the XYZ file carries the spectrum as well.
    QTest::newRow("D=0x800: spectrum") << 0x1u << 0x4u << 0x1u << 0x800u << Passes{{0, 2, 0, 11}, {0, 2, 0, 12}};
    QTest::newRow("D=0x804: XYZ before spectrum") << 0x1u << 0x4u << 0x1u << 0x804u << Passes{{0, 2, 0, 2}, {0, 2, 0, 12}};
    // 0x9 is conditions 0 and 3, 0xC is illuminants 2 and 3: four settings with a density T pass
    // and a raw pass each, eight rows.
    QTest::newRow("conditions 0 and 3, illuminants 2 and 3")
        << 0x9u << 0xCu << 0x1u << 0x8u
        << Passes{{0, 2, 0, 3}, {0, 2, 0, 12}, {0, 3, 0, 3}, {0, 3, 0, 12},
                  {3, 2, 0, 3}, {3, 2, 0, 12}, {3, 3, 0, 3}, {3, 3, 0, 12}};
    // 0x20003 has the observer bits 0 and 1 and also bit 17, which must not make a pass: two
    // observers with two passes each, four rows.
    QTest::newRow("both observers, resolution bits") << 0x1u << 0x4u << 0x20003u << 0x1u
                                                     << Passes{{0, 2, 0, 0}, {0, 2, 0, 12}, {0, 2, 1, 0}, {0, 2, 1, 12}};
    // Index 14 is RESERVED in both name tables. Bits 0 and 2 beside it still give their passes.
    QTest::newRow("bit 14 of M and L gives no pass")
        << 0x4001u << 0x4004u << 0x1u << 0x1u << Passes{{0, 2, 0, 0}, {0, 2, 0, 12}};
    // The highest bit of both masks, to show that it is not lost: 0x8000 becomes index 15.
    // Observer mask 0x2 alone is observer 1, 10 degrees, and data kind 0x2 is kind 1, L*C*h.
    QTest::newRow("M2 and UVCUT, bit 15") << 0x8000u << 0x8000u << 0x2u << 0x2u
                                          << Passes{{15, 15, 1, 1}, {15, 15, 1, 12}};
}

void TestResultLoop::passes()
{
    QFETCH(uint, conditions);
    QFETCH(uint, illuminants);
    QFETCH(uint, observers);
    QFETCH(uint, dataKind);
    QFETCH(Passes, expected);
    const QString job = AgentRig::uniqueJob("P");
    // Format kind 3 is the tagged text with commas, the form that headerItems() and tableLines()
    // split by default. The area of 2 x 3 gives the six data lines checked below.
    const SheetOutcome outcome = rig->measure(AgentRig::sheet(job, conditions, illuminants, observers, dataKind, 3, {{2, 3}}));
    QVERIFY2(outcome.ended, qPrintable(rig->error()));
    QCOMPARE(outcome.line1, QString());

    // Tells a failed query from a job without rows; both give an empty list.
    bool ok = false;
    const QList<ResultRow> rows = rig->rows(job, &ok);
    QVERIFY2(ok, qPrintable(rig->error()));
    Passes actual;
    for (const ResultRow &row : rows)
        actual << Pass{row.measurecondition, row.illuminant, row.observer, row.densityvalue};
    // The whole list is compared at once, so a missing, an extra and a misplaced pass all fail
    // here.
    QCOMPARE(actual, expected);

    // Every file is named by one row: the result files, and the raw files of the kind-12 rows.
    QStringList named;
    // Null until the first raw file has been read. Since each raw file is checked to be non-empty,
    // null cannot be mistaken for content.
    QByteArray rawContent;
    for (const ResultRow &row : rows) {
        named << row.filepath;
        QVERIFY(row.filepath.endsWith(".csv"));
        if (row.densityvalue == 12) {
            QVERIFY(row.filepath2.endsWith(".csv"));
            named << row.filepath2;
            const QByteArray raw = rig->readResult(row.filepath2);
            QVERIFY(!raw.isEmpty());
            // Every raw file of the sheet holds the same.
            if (!rawContent.isNull())
                QCOMPARE(raw, rawContent);
            rawContent = raw;
            // The second and third line hold the masks as fed, in decimal and with all their bits:
            // observers 0x20003 is written as 131075.
            QCOMPARE(raw.split('\n').at(1), QByteArray::number(dataKind));
            QCOMPARE(raw.split('\n').at(2), QByteArray::number(observers));
        } else {
            // Only a raw row names a second file.
            QCOMPARE(row.filepath2, QString());
        }
        // The file carries the setting of its row and every colour switch of the data kind.
        const QByteArray file = rig->readResult(row.filepath);
        QCOMPARE(headerItems(file, "#CONDITION"), QStringList({conditionNames[row.measurecondition]}));
        const QStringList color = headerItems(file, "#COLOR");
        // Three items even without a colour switch: for data kind 0x8 the first is empty, while
        // observer and illuminant keep their places.
        QCOMPARE(color.size(), 3);
        QCOMPARE(color[1], QString(row.observer ? "10" : "2"));
        QCOMPARE(color[2], QString(illuminantNames[row.illuminant]));
        QStringList kinds;
        if (dataKind & 0x1)
            kinds << "L*a*b*";
        if (dataKind & 0x2)
            kinds << "L*C*h";
        if (dataKind & 0x4)
            kinds << "XYZ";
        QCOMPARE(color[0], kinds.join('/'));
        const bool density = row.densityvalue >= 3 && row.densityvalue <= 7;
        QCOMPARE(headerItems(file, "#CONCENTRATION"),
                 density ? QStringList({"Absolute", QStringList({"T", "E", "A", "I", "DIN"})[row.densityvalue - 3]})
                         : QStringList());
        // The newlines around the tag make it match only as a complete line.
        QCOMPARE(file.contains("\n#SPECTRUM\n"), bool(dataKind & 0x800));
        QCOMPARE(tableLines(file).size(), 1 + 6);
    }
    // outcome.newFiles is compared as a sorted list. Equality shows that no new file lacks a row
    // and that no file is named twice: the eight-row case must give eight result files and four
    // raw files.
    named.sort();
    QCOMPARE(outcome.newFiles, named);
}

void TestResultLoop::rowColumns_data()
{
    // Two kinds share .xml and two share .tsv, so the extension alone does not tell them apart;
    // rowColumns() also checks the kind stored in the row.
    QTest::addColumn<uint>("formatKind");
    QTest::addColumn<QString>("extension");
    QTest::newRow("CGATS.17 XML") << 0u << ".xml";
    QTest::newRow("CGATS.17 text") << 1u << ".tsv";
    QTest::newRow("CxF3") << 2u << ".xml";
    QTest::newRow("tagged, comma") << 3u << ".csv";
    QTest::newRow("tagged, tab") << 4u << ".tsv";
}

void TestResultLoop::rowColumns()
{
    QFETCH(uint, formatKind);
    QFETCH(QString, extension);
    // Texts with an apostrophe, a backslash, a percent sign and non-ASCII letters.
    const QString job = QString::fromUtf8("J'\\%ñ") + QUuid::createUuid().toString(QUuid::Id128).left(6);
    // Apostrophes and backslashes can break a quoted SQL text and percent signs a format string,
    // so these values must come back from the database unchanged.
    const QString vendor = QStringLiteral("V'\\%");
    const QString unique = QString::fromUtf8("it's 100% C:\\dir\\ — Größe ‰ 濃度");
    QJsonObject sheet = AgentRig::sheet(job, 0x1, 0x8, 0x1, 0x1, formatKind, {{1, 4}});
    // toObject() gives a copy. The changes reach the sheet only when the object is put back below.
    QJsonObject qr = sheet["qr"].toObject();
    qr["vendorID"] = vendor;
    qr["uniqueData"] = unique;
    qr["chartSheets"] = 3;
    qr["chartCurrentSheet"] = 2;
    sheet["qr"] = qr;

    // The stored time has millisecond resolution, so the window is one millisecond wider at each
    // end.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const SheetOutcome outcome = rig->measure(sheet);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    QVERIFY2(outcome.ended, qPrintable(rig->error()));
    QCOMPARE(outcome.line1, QString());
    bool ok = false;
    const QList<ResultRow> rows = rig->rows(job, &ok);
    QVERIFY2(ok, qPrintable(rig->error()));
    QCOMPARE(rows.size(), 2);
    // The extension is escaped because its dot would otherwise match any character.
    const QRegularExpression uuidName(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")
                                      + QRegularExpression::escape(extension) + "$");
    // Row 0 is the L*a*b* pass and row 1 the raw pass. They share all columns checked here except
    // densityvalue, their own file and its creation time.
    for (int k = 0; k < 2; ++k) {
        const ResultRow &row = rows[k];
        QVERIFY(!row.nullText);
        QCOMPARE(row.vendorid, vendor);
        QCOMPARE(row.jobname, job);
        QCOMPARE(row.uniquedata, unique);
        const QDateTime created = QDateTime::fromString(row.filecreatedate, "yyyy/MM/dd hh:mm:ss.zzz");
        QVERIFY2(created >= before && created <= after, qPrintable(row.filecreatedate));
        QVERIFY2(uuidName.match(row.filepath).hasMatch(), qPrintable(row.filepath));
        QVERIFY(QFile::exists(rig->resultDirectory() + "/" + row.filepath));
        QCOMPARE(row.chartsheets, 3);
        QCOMPARE(row.chartcurrentsheet, 2);
        QCOMPARE(row.measurecondition, 0);
        // Illuminant mask 0x8 is bit 3; the column holds the bit number, not the mask.
        QCOMPARE(row.illuminant, 3);
        QCOMPARE(row.observer, 0);
        QCOMPARE(row.densityvalue, k == 0 ? 0 : 12);
        QCOMPARE(row.kind, int(formatKind));
        QCOMPARE(row.filepath3, QString());
    }
    QCOMPARE(rows[0].filepath2, QString());
    QVERIFY(rows[1].filepath2.endsWith(".csv"));
    QVERIFY(QFile::exists(rig->resultDirectory() + "/" + rows[1].filepath2));
    // Comparing the texts is enough: the format has fixed widths and runs from year to
    // millisecond.
    QVERIFY(rows[0].filecreatedate <= rows[1].filecreatedate);
    // A result file for each of the two rows and the one raw measurement file.
    QCOMPARE(outcome.newFiles.size(), 3);
}

void TestResultLoop::rawMeasurementFile()
{
    // Two areas of 2 x 3 and 1 x 4: 8 + (5 + 6) + (5 + 4) = 28 lines.
    const QString job = AgentRig::uniqueJob("R");
    // The observers mask has bits 16 and 17 set besides the 2 degree bit; the file must show the
    // full value, 196609.
    QJsonObject sheet = AgentRig::sheet(job, 0x1, 0x4, 0x30001, 0x1, 3, {{2, 3}, {1, 4}});
    QJsonObject qr = sheet["qr"].toObject();
    qr["chartSheets"] = 4;
    sheet["qr"] = qr;
    QJsonObject chart = sheet["chart"].toObject();
    QJsonArray areas = chart["areas"].toArray();
    // The first patch: M0 0.5, M1 0.123456789, M2 1.5e-7, M3 0 throughout.
    QJsonArray m0, m1, m2, m3;
    // Four blocks of 36 values make the 144 that open a patch line; eight more follow, 152 in all.
    for (int k = 0; k < 36; ++k) {
        m0.append(0.5);
        m1.append(0.123456789);
        m2.append(1.5e-7);
        m3.append(0);
    }
    QJsonObject first = areas[0].toObject();
    // Only the first patch is given values. Each level of the JSON is a copy, so the area goes
    // back into the array, the array into the chart and the chart into the sheet.
    first["patches"] = QJsonArray{QJsonObject{{"blocks", QJsonArray{m0, m1, m2, m3}}}};
    areas[0] = first;
    chart["areas"] = areas;
    sheet["chart"] = chart;

    const SheetOutcome outcome = rig->measure(sheet);
    QVERIFY2(outcome.ended, qPrintable(rig->error()));
    const QList<ResultRow> rows = rig->rows(job);
    QCOMPARE(rows.size(), 2);
    const QByteArray raw = rig->readResult(rows[1].filepath2);
    QVERIFY(raw.endsWith('\n'));
    QVERIFY(!raw.contains('\r'));
    // Without dropping the final newline the split would give an empty 29th item.
    const QList<QByteArray> lines = raw.left(raw.size() - 1).split('\n');
    QCOMPARE(lines.size(), 28);
    const int x0 = chart["areas"].toArray()[0].toObject()["leftTopX"].toInt();
    const int y0 = chart["areas"].toArray()[0].toObject()["leftTopY"].toInt();
    const int x1 = chart["areas"].toArray()[1].toObject()["leftTopX"].toInt();
    const int y1 = chart["areas"].toArray()[1].toObject()["leftTopY"].toInt();
    // Eight lines for the sheet: serial, data kind, observers, number of sheets, width, height,
    // two areas, ten patches. Then five for the first area: index, rows, columns and its left top
    // corner. The patch lines of that area start at index 13.
    const QList<QByteArray> head = {"SN000001", "1", QByteArray::number(0x30001), "4",
                                    QByteArray::number(chart["sheetWidth"].toInt()), "2000", "2", "10",
                                    "0", "2", "3", QByteArray::number(x0), QByteArray::number(y0)};
    QCOMPARE(lines.mid(0, 13), head);
    // The six patches of area 0 fill indices 13 to 18, so area 1 begins at 19 and its four patches
    // at 24.
    QCOMPARE(lines.mid(19, 5), QList<QByteArray>({"1", "1", "4", QByteArray::number(x1), QByteArray::number(y1)}));

    QByteArray firstPatch;
    // The file holds the readings times 100 with six significant digits: 0.5 becomes 50,
    // 0.123456789 becomes 12.3457 and 1.5e-7 becomes 1.5e-05.
    for (const char *value : {"50", "12.3457", "1.5e-05", "0"}) {
        for (int k = 0; k < 36; ++k)
            firstPatch += QByteArray(value) + ',';
    }
    firstPatch += "100,100,100,100,2300,0,0,0";
    QCOMPARE(lines[13], firstPatch);
    // Every patch line: 152 numbers in %g form, no blanks.
    const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?(e[-+][0-9]{2,3})?$"));
    // The indices of the ten patch lines, six of area 0 and four of area 1. The pattern also
    // rejects nan, inf and a number without a digit before the point.
    for (int n : {13, 14, 15, 16, 17, 18, 24, 25, 26, 27}) {
        const QList<QByteArray> values = lines[n].split(',');
        QCOMPARE(values.size(), 152);
        for (const QByteArray &value : values)
            QVERIFY2(number.match(QString::fromLatin1(value)).hasMatch(), value.constData());
        QCOMPARE(values.mid(144), QList<QByteArray>({"100", "100", "100", "100", "2300", "0", "0", "0"}));
    }
    // Patches coloured by index differ from each other: the lines follow the patch order.
    const QList<QByteArray> patchLines = lines.mid(13, 6) + lines.mid(24, 4);
    QCOMPARE(QSet<QByteArray>(patchLines.begin(), patchLines.end()).size(), 10);
}

void TestResultLoop::rawMeasurementFileWithoutSerial()
{
    // A rig of its own, because the shared one was made with a serial number.
    AgentRig noSerial(QString(), QStringLiteral("192.168.7.9"));
    QVERIFY2(noSerial.start(), qPrintable(noSerial.error()));
    const QString job = AgentRig::uniqueJob("S");
    const SheetOutcome outcome = noSerial.measure(AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x3, 4, {{1, 2}}));
    QVERIFY2(outcome.ended, qPrintable(noSerial.error()));
    const QList<ResultRow> rows = noSerial.rows(job);
    QCOMPARE(rows.size(), 2);
    const QByteArray raw = noSerial.readResult(rows[1].filepath2);
    // The serial line stays, only empty, so the lines after it keep their places: data kind 3,
    // observers 1, one sheet.
    QVERIFY(raw.startsWith("\n3\n1\n1\n"));
    // Eight sheet lines, five area lines and two patches: 15 newlines.
    QCOMPARE(raw.count('\n'), 8 + 5 + 2);
    QVERIFY(noSerial.stop());
}

void TestResultLoop::expectedColoursOfFewerAreas()
{
    // The chart definition gives RGB colours for areas 0 and 1; the chart has three areas.
    const QString job = AgentRig::uniqueJob("C");
    const QJsonObject sheet = AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x1, 3, {{1, 2}, {1, 2}, {1, 2}});
    // Layout and coordinates cover all three areas, the colours only two, so the gap is in the
    // colours alone.
    QJsonArray layout, coordinate, colours;
    for (const QJsonValue &value : sheet["chart"].toObject()["areas"].toArray()) {
        const QJsonObject area = value.toObject();
        layout.append(QJsonObject{{"row", 1}, {"column", 2}, {"patchCount", 2}});
        coordinate.append(QJsonObject{{"leftTopX", area["leftTopX"]},
                                      {"leftTopY", area["leftTopY"]},
                                      {"patchWidth", 10},
                                      {"patchHeight", 10},
                                      {"patchGapWidth", 2},
                                      {"patchGapHeight", 2}});
    }
    // Colours are given in hundredths: area 1, patch 1 has 100 * (10 + 3 + k + 1), that is 1400,
    // 1500 and 1600, and appears as 14.00, 15.00 and 16.00. RGB uses the first three of the eight
    // values; the rest stay zero.
    for (int a = 0; a < 2; ++a) {
        QJsonArray patches;
        for (int p = 0; p < 2; ++p) {
            QJsonObject patch;
            for (int k = 0; k < 8; ++k)
                patch[QString("patch%1").arg(k)] = k < 3 ? 100 * (10 * a + 3 * p + k + 1) : 0;
            patches.append(patch);
        }
        colours.append(QJsonObject{{"colorType", 1}, {"patchCount", 2}, {"patches", patches}});
    }
    const QJsonObject definition{{"sheetWidth", sheet["chart"].toObject()["sheetWidth"]},
                                 {"sheetHeight", 2000},
                                 {"allAreaCount", 3},
                                 {"allPatchCount", 6},
                                 {"areaLayout", layout},
                                 {"areaCoordinate", coordinate},
                                 {"areaPatchColor", colours}};
    QList<QStringList> table;
    measureWithDefinition(*rig, job, sheet, definition, table);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(table[0].mid(0, 8), QStringList({"ID", "sheet", "area", "row", "column", "RGB_R", "RGB_G", "RGB_B"}));
    // Areas 0 and 1 carry their expected colours; area 2 (colour type 99) none.
    QCOMPARE(table[1].mid(0, 8), QStringList({"1", "1", "1", "1", "1", "1.00", "2.00", "3.00"}));
    QCOMPARE(table[2].mid(0, 8), QStringList({"2", "1", "1", "1", "2", "4.00", "5.00", "6.00"}));
    QCOMPARE(table[4].mid(0, 8), QStringList({"4", "1", "2", "1", "2", "14.00", "15.00", "16.00"}));
    // The three colour columns are left out, not left blank, so in these lines the measured values
    // directly follow the column number.
    QCOMPARE(table[5].size(), table[1].size() - 3);
    QCOMPARE(table[5].mid(0, 5), QStringList({"5", "1", "3", "1", "1"}));
    QCOMPARE(table[6].size(), table[1].size() - 3);
}

void TestResultLoop::failures_data()
{
    QTest::addColumn<QJsonObject>("faults");
    QTest::addColumn<uint>("formatKind");
    QTest::addColumn<bool>("zeroPatches");
    QTest::addColumn<QString>("line1");
    // Row and column count from zero: row 1, column 2 of the 2 x 3 area is its last patch, so five
    // reads succeed before the failing one.
    QTest::newRow("patch read fails") << QJsonObject{{"getData", QJsonObject{{"area", 0}, {"row", 1}, {"column", 2}}}}
                                      << 3u << false << "Measurement failure";
    // Kinds 0 to 4 are the known formats; 5 is the first value beyond them and 7 lies further out.
    QTest::newRow("format kind 7") << QJsonObject() << 7u << false << "Measurement failure";
    QTest::newRow("format kind 5") << QJsonObject() << 5u << false << "Measurement failure";
    QTest::newRow("no patches: normal end") << QJsonObject{{"zeroPatchCount", true}} << 3u << true << "";
}

void TestResultLoop::failures()
{
    QFETCH(QJsonObject, faults);
    QFETCH(uint, formatKind);
    QFETCH(bool, zeroPatches);
    QFETCH(QString, line1);
    const QString job = AgentRig::uniqueJob("F");
    QJsonObject sheet = AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x3, formatKind, {{2, 3}});
    sheet["faults"] = faults;
    if (zeroPatches) {
        // With a chart definition the measurement starts for its patches, while the recognised
        // chart reports none.
        const QJsonObject definition{{"sheetWidth", 400}, {"sheetHeight", 2000}, {"allAreaCount", 1},
                                     {"allPatchCount", 6},
                                     {"areaLayout", QJsonArray{QJsonObject{{"row", 2}, {"column", 3}, {"patchCount", 6}}}}};
        QVERIFY(rig->agent.writeChart("V001_" + job + "_1.json", QJsonDocument(definition).toJson()));
    }
    // The shared instrument's log holds the calls of earlier sheets too; only entries from this
    // position on are counted.
    const int from = rig->home.readLog(rig->instrument).size();
    const SheetOutcome outcome = rig->measure(sheet);
    QVERIFY2(outcome.ended, qPrintable(rig->error()));
    QCOMPARE(outcome.line1, line1);
    QCOMPARE(outcome.line2, QString());
    // A failure comes with an image, a normal end without one.
    QCOMPARE(outcome.image.isEmpty(), line1.isEmpty());
    // A failed sheet must leave no file behind, not even when five patches were already read.
    QCOMPARE(outcome.newFiles, QStringList());
    bool ok = false;
    // Zero rows would also result from a failed query, hence the check of ok that follows.
    QCOMPARE(rig->rows(job, &ok).size(), 0);
    QVERIFY(ok);
    int reads = 0;
    for (const QJsonObject &entry : rig->home.readLog(rig->instrument).mid(from))
        reads += entry["call"].toString() == "TQ5_GetData";
    // A read failure stops at the failing sixth patch; a bad format kind after all six.
    QCOMPARE(reads, zeroPatches ? 0 : 6);
}

void TestResultLoop::unwritableResultDirectory()
{
    // Without its result directory the agent writes nothing, stores nothing and shows the failure.
    const QString directory = rig->resultDirectory();
    const QString aside = directory + ".aside";
    QVERIFY(QDir().rename(directory, aside));
    // With a plain file under this name the agent can neither write into the directory nor create
    // it anew.
    QVERIFY(QFile(directory).open(QIODevice::WriteOnly)); // a file where the directory was
    const QString job = AgentRig::uniqueJob("W");
    const SheetOutcome outcome = rig->measure(AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x3, 3, {{1, 3}}));
    // The directory is put back before the outcome is checked: a check failing earlier would leave
    // the later tests without it.
    QVERIFY(QFile::remove(directory));
    QVERIFY(QDir().rename(aside, directory));
    QVERIFY2(outcome.ended, qPrintable(rig->error()));
    QCOMPARE(outcome.line1, QString("Measurement failure"));
    QCOMPARE(rig->rows(job).size(), 0);

    // The next sheet is stored as usual.
    const QString next = AgentRig::uniqueJob("W");
    // The same agent goes on without a restart, so this also shows that the failed sheet left it
    // usable.
    const SheetOutcome again = rig->measure(AgentRig::sheet(next, 0x1, 0x4, 0x1, 0x3, 3, {{1, 3}}));
    QVERIFY(again.ended);
    QCOMPARE(again.line1, QString());
    QCOMPARE(rig->rows(next).size(), 2);
    QCOMPARE(again.newFiles.size(), 3);
}

void TestResultLoop::gridBeyondPatchCount()
{
    // An area of 2 x 3 places holding 5 patches: the grid reaches beyond the chart's patch count,
    // so the sheet ends as a failed measurement before any patch is read.
    const QString job = AgentRig::uniqueJob("G");
    QJsonObject sheet = AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x1, 3, {{2, 3}});
    QJsonObject chart = sheet["chart"].toObject();
    QJsonArray areas = chart["areas"].toArray();
    QJsonObject area = areas[0].toObject();
    // Rows and columns stay 2 x 3; only the count drops, so the sixth place has no patch behind
    // it.
    area["patchCount"] = 5;
    areas[0] = area;
    chart["areas"] = areas;
    sheet["chart"] = chart;
    const int from = rig->home.readLog(rig->instrument).size();
    const SheetOutcome outcome = rig->measure(sheet);
    QVERIFY2(outcome.ended, qPrintable(rig->error()));
    QCOMPARE(outcome.line1, QString("Measurement failure"));
    QCOMPARE(outcome.newFiles, QStringList());
    QCOMPARE(rig->rows(job).size(), 0);
    for (const QJsonObject &entry : rig->home.readLog(rig->instrument).mid(from))
        QVERIFY(entry["call"].toString() != "TQ5_GetData");
}

void TestResultLoop::patchBeyondExpectedColours()
{
    // The chart definition holds four RGB colours for an area that the instrument recognises with
    // 2 x 3 patches: the fifth and sixth patch get no expected colour.
    const QString job = AgentRig::uniqueJob("E");
    const QJsonObject sheet = AgentRig::sheet(job, 0x1, 0x4, 0x1, 0x1, 3, {{2, 3}});
    QJsonArray patches;
    // Patch p has the same value in all three channels, 100 * (p + 1), so the table shows which
    // colour each line received: the fourth must read 4.00 three times.
    for (int p = 0; p < 4; ++p) {
        QJsonObject patch;
        for (int k = 0; k < 8; ++k)
            patch[QString("patch%1").arg(k)] = k < 3 ? 100 * (p + 1) : 0;
        patches.append(patch);
    }
    // The definition lays its four patches out as 1 x 4, unlike the recognised grid, so colours
    // can be matched only by running number, not by row and column.
    const QJsonObject definition{
        {"sheetWidth", sheet["chart"].toObject()["sheetWidth"]},
        {"sheetHeight", 2000},
        {"allAreaCount", 1},
        {"allPatchCount", 4},
        {"areaLayout", QJsonArray{QJsonObject{{"row", 1}, {"column", 4}, {"patchCount", 4}}}},
        {"areaPatchColor", QJsonArray{QJsonObject{{"colorType", 1}, {"patchCount", 4}, {"patches", patches}}}}};
    QList<QStringList> table;
    measureWithDefinition(*rig, job, sheet, definition, table);
    if (QTest::currentTestFailed())
        return;
    // The fourth patch stands at row 2, column 1 of the recognised grid and still gets the fourth
    // colour.
    QCOMPARE(table[4].mid(0, 8), QStringList({"4", "1", "1", "2", "1", "4.00", "4.00", "4.00"}));
    // As in expectedColoursOfFewerAreas(), a patch without an expected colour has three columns
    // fewer.
    QCOMPARE(table[5].size(), table[4].size() - 3);
    QCOMPARE(table[6].size(), table[4].size() - 3);
    QCOMPARE(table[6].mid(0, 5), QStringList({"6", "1", "1", "2", "3"}));
}

// Creates the application object and runs the slots in the order of their declaration, between
// initTestCase() and cleanupTestCase().
QTEST_MAIN(TestResultLoop)
#include "tst_resultloop.moc"

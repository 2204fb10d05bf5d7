// The raw measurement file both ways: what the writer puts in it, that the reader gives back every
// field and value, and how the reader takes files that are short, damaged or too large.

#include "chartdefinitionreader.h"
#include "rawmeasurementfile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

using Patch = tMeasurementData::MeasureData;
using Area = RawMeasurementFile::Area;
// Rows and columns of each area.
using Grids = QVector<QPair<uint32_ov, uint32_ov>>;

// A measured sheet as the result loop hands it over: records numbered area by area.
struct Fixture {
    RawMeasurementFile::Header header;
    QVector<Area> areas;
    // One flat list for the whole sheet, in the order of areas and row by row within an area; the
    // writer takes it as pointer and count.
    std::vector<Patch> patches;
};

// Areas of the given grids at distinct positions; patch n's raw value k is value(n, k).
Fixture fixture(const QString &serial, const Grids &grids,
                float32_ov (*value)(uint32_ov, int))
{
    Fixture f;
    f.header.serialNumber = serial;
    f.header.dataKind = 0x809;
    f.header.observer = 0x30001;
    f.header.chartSheets = 4;
    f.header.sheetWidth = 2100;
    f.header.sheetHeight = 2970;
    // Runs on across the areas, while n below restarts in each, so identifiers stay unique within
    // the sheet.
    uint32_ov number = 0;
    for (int a = 0; a < grids.size(); ++a) {
        // Position depends on the area and differs between the axes, for example 110 and 220 for
        // area 1, so that swapped areas or coordinates show up in a comparison.
        const Area area{uint32_ov(a), grids[a].first, grids[a].second, 100 + 10 * uint32_ov(a), 200 + 20 * uint32_ov(a)};
        f.areas.append(area);
        // An area with 0 rows or columns adds no patches but stays in the area list; the bound of
        // 0 also keeps the divisions below from running with 0 columns.
        for (uint32_ov n = 0; n < area.rows * area.columns; ++n, ++number) {
            Patch patch{};
            patch.id = int32_ov(number + 1);
            patch.area = a;
            // Row by row numbering: with 3 columns, n = 4 gives row 1, column 1.
            patch.row = int32_ov(n / area.columns);
            patch.column = int32_ov(n % area.columns);
            patch.areaLeftTopX = int32_ov(area.leftTopX);
            patch.areaLeftTopY = int32_ov(area.leftTopY);
            for (int k = 0; k < TQ5_RAW_VALUE_COUNT; ++k)
                patch.rawData[k] = value(number, k);
            f.patches.push_back(patch);
        }
    }
    // Both counts come from the lists just built, so the header agrees with them by construction.
    f.header.areaCount = uint32_ov(f.areas.size());
    f.header.patchCount = uint32_ov(f.patches.size());
    return f;
}

// Mixes zero, negative, tiny and large values and shifts them by one place per patch. The added
// number * 0.001 keeps patches 8 apart from being equal: value 0 is 0.5 for patch 0 and 0.508 for
// patch 8.
float32_ov mixedValue(uint32_ov number, int k)
{
    static const float32_ov samples[] = {0.5f, 0.123456789f, 1.5e-7f, 0.0f, -0.25f, 1234.5678f, 1e-12f, 1.0f};
    return samples[(number + uint32_ov(k)) % 8] + float32_ov(number) * 0.001f;
}

float32_ov halfValue(uint32_ov, int)
{
    return 0.5f;
}

// A file that cannot be opened reads as empty, so two missing files would compare equal; the tests
// verify the write before they compare contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces an existing file and succeeds when the whole content was taken. Without text mode the
// line ends go out as given, which the "\r\n" row of lenientReading needs.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A patch line of 152 values.
QByteArray patchLine(const char *value, int count = TQ5_RAW_VALUE_COUNT)
{
    // Commas stand between the values, with none after the last; a count of 151 therefore makes a
    // line exactly one value short.
    QByteArrayList values;
    for (int k = 0; k < count; ++k)
        values << value;
    return values.join(',') + '\n';
}

} // namespace

// The tests share one temporary directory, which lives as long as the test object. A file left by
// one test is visible to the next, so a name expected to be missing must not be written elsewhere
// in this class.
class TestRawMeasurementFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row; a failure here keeps the
    // test body from running without a usable directory.
    void init() { QVERIFY(dir.isValid()); }

    void writtenText();
    void roundTrip_data();
    void roundTrip();
    void expectedColours();
    void lenientReading_data();
    void lenientReading();
    void unreadable_data();
    void unreadable();
    void writeRefused();

private:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

void TestRawMeasurementFile::writtenText()
{
    // Fixes the layout byte for byte: eight header lines ending with the area count 1 and the
    // patch count 2, then index, rows, columns and position of the area, then one line per patch.
    // Numbers are decimal, so 0x809 stands as 2057, and a raw value of 0.5 is written as 50.
    const Fixture f = fixture(QStringLiteral("SN000001"), {{1, 2}}, halfValue);
    QVERIFY(RawMeasurementFile::write(path("text.csv"), f.header, f.areas, f.patches.data(), f.patches.size()));
    const QByteArray expected = "SN000001\n" + QByteArray::number(0x809) + "\n" + QByteArray::number(0x30001)
        + "\n4\n2100\n2970\n1\n2\n0\n1\n2\n100\n200\n" + patchLine("50") + patchLine("50");
    QCOMPARE(readAll(path("text.csv")), expected);
}

void TestRawMeasurementFile::roundTrip_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<Grids>("grids");

    // Ten patches, 6 and 4, so the numbering crosses an area border and the eight samples wrap
    // around.
    QTest::newRow("two areas") << QStringLiteral("SN000001") << Grids{{2, 3}, {1, 4}};
    QTest::newRow("no serial number") << QString() << Grids{{3, 3}};
    // The middle area has no rows: its five lines must still be written and read, or the third
    // area would be taken from the wrong place.
    QTest::newRow("empty area between") << QStringLiteral("S") << Grids{{1, 2}, {0, 5}, {2, 1}};
    QTest::newRow("no areas") << QStringLiteral("SN") << Grids{};
}

void TestRawMeasurementFile::roundTrip()
{
    QFETCH(QString, serial);
    QFETCH(Grids, grids);
    const Fixture f = fixture(serial, grids, mixedValue);
    QVERIFY(RawMeasurementFile::write(path("raw.csv"), f.header, f.areas, f.patches.data(), f.patches.size()));
    // The first patch's third value, 1.5e-7, is written in exponent form.
    QVERIFY(f.patches.empty() || readAll(path("raw.csv")).contains(",1.5e-05,"));

    RawMeasurementFile::Sheet sheet;
    // Without expected colours the patches must come back with colour type 0, as checked below.
    QCOMPARE(RawMeasurementFile::read(path("raw.csv"), PatchColors(), sheet), RawMeasurementFile::ReadResult::Read);
    QCOMPARE(sheet.header.serialNumber, serial);
    QCOMPARE(sheet.header.dataKind, f.header.dataKind);
    QCOMPARE(sheet.header.observer, f.header.observer);
    QCOMPARE(sheet.header.chartSheets, f.header.chartSheets);
    QCOMPARE(sheet.header.sheetWidth, f.header.sheetWidth);
    QCOMPARE(sheet.header.sheetHeight, f.header.sheetHeight);
    QCOMPARE(sheet.header.areaCount, f.header.areaCount);
    QCOMPARE(sheet.header.patchCount, f.header.patchCount);
    QCOMPARE(sheet.areas.size(), f.areas.size());
    for (int a = 0; a < f.areas.size(); ++a) {
        QCOMPARE(sheet.areas[a].index, f.areas[a].index);
        QCOMPARE(sheet.areas[a].rows, f.areas[a].rows);
        QCOMPARE(sheet.areas[a].columns, f.areas[a].columns);
        QCOMPARE(sheet.areas[a].leftTopX, f.areas[a].leftTopX);
        QCOMPARE(sheet.areas[a].leftTopY, f.areas[a].leftTopY);
    }
    QCOMPARE(sheet.patches.size(), f.patches.size());
    for (size_t n = 0; n < f.patches.size(); ++n) {
        const Patch &read = sheet.patches[n];
        const Patch &written = f.patches[n];
        // Identifier, row and column are not in the file; the reader has to rebuild them by
        // counting patch lines against the grid of each area.
        QCOMPARE(read.id, written.id);
        QCOMPARE(read.area, written.area);
        QCOMPARE(read.row, written.row);
        QCOMPARE(read.column, written.column);
        QCOMPARE(read.areaLeftTopX, written.areaLeftTopX);
        QCOMPARE(read.areaLeftTopY, written.areaLeftTopY);
        QCOMPARE(read.colorType, 0u);
        for (int k = 0; k < TQ5_RAW_VALUE_COUNT; ++k) {
            // Six significant digits of the value times 100 survive.
            const double original = double(written.rawData[k]);
            // Relative, so small values are held as strictly as large ones, and 0 must come back
            // exactly. For 1234.5678 the file holds 123457, read as 1234.57: off by about 0.0022,
            // with 0.0123 allowed.
            const double tolerance = std::fabs(original) * 1e-5;
            QVERIFY2(std::fabs(double(read.rawData[k]) - original) <= tolerance,
                     qPrintable(QStringLiteral("patch %1 value %2: %3 read as %4")
                                    .arg(n).arg(k).arg(original, 0, 'g', 9).arg(double(read.rawData[k]), 0, 'g', 9)));
        }
    }
    // What was read back writes the same file again.
    QVERIFY(RawMeasurementFile::write(path("again.csv"), sheet.header, sheet.areas, sheet.patches.data(),
                                      sheet.patches.size()));
    // Rounding happens once: a second trip through the division and multiplication by 100 must not
    // move the last digit kept.
    QCOMPARE(readAll(path("again.csv")), readAll(path("raw.csv")));
}

void TestRawMeasurementFile::expectedColours()
{
    // Colours for two areas, of which the second reaches only its first patch; the file has three.
    std::vector<tCOM_PatchColor> first(4), second(1);
    // Value 0 carries the patch number, so a colour given to the wrong patch is noticed; value 7
    // is the same for all four.
    for (uint32_ov n = 0; n < 4; ++n)
        first[n] = {n, 0, n, {float32_ov(n), 1, 2, 3, 4, 5, 6, 7}};
    second[0] = {0, 0, 0, {9, 9, 9, 9, 0, 0, 0, 0}};
    PatchColors colors;
    // Entries match areas by their position in the list. The first number is the colour type the
    // patches get, the second how many colours the pointer leads to; both vectors stay alive until
    // the read is done.
    colors.append({1, 4, first.data()});
    colors.append({2, 1, second.data()});
    // Seven patches: 0 to 3 in the first area, 4 and 5 in the second, 6 in the third.
    const Fixture f = fixture(QStringLiteral("SN"), {{2, 2}, {1, 2}, {1, 1}}, halfValue);
    QVERIFY(RawMeasurementFile::write(path("colours.csv"), f.header, f.areas, f.patches.data(), f.patches.size()));

    RawMeasurementFile::Sheet sheet;
    QCOMPARE(RawMeasurementFile::read(path("colours.csv"), colors, sheet), RawMeasurementFile::ReadResult::Read);
    QCOMPARE(sheet.patches.size(), size_t(7));
    for (int n = 0; n < 4; ++n) {
        QCOMPARE(sheet.patches[n].colorType, 1u);
        QCOMPARE(sheet.patches[n].colorValues[0], float32_ov(n));
        QCOMPARE(sheet.patches[n].colorValues[7], 7.0f);
    }
    // Patch 4 is the first of its area and takes colour 0 of the second list, so colours are
    // counted anew for each area.
    QCOMPARE(sheet.patches[4].colorType, 2u);
    QCOMPARE(sheet.patches[4].colorValues[3], 9.0f);
    // The second area has two patches but one colour, so patch 5 is left with type 0 and zero
    // values.
    QCOMPARE(sheet.patches[5].colorType, 0u);
    QCOMPARE(sheet.patches[5].colorValues[0], 0.0f);
    // With colours given but no entry for this area, the type is 99, unlike the 0 that an empty
    // list gives in roundTrip.
    QCOMPARE(sheet.patches[6].colorType, 99u);
    QCOMPARE(sheet.patches[6].colorValues[0], 0.0f);
}

void TestRawMeasurementFile::lenientReading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<uint32_ov>("patchCount");
    QTest::addColumn<uint32_ov>("sheetWidth");
    // The patches whose raw value 0 reads as 0.5 (others stay 0), and the identifiers given.
    QTest::addColumn<QVector<int>>("readPatches");
    QTest::addColumn<QVector<int>>("identifiers");

    // The serial number line is empty but ends in "\r\n"; the carriage return must not end up in
    // the serial number. The width is left to the rows, since one of them spoils it.
    const QByteArray head = "\r\n1\n1\n1\n";
    // A line one value short is dropped as a whole, not read up to the gap. Patch 1 keeps its
    // identifier 2 and its zeros, and the next line still belongs to patch 2.
    QTest::newRow("151 values in one line")
        << head + "2100\n2970\n1\n3\n0\n1\n3\n0\n0\n" + patchLine("50") + patchLine("50", 151) + patchLine("50")
        << 3u << 2100u << QVector<int>{0, 2} << QVector<int>{1, 2, 3};
    // The second patch line has its 152 entries, so it counts as read, with zeros as values.
    QTest::newRow("words that are no numbers count as 0")
        << head + "wide\n2970\n1\n2\n0\n1\n2\n0\n0\n" + patchLine("50") + patchLine("fifty")
        << 2u << 0u << QVector<int>{0} << QVector<int>{1, 2};
    // The header announces 5 patches, but the file ends after the first line. The list still gets
    // 5 records, and those without a line keep identifier 0.
    QTest::newRow("short file")
        << head + "2100\n2970\n2\n5\n0\n1\n2\n0\n0\n" + patchLine("50")
        << 5u << 2100u << QVector<int>{0} << QVector<int>{1, 0, 0, 0, 0};
    // The grids hold 1 + 2 = 3 patches against a count of 2; the count wins and the third line is
    // ignored.
    QTest::newRow("areas beyond the patch count")
        << head + "2100\n2970\n2\n2\n0\n1\n1\n0\n0\n" + patchLine("50") + "1\n1\n2\n0\n0\n" + patchLine("50")
               + patchLine("50")
        << 2u << 2100u << QVector<int>{0, 1} << QVector<int>{1, 2};
    // A count of -3 is taken as 0 and not as a huge unsigned number, so the read succeeds with no
    // patches.
    QTest::newRow("negative count")
        << head + "2100\n2970\n1\n-3\n0\n1\n1\n0\n0\n" + patchLine("50")
        << 0u << 2100u << QVector<int>{} << QVector<int>{};
}

void TestRawMeasurementFile::lenientReading()
{
    QFETCH(QByteArray, content);
    QFETCH(uint32_ov, patchCount);
    QFETCH(uint32_ov, sheetWidth);
    QFETCH(QVector<int>, readPatches);
    QFETCH(QVector<int>, identifiers);
    QVERIFY(writeFile(path("lenient.csv"), content));

    RawMeasurementFile::Sheet sheet;
    QCOMPARE(RawMeasurementFile::read(path("lenient.csv"), PatchColors(), sheet), RawMeasurementFile::ReadResult::Read);
    QCOMPARE(sheet.header.serialNumber, QString());
    QCOMPARE(sheet.header.sheetWidth, sheetWidth);
    QCOMPARE(sheet.header.patchCount, patchCount);
    QCOMPARE(sheet.patches.size(), size_t(patchCount));
    for (uint32_ov n = 0; n < patchCount; ++n) {
        QCOMPARE(sheet.patches[n].id, identifiers[int(n)]);
        // Checks the first and last of the 152 values, so a line taken in part or shifted by one
        // would fail.
        const float32_ov expected = readPatches.contains(int(n)) ? 0.5f : 0.0f;
        QCOMPARE(sheet.patches[n].rawData[0], expected);
        QCOMPARE(sheet.patches[n].rawData[151], expected);
    }
}

void TestRawMeasurementFile::unreadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // written to name first when not null
    // Held as int, which Qt Test can store without a metatype declaration for ReadResult.
    QTest::addColumn<int>("result");
    const int notOpened = int(RawMeasurementFile::ReadResult::NotOpened);
    const int tooLarge = int(RawMeasurementFile::ReadResult::TooLarge);
    QTest::newRow("empty name") << QString() << QByteArray() << notOpened;
    QTest::newRow("missing file") << QStringLiteral("missing.csv") << QByteArray() << notOpened;
    // The name "." leads to the temporary directory itself, which exists but cannot be opened as a
    // file.
    QTest::newRow("a directory") << QStringLiteral(".") << QByteArray() << notOpened;
    // Ends after the area count; the rows add the patch count and nothing more, so the refusal has
    // to come from that number alone.
    const QByteArray head = "\n1\n1\n1\n2100\n2970\n1\n";
    QTest::newRow("more patches than a chart has")
        << QStringLiteral("large.csv") << head + QByteArray::number(ChartDefinitionReader::maxPatches + 1) + "\n"
        << tooLarge;
    // The largest 32-bit signed value still parses as a number, so it must be refused for its size
    // before records are set up for it.
    QTest::newRow("largest signed patch count") << QStringLiteral("large.csv") << head + "2147483647\n" << tooLarge;
}

void TestRawMeasurementFile::unreadable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    // Tests for null, not for empty: a null content means that no file is to be made, which keeps
    // missing.csv missing.
    if (!content.isNull())
        QVERIFY(writeFile(dir.filePath(name), content));
    RawMeasurementFile::Sheet sheet;
    // An empty name is passed on as it is, because dir.filePath would turn it into a path to the
    // directory and repeat another row.
    const QString file = name.isEmpty() ? QString() : dir.filePath(name);
    QCOMPARE(int(RawMeasurementFile::read(file, PatchColors(), sheet)), result);
    QCOMPARE(sheet.patches.size(), size_t(0));
}

void TestRawMeasurementFile::writeRefused()
{
    // Areas that need more records than given write nothing; neither does a missing directory.
    const Fixture f = fixture(QStringLiteral("SN"), {{2, 3}}, halfValue);
    // The grid of 2 by 3 needs 6 records and gets 5, although the header still says 6.
    QVERIFY(!RawMeasurementFile::write(path("short.csv"), f.header, f.areas, f.patches.data(), 5));
    // The count has to be checked before the file is created, or an empty or partial file would be
    // left behind.
    QVERIFY(!QFile::exists(path("short.csv")));
    // The count of 6 is right this time, so the missing directory is the sole reason for the
    // failure.
    QVERIFY(!RawMeasurementFile::write(path("missing/raw.csv"), f.header, f.areas, f.patches.data(), 6));
}

QTEST_GUILESS_MAIN(TestRawMeasurementFile)
#include "tst_rawmeasurementfile.moc"

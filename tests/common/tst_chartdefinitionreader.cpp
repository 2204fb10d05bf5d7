// The chart definition reader over a table of small chart files, with the agent's policy (colour
// types outside 1 to 6 read as 0, earlier colours released) and the web regeneration's (such a
// colour type fails, colours appended).
#include "chartdefinitionreader.h"
#include "jsonwholenumber.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

// Reads chart files from the source tree, and values made in memory, through ChartDefinitionReader
// and JsonWholeNumber. The main table starts each read from a coordinate and colour list that
// already hold an earlier chart, so its rows show how much of that chart a failed read has
// replaced. Two policies drive the reader: one releases the earlier colours through a callback,
// the other leaves them and the new ones are appended. Colour entries own raw arrays, so the tests
// that fill a list end by passing it to releasePatchColors(). The last tests cover the building of
// a chart's file name and its lookup in a directory.
QString fixture(const QString &name)
{
    return QStringLiteral(TQ_SOURCE_DIR "/tests/common/charts/") + name;
}


// What an earlier chart left behind: its counts, one area and one colour entry.
void presetEarlierChart(ChartCoordinate &coordinate, PatchColors &colors)
{
    // Four different small numbers, so that the table can tell for each count whether it was
    // replaced.
    coordinate.sheetWidth = 1;
    coordinate.sheetHeight = 2;
    coordinate.allAreaCount = 3;
    coordinate.allPatchCount = 4;
    coordinate.areaLayout = {AreaLayout{7, 7, 49}};
    coordinate.areaCoordinate = {AreaCoordinate{1, 1, 1, 1, 1, 1}};
    tCOM_PatchColors earlier;
    earlier.colorType = 5;
    earlier.patchCount = 1;
    // The list holds this array by raw pointer; it is given back through releasePatchColors().
    earlier.patch = new tCOM_PatchColor[1]();
    colors = {earlier};
}

// Makes one text per entry, such as "1/3" for colour type 1 with 3 patches, and adds "/null" when
// the entry has no array.
QStringList colorSummary(const PatchColors &colors)
{
    QStringList summary;
    for (const tCOM_PatchColors &area : colors)
        summary.append(QStringLiteral("%1/%2%3").arg(area.colorType).arg(area.patchCount).arg(area.patch ? "" : "/null"));
    return summary;
}

} // namespace

class TestChartDefinitionReader : public QObject
{
    Q_OBJECT

private:
    // The callback holds a reference to colors, so pass the same list that read() fills, and keep
    // it alive as long as the policy is used.
    ChartDefinitionReader::Policy agentPolicy(PatchColors &colors) const
    {
        ChartDefinitionReader::Policy policy;
        policy.rejectOtherColorType = false;
        policy.releaseEarlierColors = [&colors]() { ChartDefinitionReader::releasePatchColors(colors); };
        policy.readKey = JsonWholeNumber::readUnsignedKey;
        return policy;
    }

    // Without a release callback, the entries already in the list stay and remain the caller's to
    // release.
    ChartDefinitionReader::Policy webPolicy() const
    {
        ChartDefinitionReader::Policy policy;
        policy.rejectOtherColorType = true;
        policy.readKey = JsonWholeNumber::readUnsignedKey;
        return policy;
    }

private slots:
    void files_data();
    void files();
    void patchValues();
    void gridSmallerThanCount();
    void webPolicyAppendsAndRejectsColorType();
    void wholeNumbers_data();
    void wholeNumbers();
    void lookupName_data();
    void lookupName();
    void fileNameIsNotSubstitutedTwice();
};

void TestChartDefinitionReader::files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<uint>>("counts");  // sheet width, height, area count, patch count after the read
    // 0 differs from -1: the earlier lists were emptied, but nothing was put in their place.
    QTest::addColumn<int>("layouts");         // -1: the earlier chart's lists are untouched
    QTest::addColumn<int>("positions");
    QTest::addColumn<QStringList>("colors");  // colour type / patch count of each entry

    // Rows that expect these values fail before anything is stored.
    const QList<uint> earlier{1, 2, 3, 4};
    const QStringList earlierColors{"5/1"};
    // 2147483647 is the largest count accepted; the row for 2147483648 fails.
    QTest::newRow("12 and 12.0") << "whole-numbers.json" << true << QList<uint>{12, 12, 2147483647, 0} << 0 << 0
                                 << QStringList();
    QTest::newRow("\"12\"") << "count-as-string.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("12.5") << "count-fraction.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("-3") << "count-negative.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("2147483648") << "count-too-large.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("true") << "count-boolean.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("null") << "count-null.json" << false << earlier << -1 << -1 << earlierColors;
    // A failed read can leave the counts mixed: 700 and 800 have replaced the earlier 1 and 2,
    // while the patch count is still the earlier 4. The lists and colours are untouched.
    QTest::newRow("fourth count fails") << "fourth-count-fails.json" << false << QList<uint>{700, 800, 3, 4} << -1
                                        << -1 << earlierColors;
    // Missing arrays are no error: the read succeeds, and both the lists and the earlier colours
    // end up empty.
    QTest::newRow("no arrays") << "no-arrays.json" << true << QList<uint>{400, 500, 1, 0} << 0 << 0 << QStringList();
    QTest::newRow("arrays of other types") << "arrays-not-arrays.json" << true << QList<uint>{400, 500, 1, 0} << 0
                                           << 0 << QStringList();
    QTest::newRow("RGB area") << "rgb-area.json" << true << QList<uint>{400, 500, 1, 3} << 1 << 1
                              << QStringList{"1/3"};
    // One layout and no position still succeed, so the two lists need not have the same length.
    // Type 9 is stored as 0 under this policy.
    QTest::newRow("colour type 9") << "color-type-9.json" << true << QList<uint>{400, 500, 1, 1} << 1 << 0
                                   << QStringList{"0/1"};
    // An area without patches keeps its entry, with a null array; code that walks the entries must
    // go by the patch count.
    QTest::newRow("patch count 0") << "patch-count-0.json" << true << QList<uint>{400, 500, 1, 1} << 1 << 0
                                   << QStringList{"2/0/null"};
    // The read fails among the colours, after the earlier ones were released; the entry that
    // failed is not added, so the list ends up empty.
    QTest::newRow("missing patch7") << "missing-patch7.json" << false << QList<uint>{400, 500, 1, 1} << 1 << 0
                                    << QStringList();
    QTest::newRow("patch not an object") << "patch-not-object.json" << false << QList<uint>{400, 500, 1, 2} << 1
                                         << 0 << QStringList();
    QTest::newRow("fewer patches than the grid") << "patches-short.json" << false << QList<uint>{400, 500, 1, 2}
                                                 << 1 << 0 << QStringList();
    QTest::newRow("grid beyond the patch count") << "grid-beyond-count.json" << false
                                                 << QList<uint>{400, 500, 1, 1} << 1 << 0 << QStringList();
    QTest::newRow("more colour entries than layouts") << "colors-beyond-layouts.json" << false
                                                      << QList<uint>{400, 500, 1, 1} << 1 << 0 << QStringList();
    // The colours column tells how far a read came: the earlier "5/1" here means that it failed
    // before the release, an empty list in a failing row means after it.
    QTest::newRow("layout not an object") << "layout-not-object.json" << false << QList<uint>{400, 500, 2, 1} << 1
                                          << 0 << earlierColors;
    QTest::newRow("position key missing") << "coordinate-key-missing.json" << false
                                          << QList<uint>{400, 500, 1, 1} << 0 << 0 << earlierColors;
    QTest::newRow("50 areas") << "areas-50.json" << true << QList<uint>{400, 500, 50, 50} << 50 << 50
                              << QStringList();
    // 50 areas are accepted; with 51 the read fails with no layout kept, not with the first 50.
    QTest::newRow("51 layouts") << "areas-51.json" << false << QList<uint>{400, 500, 51, 51} << 0 << 0
                                << earlierColors;
    QTest::newRow("51 positions") << "positions-51.json" << false << QList<uint>{400, 500, 51, 51} << 0 << 0
                                  << earlierColors;
    // Counts beyond what the area grids hold, or beyond what the instrument measures, are refused
    // before anything of that size is allocated.
    QTest::newRow("patch count beyond the grids") << "count-beyond-grids.json" << false
                                                  << QList<uint>{400, 500, 1, 3} << 1 << 0 << earlierColors;
    QTest::newRow("colour records beyond the grids") << "colors-beyond-grids.json" << false
                                                     << QList<uint>{400, 500, 1, 2} << 1 << 0 << QStringList();
    QTest::newRow("area patch count 100,000,000") << "patch-count-100m.json" << false
                                                  << QList<uint>{400, 500, 1, 1} << 1 << 0 << QStringList();
    QTest::newRow("patch count 100,000,000") << "all-patch-count-100m.json" << false
                                             << QList<uint>{400, 500, 1, 100000000} << 1 << 0 << earlierColors;
    QTest::newRow("50 areas of 30,000,000") << "areas-50-of-30m.json" << false << QList<uint>{400, 500, 50, 1}
                                            << 50 << 0 << QStringList();
    // The bound itself is accepted, and the next row, with one patch more, is refused before the
    // earlier colours are released.
    QTest::newRow("1,000,000 patches") << "patches-at-bound.json" << true << QList<uint>{400, 500, 2, 1000000}
                                       << 2 << 0 << QStringList{"2/1000000"};
    QTest::newRow("1,000,001 patches") << "patches-beyond-bound.json" << false
                                       << QList<uint>{400, 500, 2, 1000001} << 2 << 0 << earlierColors;
    // A repeated key is refused before the document is parsed.
    QTest::newRow("repeated key") << "repeated-key.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("repeated key, one escaped") << "repeated-key-escaped.json" << false << earlier << -1 << -1
                                               << earlierColors;
    QTest::newRow("unpaired surrogate escape") << "lone-surrogate.json" << false << earlier << -1 << -1
                                               << earlierColors;
    // What follows a NUL after the complete JSON does no harm, while a NUL inside the JSON makes
    // the read fail, as the next row shows.
    QTest::newRow("NUL and garbage after the JSON") << "nul-and-garbage.json" << true << QList<uint>{400, 500, 0, 0}
                                                    << 0 << 0 << QStringList();
    QTest::newRow("NUL inside the JSON") << "nul-inside.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("top level array") << "top-level-array.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("syntax error") << "syntax-error.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("empty file") << "empty.json" << false << earlier << -1 << -1 << earlierColors;
    QTest::newRow("missing file") << "no-such-file.json" << false << earlier << -1 << -1 << earlierColors;
}

void TestChartDefinitionReader::files()
{
    QFETCH(QString, file);
    QFETCH(bool, ok);
    QFETCH(QList<uint>, counts);
    QFETCH(int, layouts);
    QFETCH(int, positions);
    QFETCH(QStringList, colors);

    ChartCoordinate coordinate;
    PatchColors patchColors;
    presetEarlierChart(coordinate, patchColors);
    // The policy is built over patchColors, the list that read() also fills, so the release
    // happens on the list under test.
    QCOMPARE(ChartDefinitionReader::read(fixture(file), coordinate, patchColors, agentPolicy(patchColors)), ok);
    QCOMPARE((QList<uint>{coordinate.sheetWidth, coordinate.sheetHeight, coordinate.allAreaCount,
                          coordinate.allPatchCount}),
             counts);
    // One layout could also come from a new chart; the patch count of 49 proves that it is the
    // earlier one.
    if (layouts < 0) {
        QCOMPARE(coordinate.areaLayout.size(), 1);
        QCOMPARE(coordinate.areaLayout[0].patchCount, 49u);
        QCOMPARE(coordinate.areaCoordinate.size(), 1);
    } else {
        QCOMPARE(coordinate.areaLayout.size(), layouts);
        QCOMPARE(coordinate.areaCoordinate.size(), positions);
    }
    QCOMPARE(colorSummary(patchColors), colors);
    // Holds for the successful rows too: a true result from read() does not mark the coordinate as
    // valid, so callers can't take that flag for the outcome.
    QVERIFY(!coordinate.valid);
    ChartDefinitionReader::releasePatchColors(patchColors);
    // The released list must be empty, so that no entry is left pointing to a freed array.
    QVERIFY(patchColors.isEmpty());
}

void TestChartDefinitionReader::patchValues()
{
    ChartCoordinate coordinate;
    PatchColors colors;
    QVERIFY(ChartDefinitionReader::read(fixture("rgb-area.json"), coordinate, colors, agentPolicy(colors)));
    const AreaLayout &layout = coordinate.areaLayout.at(0);
    QCOMPARE((QList<uint>{layout.row, layout.column, layout.patchCount}), (QList<uint>{1, 3, 3}));
    const AreaCoordinate &position = coordinate.areaCoordinate.at(0);
    // Six different numbers, so that two swapped fields, such as width and height, would show.
    QCOMPARE((QList<uint>{position.leftTopX, position.leftTopY, position.patchWidth, position.patchHeight,
                          position.patchGapWidth, position.patchGapHeight}),
             (QList<uint>{10, 20, 30, 40, 5, 6}));
    QCOMPARE(colors.size(), 1);
    const tCOM_PatchColor *patch = colors[0].patch;
    QVERIFY(patch);
    // A grid of one row and three columns: rows and columns count from 0, and index runs along the
    // row.
    for (uint i = 0; i < 3; ++i) {
        QCOMPARE(patch[i].index, i);
        QCOMPARE(patch[i].row, 0u);
        QCOMPARE(patch[i].column, i);
    }
    // Hundredths, divided in single precision.
    QCOMPARE(patch[0].value[0], 255.0f);
    QCOMPARE(patch[0].value[2], float(12345) / 100.0f);
    QCOMPARE(patch[0].value[7], 1.0f / 100.0f);
    // The eight values of the second patch come out as 0.01 to 0.08, so a value in the wrong slot
    // would show.
    for (int v = 0; v < 8; ++v)
        QCOMPARE(patch[1].value[v], float(v + 1) / 100.0f);
    QCOMPARE(patch[2].value[0], 1.0f);
    ChartDefinitionReader::releasePatchColors(colors);
}

// Rows x columns below the patch count: the records beyond the grid stay zero and the patches
// array's extra element is not read.
void TestChartDefinitionReader::gridSmallerThanCount()
{
    ChartCoordinate coordinate;
    PatchColors colors;
    QVERIFY(ChartDefinitionReader::read(fixture("grid-smaller-than-count.json"), coordinate, colors,
                                        agentPolicy(colors)));
    // The entry keeps the patch count of 4 although the grid fills just two records, so code that
    // goes by the count also meets the zero records.
    QCOMPARE(colorSummary(colors), QStringList{"2/4"});
    const tCOM_PatchColor *patch = colors[0].patch;
    QCOMPARE(patch[1].value[3], 8.0f);
    QCOMPARE(patch[1].column, 1u);
    // Records 2 and 3 lie beyond the grid. An index of 0 rather than 2 or 3 shows that they were
    // never filled, which also means that index does not identify a record there.
    for (int n = 2; n < 4; ++n) {
        QCOMPARE(patch[n].index, 0u);
        QCOMPARE(patch[n].column, 0u);
        for (float value : patch[n].value)
            QCOMPARE(value, 0.0f);
    }
    ChartDefinitionReader::releasePatchColors(colors);
}

void TestChartDefinitionReader::webPolicyAppendsAndRejectsColorType()
{
    ChartCoordinate coordinate;
    PatchColors colors;
    presetEarlierChart(coordinate, colors);
    QVERIFY(ChartDefinitionReader::read(fixture("rgb-area.json"), coordinate, colors, webPolicy()));
    // The earlier entry stays first and the new one follows it.
    QCOMPARE(colorSummary(colors), (QStringList{"5/1", "1/3"}));
    QVERIFY(!ChartDefinitionReader::read(fixture("color-type-9.json"), coordinate, colors, webPolicy()));
    // The failed read added nothing and removed nothing, so the caller still owns both entries.
    QCOMPARE(colorSummary(colors), (QStringList{"5/1", "1/3"}));
    ChartDefinitionReader::releasePatchColors(colors);
}

void TestChartDefinitionReader::wholeNumbers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("unsignedOk");
    QTest::addColumn<bool>("signedOk");
    QTest::addColumn<qint64>("number");
    QTest::newRow("12") << QJsonValue(12) << true << true << qint64(12);
    QTest::newRow("12.0") << QJsonValue(12.0) << true << true << qint64(12);
    QTest::newRow("0") << QJsonValue(0) << true << true << qint64(0);
    // Negative zero compares equal to 0, so it passes a minimum of 0 and is read as plain 0.
    QTest::newRow("-0.0") << QJsonValue(-0.0) << true << true << qint64(0);
    QTest::newRow("2147483647") << QJsonValue(2147483647.0) << true << true << qint64(2147483647);
    // One past the maximum fails in both ranges, because the unsigned one also ends at 2147483647
    // and not at the limit of a 32-bit unsigned number.
    QTest::newRow("2147483648") << QJsonValue(2147483648.0) << false << false << qint64(0);
    QTest::newRow("-1") << QJsonValue(-1) << false << true << qint64(-1);
    // The lowest value of the signed range is itself accepted; the next row, one below it, is not.
    QTest::newRow("-2147483648") << QJsonValue(-2147483648.0) << false << true << qint64(-2147483648LL);
    QTest::newRow("-2147483649") << QJsonValue(-2147483649.0) << false << false << qint64(0);
    QTest::newRow("12.5") << QJsonValue(12.5) << false << false << qint64(0);
    // This is a whole number, but far beyond qint64: converting it before checking the range would
    // be undefined behaviour.
    QTest::newRow("1e300") << QJsonValue(1e300) << false << false << qint64(0);
    // Text made of digits is not converted; only JSON numbers count.
    QTest::newRow("string") << QJsonValue(QStringLiteral("12")) << false << false << qint64(0);
    QTest::newRow("true") << QJsonValue(true) << false << false << qint64(0);
    QTest::newRow("null") << QJsonValue() << false << false << qint64(0);
    // Undefined is what QJsonObject returns for a key that it does not have, so a missing key
    // fails like a wrong type.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false << false << qint64(0);
}

void TestChartDefinitionReader::wholeNumbers()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, unsignedOk);
    QFETCH(bool, signedOk);
    QFETCH(qint64, number);
    // No row uses 77, so a failed read that still writes to out is noticed.
    qint64 out = 77;
    QCOMPARE(JsonWholeNumber::read(value, 0, JsonWholeNumber::unsignedMaximum, out), unsignedOk);
    QCOMPARE(out, unsignedOk ? number : qint64(77));
    out = 77;
    // The same value again with a signed range: -1 fails above and passes here, which shows that
    // the limits come from the caller.
    QCOMPARE(JsonWholeNumber::read(value, -2147483648LL, 2147483647LL, out), signedOk);
    QCOMPARE(out, signedOk ? number : qint64(77));
}

// Each row stores one entry in an empty directory and then looks for "ABC_JOB_1.json"; the entry
// must match in its full name, including case, and in its kind.
void TestChartDefinitionReader::lookupName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kind"); // file, directory or link (to a regular file)
    QTest::addColumn<bool>("listed");
    QTest::newRow("exact") << "ABC_JOB_1.json" << "file" << true;
    QTest::newRow("vendor in lower case") << "abc_JOB_1.json" << "file" << false;
    // Sheet numbers are compared as text: "01" is not sheet 1.
    QTest::newRow("sheet 01") << "ABC_JOB_01.json" << "file" << false;
    QTest::newRow("hidden") << ".ABC_JOB_1.json" << "file" << false;
    QTest::newRow("directory of that name") << "ABC_JOB_1.json" << "directory" << false;
    // The link leads to an existing regular file, so a check that follows links would wrongly list
    // it.
    QTest::newRow("link of that name") << "ABC_JOB_1.json" << "link" << false;
}

void TestChartDefinitionReader::lookupName()
{
    QFETCH(QString, stored);
    QFETCH(QString, kind);
    QFETCH(bool, listed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(stored));
    } else {
        // For a link, the regular file gets another name, so the link itself is the one entry with
        // the name looked for.
        const QString target = kind == QLatin1String("link") ? QStringLiteral("target.data") : stored;
        QFile file(dir.filePath(target));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file stays empty: the lookup goes by the directory entry and not by the contents.
        file.close();
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, dir.filePath(stored)));
    }
    const QString name = ChartDefinitionReader::fileName(QStringLiteral("ABC"), QStringLiteral("JOB"), 1);
    QCOMPARE(name, QStringLiteral("ABC_JOB_1.json"));
    QCOMPARE(ChartDefinitionReader::isListed(dir.path(), name), listed);
}

void TestChartDefinitionReader::fileNameIsNotSubstitutedTwice()
{
    // Filling a pattern such as "%1_%2_%3.json" with one arg() after another would go wrong here:
    // after "A%2" the pattern reads "A%2_%2_%3.json", and the second arg() would replace both
    // "%2". The names must come through unchanged.
    QCOMPARE(ChartDefinitionReader::fileName(QStringLiteral("A%2"), QStringLiteral("%1B"), 10),
             QStringLiteral("A%2_%1B_10.json"));
    // Empty names keep their separators, so the result is still a well-formed name with two
    // underscores before the number.
    QCOMPARE(ChartDefinitionReader::fileName(QString(), QString(), 0), QStringLiteral("__0.json"));
}

QTEST_GUILESS_MAIN(TestChartDefinitionReader)
#include "tst_chartdefinitionreader.moc"

// The four result-file writers: golden files, header and column variants, failure paths.

#include "calcdouble.h"
#include "filedatautility.h"
#include "testsheet.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Makes the type storable in a QVariant, which QTest::addColumn and QFETCH need for the setting
// columns below. The macro specialises a Qt template, so it stands at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(MeasureConditionSetting)

namespace {


// Slashes, a space and milliseconds are the pattern that counts as a valid creation time here. A
// row in taggedVariants_data passes "2026-12-07T09:05:03" instead and expects an empty value after
// "#CREATE_TIME,".
const QString Created = QStringLiteral("2026/12/07 09:05:03.123");
const QString Serial = QStringLiteral("A1234567");
const QString Originator = QStringLiteral("ORVELLE, INC.");
const QString Descriptor = QStringLiteral("TQ-5 Terminal");

// What a golden file is written from: the sheet, the setting and the texts handed to the writer.
struct GoldenCase {
    TestSheet sheet;
    MeasureConditionSetting setting = TestSetting();
    // Read by cgatsXmlGolden only. cxf3Golden passes MeasureConditionM2 for each of its rows, so
    // changing this member in a CxF3 row has no effect on the file.
    MeasureConditionIndex index = MeasureConditionM0;
    QString created = Created;
    QString serial = Serial;
    // Read by cxf3Golden only, while cgatsXmlGolden hands over the Originator constant.
    QString creator = Originator;
};

// The tests carry these as plain int columns and cast them back, so the numbers 0 to 3 also show
// up in row names: "writer 2, small file" is CxF3.
enum Writer { CgatsXml, CgatsText, CxF3, Tagged };

// One entry point for all four writers, so that a data row can pick the writer by number and the
// failure tests can run the same sheet through each. The separator reaches the two text writers
// and is ignored for the XML ones. The tests expect 0 for a written file and -1 for a failure.
FuncRetCode write(Writer writer, const QString &path, const MeasureConditionSetting &s, MeasureConditionIndex index,
                  const MeasurementDataSheets &sheets, const QString &separator = QStringLiteral("\t"),
                  const QString &created = Created)
{
    FileDataUtility *u = FileDataUtility::instance();
    switch (writer) {
    case CgatsXml:
        return u->OutputMeasurementXmlcgats(path, Originator, Descriptor, created, QString(), s, index, sheets, Serial);
    case CgatsText:
        return u->OutputMeasurementFormatcgats(path, separator, Originator, Descriptor, created, QString(), s, index,
                                               sheets, Serial);
    case CxF3:
        return u->OutputMeasurementXmlCxF3(path, Originator, Descriptor, created, s, index, sheets, Serial);
    // Stands for Tagged. Being the default branch, it also gives the function a return value for
    // every path. This writer takes neither Originator nor Descriptor.
    default:
        return u->OutputMeasurementFormat(path, separator, created, s, index, sheets, Serial);
    }
}

// A file that cannot be opened gives the same empty array as an empty file. A test that must tell
// the two apart has to ask QFile::exists as well, as calculationFailsAtLastPatch does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// TQ_SOURCE_DIR has to be a string literal macro, since it is joined with the next literal at
// compile time. The golden files are thus read from the source tree, whatever directory the test
// is started in.
QByteArray fixture(const QString &name)
{
    return readAll(QStringLiteral(TQ_SOURCE_DIR "/tests/common/data/") + name);
}

// Splits at line feeds and drops the one empty entry behind a final line feed: "a\nb\n" gives two
// entries, "a\n\n" gives "a" and "". Blank lines inside the file stay, and the index checks of the
// text tests count on that. A carriage return would stay at the end of its entry and fail a
// comparison.
QStringList lines(const QByteArray &text)
{
    QStringList result = QString::fromUtf8(text).split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// The attributes of each start tag in name order: the only freedom the XML files have.
QByteArray sortedAttributes(const QByteArray &xml)
{
    // Three captures: the indentation with the element name, the run of attributes, and the
    // closing bracket with the rest of the line. The name may not start with "?", "!" or "/", so
    // the XML declaration, the doctype and end tags do not match and keep their exact text. Only a
    // tag at the start of a line is handled; another one later on the same line falls into the
    // third capture unchanged.
    static const QRegularExpression tag(QStringLiteral("^(\\s*<[^\\s/>?!]+)((?:\\s+[^\\s=]+=\"[^\"]*\")+)(\\s*/?>.*)$"));
    static const QRegularExpression attribute(QStringLiteral("[^\\s=]+=\"[^\"]*\""));
    QStringList out;
    for (const QString &line : QString::fromUtf8(xml).split('\n')) {
        const QRegularExpressionMatch m = tag.match(line);
        if (!m.hasMatch()) {
            out << line;
            continue;
        }
        QStringList attributes;
        QRegularExpressionMatchIterator it = attribute.globalMatch(m.captured(2));
        while (it.hasNext())
            attributes << it.next().captured(0);
        // Sorts the whole name="value" texts. A name cannot occur twice in one well-formed tag, so
        // both files end up in the same order: y="2" x="1" becomes x="1" y="2".
        attributes.sort();
        out << m.captured(1) + ' ' + attributes.join(' ') + m.captured(3);
    }
    // Splitting and joining with the same character keeps a final line feed, so its presence is
    // still part of the comparison in compareText.
    return out.join('\n').toUtf8();
}

// Compares line by line first, for a readable failure, then byte for byte.
void compareText(const QByteArray &actual, const QByteArray &expected)
{
    // The Qt Test macros return from the function they stand in, so a mismatch ends this helper
    // but not its caller. In compareXmlGolden the xmllint check still runs afterwards.
    const QStringList a = lines(actual);
    const QStringList e = lines(expected);
    // Only the lines both files have are compared here. A differing line is therefore reported
    // with its number and both texts before a mere difference in length is.
    for (int i = 0; i < qMin(a.size(), e.size()); ++i) {
        if (a.at(i) != e.at(i))
            QFAIL(qPrintable(QStringLiteral("line %1:\n  actual   %2\n  expected %3").arg(i + 1).arg(a.at(i), e.at(i))));
    }
    // Reached when the shared lines agree, so it catches surplus or lacking lines at the end. The
    // byte comparison after it catches what lines() hides, such as a missing final line feed.
    QCOMPARE(a.size(), e.size());
    QCOMPARE(actual, expected);
}

// Declared ahead because the one-path overload below forwards to it and is itself needed by
// compareXmlGolden before the definition. Without this line the forwarding call would find only
// the QString overload, which does not accept a list.
bool wellFormed(const QStringList &paths, QString *message);
bool wellFormed(const QString &path, QString *message)
{
    return wellFormed(QStringList{path}, message);
}

// A written XML file against its golden file: no byte-order mark, the same bytes up to attribute
// order, and well-formed for xmllint.
void compareXmlGolden(const QString &file, const QString &golden)
{
    const QByteArray actual = readAll(file);
    QVERIFY(!actual.startsWith("\xef\xbb\xbf"));
    compareText(sortedAttributes(actual), sortedAttributes(fixture(golden)));
    QString message;
    QVERIFY2(wellFormed(file, &message), qPrintable(message));
}

// Takes a list so that many files cost one process; everySwitchCombination hands over 32 at once.
// The option --noout suppresses the copy of the document, and --nonet keeps xmllint from fetching
// anything over the network.
bool wellFormed(const QStringList &paths, QString *message)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout"), QStringLiteral("--nonet")} + paths);
    // False both when xmllint cannot be started and when it takes longer than 60 seconds, so a
    // machine without the tool fails these tests instead of skipping them.
    if (!lint.waitForFinished(60000)) {
        *message = QStringLiteral("xmllint did not run");
        return false;
    }
    *message = QString::fromUtf8(lint.readAllStandardError());
    // Both parts are needed, as the exit code means something only after a normal exit. The
    // message is filled with the error output in either case, and callers use it only on failure.
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

// Lines that must appear in this order, each one whole line of the file.
bool containsInOrder(const QStringList &file, const QStringList &wanted, QString *missing)
{
    int from = 0;
    for (const QString &w : wanted) {
        // An exact match of a whole line, searched from just behind the previous hit. Other lines
        // may lie in between, so the order is checked but not adjacency. An empty wanted string
        // matches the next blank line.
        const int at = file.indexOf(w, from);
        if (at < 0) {
            *missing = w;
            return false;
        }
        // Stepping past the hit makes a repeated wanted line, such as the blank lines in the
        // variant rows, need an occurrence of its own each time.
        from = at + 1;
    }
    return true;
}

// Reads the file back through the utility's own InputXml and leaves its return code aside. Callers
// assert on tag names and node counts; xmlOperations checks the code itself for a missing and a
// broken file.
QDomDocument parse(const QString &path)
{
    QDomDocument document;
    FileDataUtility::instance()->InputXml(path, document);
    return document;
}

} // namespace

// Must follow the complete type and stand outside the anonymous namespace, yet come before the
// first addColumn<GoldenCase>.
Q_DECLARE_METATYPE(GoldenCase)

class TestResultFiles : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests and silences debug messages of Qt's default logging category,
    // keeping the test output to results.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); }
    void init();

    // Qt Test runs each private slot as a test, except that a slot ending in _data only supplies
    // the rows for the slot of the same name. The names must therefore stay paired.
    void taggedGolden_data();
    void taggedGolden();
    void cgatsTextGolden();
    void cgatsXmlGolden_data();
    void cgatsXmlGolden();
    void cxf3Golden_data();
    void cxf3Golden();

    void taggedVariants_data();
    void taggedVariants();
    void cgatsTextVariants_data();
    void cgatsTextVariants();
    void cgatsXmlColorTypes_data();
    void cgatsXmlColorTypes();
    void cgatsXmlWeighting_data();
    void cgatsXmlWeighting();
    void cxf3Variants_data();
    void cxf3Variants();

    void everySwitchCombination_data();
    void everySwitchCombination();
    void argyllReadsCxF3();

    void calculationFailsAtLastPatch_data();
    void calculationFailsAtLastPatch();
    void unwritablePath_data();
    void unwritablePath();
    void fullDisk_data();
    void fullDisk();
    void badSheetRecords_data();
    void badSheetRecords();
    void xmlOperations();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    // One directory serves the whole run and is removed with the test object. Rows that use the
    // same file name, such as "tagged.csv", overwrite each other's result, so a test has to read
    // its file before the next row runs.
    QTemporaryDir dir;
};

// Runs before each test function and again before each data row. CalcDouble::get() is shared by
// all tests, so without the reset the recorded calls, the counter and a failure set by
// calculationFailsAtLastPatch would leak into the next row. If the check on the directory fails
// here, the test function itself is not run.
void TestResultFiles::init()
{
    CalcDouble::get().reset();
    QVERIFY(dir.isValid());
}

void TestResultFiles::taggedGolden_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("golden");
    QTest::newRow("comma") << "," << "tagged_comma.csv";
    QTest::newRow("tab") << "\t" << "tagged_tab.tsv";
}

void TestResultFiles::taggedGolden()
{
    QFETCH(QString, separator);
    QFETCH(QString, golden);
    TestSheet sheet;
    // After the patch number come three zero-based position numbers and the colour type. The last
    // of the three is the column: 1 is written as column 2 in the tagged file and as the letter B
    // in CGATS locations. The second list holds measured values by position: 0 to 3 the densities,
    // 4 to 6 L*a*b*, then L*C*h and XYZ, the same layout as the rawData indices 7, 10 and 13 used
    // further down.
    sheet.add(1, 0, 0, 0, 2, {10.5f, 20.25f, 0.125f, 100}, {0.125f, 0.375f, -0.125f, 1.5f, 52.5f, -3.25f, 12});
    const QString file = path(golden);
    QCOMPARE(write(Tagged, file, TestSetting().density().lab(), MeasureConditionM0, sheet.sheets(), separator), 0);
    compareText(readAll(file), fixture(golden));
}

void TestResultFiles::cgatsTextGolden()
{
    TestSheet sheet;
    // The nines fill the density places, and this setting switches density off. Were the wrong
    // group written, 9.00 would show up in place of 52.50.
    sheet.add(1, 0, 0, 0, 1, {255, 128.5f, 0}, {9, 9, 9, 9, 52.5f, -3.25f, 12});
    const QString file = path("cgats.tsv");
    QCOMPARE(write(CgatsText, file, TestSetting().lab(), MeasureConditionM0, sheet.sheets()), 0);
    compareText(readAll(file), fixture("cgats_text.tsv"));
    // The exact list shows that the four settings are made before the calculation, in this order,
    // and that one patch with one group on leads to a single calculation.
    QCOMPARE(CalcDouble::get().calls,
             (QStringList{"set 0=0", "set 1=2", "set 2=0", "set 3=0", "calc 0 3/152"}));
}

void TestResultFiles::cgatsXmlGolden_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<GoldenCase>("written");

    GoldenCase rgb;
    rgb.sheet.add(1, 0, 0, 0, 1, {255, 128.5f, 0}, {0.125f, 0.375f, -0.125f, 1.5f, 52.5f, -3.25f, 12, 0, 0, 0, 20.5f, 21.25f, 30});
    // The first patch's type fixes the colour columns of the XML file, three here. This CMYK patch
    // therefore contributes 10.5, 20.25 and 0.125, and its fourth value, 100, has no column.
    rgb.sheet.add(2, 1, 9, 27, 2, {10.5f, 20.25f, 0.125f, 100}, {1, 2, 3, 4, 50, 0, 0, 0, 0, 0, 17.75f, 18.5f, 15.25f});
    rgb.setting = TestSetting().density().lab().xyz().observer(1).illuminant(15);
    rgb.index = MeasureConditionM2;
    QTest::newRow("rgb first, cmyk later") << "cgats_rgb.xml" << rgb;

    GoldenCase colorants;
    colorants.sheet.add(7, 0, 1, 2, 3, {10, 20, 30, 40, 50});
    colorants.index = MeasureConditionID50;
    // Dashes and no milliseconds: a creation time outside the pattern of Created, to cover the
    // writer's handling of a time it cannot read.
    colorants.created = "2026-12-07 09:05:03";
    QTest::newRow("five colorants, bad time") << "cgats_pc5.xml" << colorants;

    // Every row carries four colour values, the later RGB patch its own first four; the white base and
    // the setting's own condition index are no part of this file.
    GoldenCase cmyk;
    // Counting A as 0, column 25 is the last one a single letter can name, and the 26 of the next
    // patch is the first beyond it. The pair covers both sides of that step.
    cmyk.sheet.add(1, 0, 0, 25, 2, {0, 45.5f, 100, 7.25f}, {1.25f, 0.5f, 0.03125f, 2, 0, 0, 0, 55.5f, 20.75f, 310.125f});
    cmyk.sheet.add(2, 1, 3, 26, 1, {10, 20, 30, 40}, {0.25f, 0.75f, 1, -1.5f, 0, 0, 0, 40, 0, 0.625f});
    cmyk.setting = TestSetting().density(4).lch().illuminant(3);
    cmyk.setting.densityWhiteBase = 1;
    cmyk.setting.processColorId = 1;
    cmyk.setting.measureConditionIndex = MeasureConditionM0;
    cmyk.index = MeasureConditionF7;
    cmyk.created = "2026/03/09 14:07:00.500";
    QTest::newRow("cmyk first, rgb later, white base") << "cgats_cmyk.xml" << cmyk;

    // A first patch without expected colour: no colour columns or values, also for the later CMYK patch.
    GoldenCase none;
    none.sheet.add(3, 3, 11, 51, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    // With A as 0 there are 26 one-letter and 676 two-letter names, 702 in all, so 701 is the last
    // column two letters can name. The 51 above is the last that begins with A.
    none.sheet.add(4, 0, 0, 701, 2, {9, 9, 9, 9});
    for (int i = 0; i < 36; ++i) {
        // Different for each of the 36 bands, so swapped or shifted bands change the file, and
        // exact in binary, so the input carries no rounding error of its own. The first patch runs
        // from 1/256 to 36/256, the second from 0 to 35/32, which goes above 1.
        none.sheet.patches[0].rawData[13 + i] = static_cast<float32_ov>(i + 1) / 256;
        none.sheet.patches[1].rawData[13 + i] = static_cast<float32_ov>(i) / 32;
    }
    none.setting = TestSetting().spectrum().observer(1).illuminant(12);
    none.index = MeasureConditionReserved;
    none.created = "2026/10/31 00:00:00.000";
    QTest::newRow("no expected colour, spectrum") << "cgats_none.xml" << none;

    // No patch is added, so the whole file has to come from the setting and the texts, with no
    // first patch to take a colour type from.
    GoldenCase empty;
    empty.setting = TestSetting().lch().illuminant(0);
    empty.index = MeasureConditionC;
    empty.created = "2026/01/02 23:59:58.000";
    empty.serial.clear();
    QTest::newRow("no patches") << "cgats_empty.xml" << empty;
}

void TestResultFiles::cgatsXmlGolden()
{
    QFETCH(QString, golden);
    QFETCH(GoldenCase, written);
    const QString file = path(golden);
    // Calls the writer directly instead of through write(), which has no parameter for the serial
    // number that a row may clear.
    QCOMPARE(FileDataUtility::instance()->OutputMeasurementXmlcgats(file, Originator, Descriptor, written.created,
                                                                     QString(), written.setting, written.index,
                                                                     written.sheet.sheets(), written.serial),
             0);
    compareXmlGolden(file, golden);
}

void TestResultFiles::cxf3Golden_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<GoldenCase>("written");

    // One patch for each way the CxF3 writer treats expected colour. As cxf3Variants shows, RGB
    // becomes a cc:ColorSRGB value, CMYK and the colorant types go into cc:DeviceColorValues, and
    // type 0 yields neither.
    GoldenCase mixed;
    mixed.sheet.add(1, 0, 0, 0, 1, {255, 128.5f, 0}, {0.125f, 0.375f, -0.125f, 1.5f, 52.5f, -3.25f, 12});
    mixed.sheet.add(2, 0, 4, 27, 2, {10.5f, 20.25f, 0.125f, 100}, {1, 2, 3, 4, 50, 0, 0});
    mixed.sheet.add(3, 1, 0, 1, 3, {10, 20, 30, 40, 50, 60, 70, 80}, {0, 0, 0, 0, 100, 0, 0});
    mixed.sheet.add(4, 1, 1, 0, 0, {9, 9, 9}, {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0});
    mixed.setting = TestSetting().density(5).lab();
    QTest::newRow("rgb, cmyk, five colorants, none") << "cxf3_mixed.xml" << mixed;

    GoldenCase spectrum;
    // add returns a reference to the new patch, which the loops below use to set measured values
    // by index. No further add follows while the reference is in use.
    MeasurementData::MeasureData &patch = spectrum.sheet.add(12, 2, 3, 4, 6, {1, 2, 3, 4, 5, 6, 7, 8});
    // Six values for the places 7 to 12: L*C*h first, then XYZ. The densities and L*a*b* in front
    // of them are left alone because this setting switches them off.
    const float32_ov values[] = {60.25f, 35.5f, 270, 20, 30.125f, 40.375f};
    for (int i = 0; i < 6; ++i)
        patch.rawData[7 + i] = values[i];
    for (int i = 0; i < 36; ++i)
        patch.rawData[13 + i] = static_cast<float32_ov>(i + 1) / 64;
    spectrum.setting = TestSetting().lch().xyz().spectrum().observer(1).illuminant(15);
    // An empty creator, a creation time in a foreign pattern and an empty serial number are
    // covered together in this one file.
    spectrum.creator.clear();
    spectrum.created = "07.12.2026 09:05";
    spectrum.serial.clear();
    QTest::newRow("eight colorants with spectrum") << "cxf3_spectrum.xml" << spectrum;
}

void TestResultFiles::cxf3Golden()
{
    QFETCH(QString, golden);
    QFETCH(GoldenCase, written);
    const QString file = path(golden);
    QCOMPARE(FileDataUtility::instance()->OutputMeasurementXmlCxF3(file, written.creator, Descriptor, written.created,
                                                                    written.setting, MeasureConditionM2,
                                                                    written.sheet.sheets(), written.serial),
             0);
    compareXmlGolden(file, golden);
}

void TestResultFiles::taggedVariants_data()
{
    QTest::addColumn<MeasureConditionSetting>("s");
    QTest::addColumn<uint>("index");
    QTest::addColumn<QList<uint>>("colorTypes");
    QTest::addColumn<QString>("created");
    QTest::addColumn<QStringList>("inOrder");
    QTest::addColumn<QStringList>("absent");
    // Expected number of items in the column line and in each data line, written as a sum: 5
    // leading columns, then colour values, then measured values. Zero or -1 turns the check off,
    // for rows without patches or with lines of unequal length.
    QTest::addColumn<int>("dataLineItems");

    // The five columns that open each tagged line, ahead of any colour or measured value.
    const QStringList id{"ID", "sheet", "area", "row", "column"};
    QTest::newRow("lch and xyz") << TestSetting().lch().xyz().value() << 0u << QList<uint>{1} << Created
                                 << QStringList{"#COLOR,L*C*h/XYZ,2,D50", "", "#CONDITION,M0",
                                                (id + QStringList{"RGB_R", "RGB_G", "RGB_B", "LAB_L", "LAB_C", "LAB_H",
                                                                  "XYZ_X", "XYZ_Y", "XYZ_Z"})
                                                    .join(',')}
                                 << QStringList{"#CONCENTRATION", "#SPECTRUM"} << 5 + 3 + 6;
    QTest::newRow("no colour kinds") << TestSetting().value() << 0u << QList<uint>{0} << Created
                                     << QStringList{"#COLOR,,2,D50", id.join(',')} << QStringList{} << 5;
    // The same number 15 is looked up in two different tables: as illuminant it gives UVCUT in the
    // #COLOR line, as condition index it gives M2 in the #CONDITION line. Observer 1 stands for 10
    // degrees, 0 for 2 degrees.
    QTest::newRow("all colour kinds, M2, UVCUT, 10 degree")
        << TestSetting().lab().lch().xyz().observer(1).illuminant(15).value() << 15u << QList<uint>{0} << Created
        << QStringList{"#COLOR,L*a*b*/L*C*h/XYZ,10,UVCUT", "#CONDITION,M2"} << QStringList{} << 5 + 9;
    QTest::newRow("spectrum") << TestSetting().lab().spectrum().value() << 3u << QList<uint>{0} << Created
                              << QStringList{"#COLOR,L*a*b*,2,D50", "", "#SPECTRUM", "", "#CONDITION,D65",
                                             (id + QStringList{"LAB_L", "LAB_A", "LAB_B"} + TestSheet::spectrumNames("SPECTRAL_NM"))
                                                 .join(',')}
                              << QStringList{} << 5 + 3 + 36;
    QTest::newRow("absolute base, DIN") << TestSetting().density(7).value() << 0u << QList<uint>{0} << Created
                                        << QStringList{"#CONCENTRATION,Absolute,DIN"} << QStringList{} << 5 + 4;
    MeasureConditionSetting white = TestSetting().density(4);
    white.densityWhiteBase = 1;
    QTest::newRow("white base, E") << white << 0u << QList<uint>{0} << Created
                                   << QStringList{"#GEOMETRY,\"45/0\"", "", "#CONCENTRATION,White,E", "",
                                                  "#COLOR,,2,D50"}
                                   << QStringList{} << 5 + 4;
    // White base 2 and density status 8 have no name. Both fields come out empty while the
    // separators stay, hence "#CONCENTRATION,,".
    MeasureConditionSetting beyond = TestSetting().density(8);
    beyond.densityWhiteBase = 2;
    QTest::newRow("white base and status beyond their tables") << beyond << 0u << QList<uint>{} << Created
                                                               << QStringList{"#CONCENTRATION,,", "", "#COLOR,,2,D50"}
                                                               << QStringList{} << 0;
    // The condition name comes from the index argument, not from the setting's own condition.
    MeasureConditionSetting condition = TestSetting().lab();
    condition.measureConditionIndex = MeasureConditionD65;
    QTest::newRow("condition beyond its table") << condition << 16u << QList<uint>{0} << Created
                                                << QStringList{"#COLOR,L*a*b*,2,D50", "", "#CONDITION,", "",
                                                               "#MEASUREMENT_PATCH_COUNT,1"}
                                                << QStringList{} << 5 + 3;
    // A colorant type has eight columns whatever its number of colorants, so type 3, five
    // colorants, still gets PC5_6 to PC5_8. That makes 5 + 8 items.
    QTest::newRow("five colorants") << TestSetting().value() << 0u << QList<uint>{3, 3} << Created
                                    << QStringList{(id + QStringList{"PC5_1", "PC5_2", "PC5_3", "PC5_4", "PC5_5",
                                                                     "PC5_6", "PC5_7", "PC5_8"})
                                                       .join(',')}
                                    << QStringList{} << 5 + 8;
    // The first patch fixes the column line, but here each data line follows its own type: three
    // values for RGB, four for CMYK, none for type 99. This differs from the CGATS XML file, where
    // the first patch rules each row. The lengths differ, so -1 turns the item count off.
    QTest::newRow("later patch brings its own colour values")
        << TestSetting().value() << 0u << QList<uint>{1, 2, 99} << Created
        << QStringList{(id + QStringList{"RGB_R", "RGB_G", "RGB_B"}).join(','), "1,1,1,1,1,1.00,2.00,3.00",
                       "2,1,1,1,2,1.00,2.00,3.00,4.00", "3,1,1,1,3"}
        << QStringList{} << -1;
    QTest::newRow("creation time in another pattern")
        << TestSetting().value() << 0u << QList<uint>{0} << "2026-12-07T09:05:03"
        << QStringList{"#FORMAT_VERSION,00.00", "", "#CREATE_TIME,", "", "#INSTRUMENTATION,\"ORVELLE, INC. TQ-5\""}
        << QStringList{} << 5;
    // Without a first patch there are no colour columns, yet the measured columns are still named,
    // since they depend on the setting alone.
    QTest::newRow("no patches") << TestSetting().density().lab().value() << 0u << QList<uint>{} << Created
                                << QStringList{"#MEASUREMENT_PATCH_COUNT,0", "", "#BEGIN_MEASUREMENT_DATA",
                                               (id + QStringList{"D_RED", "D_GREEN", "D_BLUE", "D_VIS", "LAB_L",
                                                                 "LAB_A", "LAB_B"})
                                                   .join(','),
                                               "#END_MEASUREMENT_DATA"}
                                << QStringList{} << 0;
}

void TestResultFiles::taggedVariants()
{
    QFETCH(MeasureConditionSetting, s);
    QFETCH(uint, index);
    QFETCH(QList<uint>, colorTypes);
    QFETCH(QString, created);
    QFETCH(QStringList, inOrder);
    QFETCH(QStringList, absent);
    QFETCH(int, dataLineItems);

    TestSheet sheet;
    int id = 1;
    for (uint type : colorTypes) {
        // Each patch moves one column to the right in the first row, so patch 2 is expected to
        // start with "2,1,1,1,2".
        sheet.add(id, 0, 0, id - 1, type, {1, 2, 3, 4, 5, 6, 7, 8});
        ++id;
    }
    const QString file = path("tagged.csv");
    QCOMPARE(write(Tagged, file, s, static_cast<MeasureConditionIndex>(index), sheet.sheets(), ",", created), 0);
    const QStringList text = lines(readAll(file));
    QString missing;
    QVERIFY2(containsInOrder(text, inOrder, &missing), qPrintable(missing));
    for (const QString &a : absent) {
        for (const QString &line : text)
            QVERIFY2(!line.startsWith(a), qPrintable(line));
    }
    QCOMPARE(text.last(), QString("#END_MEASUREMENT_DATA"));
    // Matches the whole line, and its index anchors the size check: begin + 1 lines up to and
    // including this one, then the column line, one line per patch and the end mark, so begin + 3
    // plus the number of patches.
    const int begin = text.indexOf("#BEGIN_MEASUREMENT_DATA");
    QVERIFY(begin > 0);
    QCOMPARE(text.size(), begin + 3 + colorTypes.size());
    if (dataLineItems > 0) {
        QCOMPARE(text.at(begin + 1).split(',').size(), dataLineItems);
        for (int i = 0; i < colorTypes.size(); ++i)
            QCOMPARE(text.at(begin + 2 + i).split(',').size(), dataLineItems);
    }
}

void TestResultFiles::cgatsTextVariants_data()
{
    QTest::addColumn<MeasureConditionSetting>("s");
    QTest::addColumn<QList<uint>>("colorTypes");
    QTest::addColumn<uint>("sheetCount");
    QTest::addColumn<QStringList>("inOrder");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<int>("fields");
    QTest::addColumn<uint>("index");

    const QString keyword = "KEYWORD\t\"SAMPLE_LOC\" #Patch location in printing form";
    MeasureConditionSetting pc = TestSetting();
    // Switches on the PROCESSCOLOR_ID lines of the text file. The rows below show that they also
    // need a colour type from 3 to 6 and a sheet count other than 0.
    pc.processColorId = 1;
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << QStringLiteral("PROCESSCOLOR_ID\t\"8 %1 8Color\"").arg(i);

    QTest::newRow("no colour kinds") << TestSetting().density().value() << QList<uint>{0} << 1u
                                     << QStringList{"MEASUREMENT_SOURCE\t\"M0\"", keyword}
                                     << QStringList{"WEIGHTING_FUNCTION", "PROCESSCOLOR_ID"} << 6 << 0u;
    // The 46 fields are 2 for number and location, 4 for CMYK, 4 densities and 36 spectral bands.
    QTest::newRow("density and spectrum with cmyk")
        << TestSetting().density().spectrum().value() << QList<uint>{2} << 1u
        << QStringList{"NUMBER_OF_FIELDS\t\"46\"", "BEGIN_DATA_FORMAT",
                       (QStringList{"SAMPLE_ID", "SAMPLE_LOC", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "D_RED",
                                    "D_GREEN", "D_BLUE", "D_VIS"} +
                        TestSheet::spectrumNames("nm"))
                           .join('\t'),
                       "END_DATA_FORMAT"}
        << QStringList{"WEIGHTING_FUNCTION"} << 46 << 0u;
    QTest::newRow("colour type 99") << TestSetting().xyz().value() << QList<uint>{99} << 1u
                                    << QStringList{"WEIGHTING_FUNCTION\t\"ILLUMINANT,D50\"",
                                                   "WEIGHTING_FUNCTION\t\"OBSERVER,2 degree\"", keyword,
                                                   "NUMBER_OF_FIELDS\t\"5\""}
                                    << QStringList{} << 5 << 0u;
    QTest::newRow("process colours, eight colorants") << pc << QList<uint>{6} << 1u
                                                      << QStringList{keyword} + eight +
                                                             QStringList{"NUMBER_OF_FIELDS\t\"10\""}
                                                      << QStringList{} << 10 << 0u;
    // Five PROCESSCOLOR_ID lines for five colorants, so one starting with "5 6" must be absent,
    // while the data still has eight colour columns: 2 + 8 fields. The XML file differs, with
    // eight processcolor_id elements for each colorant type.
    QTest::newRow("process colours, five colorants")
        << pc << QList<uint>{3} << 1u
        << QStringList{keyword, "PROCESSCOLOR_ID\t\"5 1 5Color\"", "PROCESSCOLOR_ID\t\"5 5 5Color\"",
                       "NUMBER_OF_FIELDS\t\"10\""}
        << QStringList{"PROCESSCOLOR_ID\t\"5 6"} << 10 << 0u;
    QTest::newRow("process colours, cmyk") << pc << QList<uint>{2} << 1u << QStringList{"NUMBER_OF_FIELDS\t\"6\""}
                                           << QStringList{"PROCESSCOLOR_ID"} << 6 << 0u;
    QTest::newRow("process colours, colour type 0") << pc << QList<uint>{0} << 1u << QStringList{}
                                                    << QStringList{"PROCESSCOLOR_ID"} << 2 << 0u;
    // A sheet count of 0 suppresses only the PROCESSCOLOR_ID lines. The patch line is still
    // expected, as the size check in the test counts one line per patch.
    QTest::newRow("process colours, sheet count 0") << pc << QList<uint>{6} << 0u << QStringList{}
                                                    << QStringList{"PROCESSCOLOR_ID"} << 10 << 0u;
    QTest::newRow("colorants without process colours") << TestSetting().value() << QList<uint>{4} << 1u
                                                       << QStringList{"NUMBER_OF_FIELDS\t\"10\""}
                                                       << QStringList{"PROCESSCOLOR_ID"} << 10 << 0u;
    QTest::newRow("no patches") << TestSetting().lab().value() << QList<uint>{} << 1u
                                << QStringList{"NUMBER_OF_FIELDS\t\"5\"", "NUMBER_OF_SETS\t\"0\"", "BEGIN_DATA",
                                               "END_DATA"}
                                << QStringList{} << 5 << 0u;
    // The condition name comes from the index argument, not from the setting's own condition.
    MeasureConditionSetting condition = TestSetting().xyz();
    condition.measureConditionIndex = MeasureConditionD65;
    // Index 15 is the last with a name, so 16 is the first value past the table and 0xffffffff the
    // largest one an unsigned index can hold. Both have to give an empty name between the quotes.
    for (uint index : {16u, 0xffffffffu}) {
        QTest::addRow("condition %u beyond its table", index)
            << condition << QList<uint>{1} << 1u
            << QStringList{"", "MEASUREMENT_SOURCE\t\"\"", "WEIGHTING_FUNCTION\t\"ILLUMINANT,D50\""}
            << QStringList{} << 8 << index;
    }
}

void TestResultFiles::cgatsTextVariants()
{
    QFETCH(MeasureConditionSetting, s);
    QFETCH(QList<uint>, colorTypes);
    QFETCH(uint, sheetCount);
    QFETCH(QStringList, inOrder);
    QFETCH(QStringList, absent);
    QFETCH(int, fields);
    QFETCH(uint, index);

    TestSheet sheet;
    int id = 1;
    for (uint type : colorTypes)
        sheet.add(id++, 0, 0, 0, type, {1, 2, 3, 4, 5, 6, 7, 8});
    // Called for what it does to sheet.record. The sheet count is overridden after this call, and
    // the record itself goes to the writer, so that the override is what the writer sees.
    sheet.sheets();
    sheet.record.sheetCount = sheetCount;
    const QString file = path("cgats.tsv");
    QCOMPARE(write(CgatsText, file, s, static_cast<MeasureConditionIndex>(index), sheet.record), 0);
    const QStringList text = lines(readAll(file));
    QString missing;
    QVERIFY2(containsInOrder(text, inOrder, &missing), qPrintable(missing));
    for (const QString &a : absent) {
        for (const QString &line : text)
            QVERIFY2(!line.startsWith(a), qPrintable(line));
    }
    // Exactly one blank line in the file, at index 7, so behind seven header lines. A header line
    // added or dropped before it fails here.
    QCOMPARE(text.count(QString()), 1);
    QCOMPARE(text.at(7), QString());
    const int format = text.indexOf("BEGIN_DATA_FORMAT");
    QCOMPARE(text.at(format + 1).split('\t').size(), fields);
    // The field count has to stand directly above BEGIN_DATA_FORMAT and agree with the column line
    // directly below it.
    QCOMPARE(text.at(format - 1), QStringLiteral("NUMBER_OF_FIELDS\t\"%1\"").arg(fields));
    // The list search compares whole lines, so this does not stop at BEGIN_DATA_FORMAT, which
    // comes earlier and starts with the same text.
    const int begin = text.indexOf("BEGIN_DATA");
    QCOMPARE(text.size(), begin + 2 + colorTypes.size());
    QCOMPARE(text.last(), QString("END_DATA"));
    for (int i = 0; i < colorTypes.size(); ++i)
        QCOMPARE(text.at(begin + 1 + i).split('\t').size(), fields);
}

void TestResultFiles::cgatsXmlColorTypes_data()
{
    QTest::addColumn<uint>("colorType");
    QTest::addColumn<QStringList>("colorColumns");
    QTest::addColumn<int>("processColors");
    QTest::newRow("none") << 0u << QStringList{} << 0;
    QTest::newRow("rgb") << 1u << QStringList{"RGB_R", "RGB_G", "RGB_B"} << 0;
    QTest::newRow("cmyk") << 2u << QStringList{"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"} << 0;
    // Types 3 to 6 stand for five to eight colorants, hence type + 2 in the names: type 3 gives
    // PC5_1 to PC5_8.
    for (uint type = 3; type <= 6; ++type) {
        QStringList names;
        for (int i = 1; i <= 8; ++i)
            names << QStringLiteral("PC%1_%2").arg(type + 2).arg(i);
        QTest::addRow("%d colorants", type + 2) << type << names << int(type + 2);
    }
    QTest::newRow("no expected colour") << 99u << QStringList{} << 0;
}

void TestResultFiles::cgatsXmlColorTypes()
{
    QFETCH(uint, colorType);
    QFETCH(QStringList, colorColumns);
    QFETCH(int, processColors);

    TestSheet sheet;
    sheet.add(1, 0, 0, 0, colorType, {1, 2, 3, 4, 5, 6, 7, 8}, {0.5f, 0.5f, 0.5f, 0.5f});
    // An RGB patch filled with eight distinct values. When the first patch is CMYK, its row must
    // show 9, 8, 7 and 6, one more than RGB itself has; with a colorant type it must show all
    // eight.
    sheet.add(2, 0, 0, 1, 1, {9, 8, 7, 6, 5, 4, 3, 2}, {0.25f, 0.25f, 0.25f, 0.25f});
    const QString file = path("cgats.xml");
    QCOMPARE(write(CgatsXml, file, TestSetting().density(), MeasureConditionM0, sheet.sheets()), 0);
    QString message;
    QVERIFY2(wellFormed(file, &message), qPrintable(message));

    const QDomDocument document = parse(file);
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QString("cgats17"));
    QCOMPARE(document.doctype().name(), QString("cgats17"));
    const QDomNodeList process = root.elementsByTagName("processcolor_id");
    // Eight elements for each colorant type, even for five colorants, where colors_in_set says 5
    // while color_number runs to 8. The other types have none.
    QCOMPARE(process.size(), processColors ? 8 : 0);
    for (int i = 0; i < process.size(); ++i) {
        const QDomElement p = process.at(i).toElement();
        QCOMPARE(p.attribute("colors_in_set"), QString::number(processColors));
        QCOMPARE(p.attribute("color_number"), QString::number(i + 1));
        QCOMPARE(p.attribute("color"), QStringLiteral("%1Color").arg(processColors));
    }
    const QStringList expected =
        QStringList{"SAMPLE_ID", "SAMPLE_LOC"} + colorColumns + QStringList{"D_RED", "D_GREEN", "D_BLUE", "D_VIS"};
    QCOMPARE(root.elementsByTagName("number_of_fields").at(0).toElement().text(), QString::number(expected.size()));
    const QDomNodeList fields = root.elementsByTagName("field_info");
    QStringList names;
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(fields.at(i).toElement().attribute("pos"), QString::number(i + 1));
        names << fields.at(i).toElement().attribute("name");
    }
    QCOMPARE(names, expected);
    // Every row carries as many colour values as the first patch's type: the second patch's own values.
    const QDomNodeList rows = root.elementsByTagName("tr");
    QCOMPARE(rows.size(), 2);
    QStringList second;
    for (QDomElement td = rows.at(1).firstChildElement("td"); !td.isNull(); td = td.nextSiblingElement("td"))
        second << td.text();
    QStringList wanted{"2", "1B1"};
    const QStringList values{"9.00", "8.00", "7.00", "6.00", "5.00", "4.00", "3.00", "2.00"};
    // Takes as many of the second patch's values as the first patch has columns: none for type 0,
    // three for RGB, eight for colorants. The four densities follow.
    wanted << values.mid(0, colorColumns.size()) << QStringList{"0.25", "0.25", "0.25", "0.25"};
    QCOMPARE(second, wanted);
    QCOMPARE(rows.at(0).toElement().elementsByTagName("td").size(), expected.size());
}

void TestResultFiles::cgatsXmlWeighting_data()
{
    QTest::addColumn<MeasureConditionSetting>("s");
    QTest::addColumn<QStringList>("weighting");
    QTest::addColumn<uint>("index");
    QTest::addColumn<QString>("source");
    // Density and spectrum alone give no weighting functions. They appear, as an illuminant and
    // observer pair, as soon as L*a*b*, L*C*h or XYZ is on.
    QTest::newRow("none") << TestSetting().density().spectrum().value() << QStringList{} << 13u << "F12";
    QTest::newRow("xyz only") << TestSetting().xyz().observer(1).illuminant(3).value()
                              << QStringList{"illuminant=D65", "observer=10 degree"} << 13u << "F12";
    QTest::newRow("lch only") << TestSetting().lch().illuminant(14).value()
                              << QStringList{"illuminant=RESERVED", "observer=2 degree"} << 13u << "F12";
    QTest::newRow("lab, illuminant out of range") << TestSetting().lab().illuminant(16).value()
                                                  << QStringList{"illuminant=", "observer=2 degree"} << 13u << "F12";
    // Observer 2 has no name, so only the number is missing and the unit text stays: "observer=
    // degree". An illuminant without a name leaves its value empty altogether.
    QTest::newRow("lab, observer out of range") << TestSetting().lab().observer(2).value()
                                                << QStringList{"illuminant=D50", "observer= degree"} << 13u << "F12";
    // The source comes from the index argument, not from the setting's own condition.
    MeasureConditionSetting condition = TestSetting().xyz();
    condition.measureConditionIndex = MeasureConditionF12;
    QTest::newRow("condition beyond its table") << condition << QStringList{"illuminant=D50", "observer=2 degree"}
                                                << 16u << "";
    QTest::newRow("condition M2") << condition << QStringList{"illuminant=D50", "observer=2 degree"} << 15u << "M2";
}

void TestResultFiles::cgatsXmlWeighting()
{
    QFETCH(MeasureConditionSetting, s);
    QFETCH(QStringList, weighting);
    QFETCH(uint, index);
    QFETCH(QString, source);
    TestSheet sheet;
    sheet.add(1, 0, 0, 0, 0);
    const QString file = path("weighting.xml");
    QCOMPARE(write(CgatsXml, file, s, static_cast<MeasureConditionIndex>(index), sheet.sheets()), 0);
    const QDomElement root = parse(file).documentElement();
    const QDomElement measurementSource = root.elementsByTagName("measurement_source").at(0).toElement();
    QVERIFY(!measurementSource.isNull());
    QCOMPARE(measurementSource.text(), source);
    // An empty source has to be an element without children, not one holding an empty text node;
    // comparing the text alone could not tell these apart.
    QCOMPARE(measurementSource.hasChildNodes(), !source.isEmpty());
    const QDomNodeList functions = root.elementsByTagName("weighting_function");
    QStringList actual;
    for (int i = 0; i < functions.size(); ++i) {
        const QDomElement f = functions.at(i).toElement();
        QVERIFY(!f.hasChildNodes());
        actual << f.attribute("name") + '=' + f.attribute("value");
    }
    QCOMPARE(actual, weighting);
}

void TestResultFiles::cxf3Variants_data()
{
    QTest::addColumn<MeasureConditionSetting>("s");
    QTest::addColumn<uint>("colorType");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("device");
    QTest::newRow("all off, no colour") << TestSetting().value() << 0u << QStringList{} << "" << false;
    QTest::newRow("rgb with lab") << TestSetting().lab().value() << 1u << QStringList{"cc:ColorSRGB", "cc:ColorCIELab"}
                                  << "" << false;
    QTest::newRow("cmyk") << TestSetting().value() << 2u << QStringList{} << "" << true;
    // Type 99 adds no colour value of its own. Density takes four cc:ColorDensity elements, one
    // per density value, and each carries the status name.
    QTest::newRow("density A") << TestSetting().density(5).value() << 99u
                               << QStringList{"cc:ColorDensity", "cc:ColorDensity", "cc:ColorDensity",
                                              "cc:ColorDensity"}
                               << "A" << false;
    QTest::newRow("density DIN, colorants") << TestSetting().density(7).xyz().value() << 5u
                                            << QStringList{"cc:ColorDensity", "cc:ColorDensity", "cc:ColorDensity",
                                                           "cc:ColorDensity", "cc:ColorCIEXYZ"}
                                            << "DIN" << true;
}

void TestResultFiles::cxf3Variants()
{
    QFETCH(MeasureConditionSetting, s);
    QFETCH(uint, colorType);
    QFETCH(QStringList, values);
    QFETCH(QString, status);
    QFETCH(bool, device);
    TestSheet sheet;
    sheet.add(5, 0, 0, 0, colorType, {1, 2, 3, 4, 5, 6, 7, 8});
    const QString file = path("cxf3.xml");
    QCOMPARE(write(CxF3, file, s, MeasureConditionM1, sheet.sheets()), 0);
    // With each group off, the writer must not touch the calculation at all, so not even a setting
    // call may be recorded.
    if (!s.density && !s.colorLab && !s.colorLCh && !s.colorXYZ && !s.spectrum)
        QCOMPARE(CalcDouble::get().calls, QStringList());
    QString message;
    QVERIFY2(wellFormed(file, &message), qPrintable(message));

    const QDomElement object = parse(file).documentElement().elementsByTagName("cc:Object").at(0).toElement();
    QStringList children;
    for (QDomElement c = object.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.tagName();
    // Compares the names of all direct children, so their order and the absence of
    // cc:DeviceColorValues for RGB or no colour are checked in one step.
    QCOMPARE(children, device ? (QStringList{"cc:CreationDate", "cc:ColorValues", "cc:DeviceColorValues"})
                              : (QStringList{"cc:CreationDate", "cc:ColorValues"}));
    const QDomElement colorValues = object.firstChildElement("cc:ColorValues");
    QStringList actual;
    for (QDomElement c = colorValues.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        actual << c.tagName();
        QCOMPARE(c.attribute("ColorSpecification"), QString("CS1"));
        if (c.tagName() == "cc:ColorDensity") {
            const QDomElement st = c.firstChildElement("cc:Status");
            QCOMPARE(st.text(), status);
            QCOMPARE(st.hasChildNodes(), !status.isEmpty());
        }
    }
    QCOMPARE(actual, values);
    QCOMPARE(colorValues.hasChildNodes(), !values.isEmpty());
}

void TestResultFiles::everySwitchCombination_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<uint>("colorType");
    for (int w : {int(CgatsXml), int(CgatsText), int(CxF3), int(Tagged)}) {
        for (uint type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 99u})
            QTest::addRow("writer %d, colour type %u", w, type) << w << type;
    }
}

// Every combination of the five switches: the file is complete, its rows are as long as its columns,
// and each patch costs one calculation per group that is on.
void TestResultFiles::everySwitchCombination()
{
    QFETCH(int, writer);
    QFETCH(uint, colorType);
    const int colorCount = colorType == 1 ? 3 : colorType == 2 ? 4 : (colorType >= 3 && colorType <= 6) ? 8 : 0;
    QStringList written;
    // Five switches give 32 combinations, one bit each. Combination 13 is binary 01101: density,
    // L*C*h and XYZ are on. That is three groups, so 6 calculations for two patches and 4 + 3 + 3
    // = 10 measured values in each row.
    for (uint32_ov combination = 0; combination < 32; ++combination) {
        const uint32_ov d = combination & 1, lab = (combination >> 1) & 1, lch = (combination >> 2) & 1,
                        xyz = (combination >> 3) & 1, spectrum = (combination >> 4) & 1;
        // The remainder keeps the illuminant between 0 and 13, so the sweep stays out of the
        // reserved and out-of-range numbers that cgatsXmlWeighting_data covers.
        const uint32_ov illuminant = combination % 14;
        MeasureConditionSetting s =
            TestSetting().densityStatus(3 + combination % 5).observer(combination % 2).illuminant(illuminant);
        s.density = d;
        s.colorLab = lab;
        s.colorLCh = lch;
        s.colorXYZ = xyz;
        s.spectrum = spectrum;
        s.processColorId = 1;
        const auto index = static_cast<MeasureConditionIndex>(combination == 14 ? 15 : combination % 16);
        const QString where = QStringLiteral("combination %1").arg(combination);
        // init() resets the double once per data row, but this loop writes 32 files within one
        // row. Without a reset here the count of calculations would add up across combinations.
        CalcDouble::get().reset();
        TestSheet sheet;
        sheet.add(1, 0, 0, 0, colorType, {1, 2, 3, 4, 5, 6, 7, 8});
        sheet.add(2, 1, 2, 30, colorType, {8, 7, 6, 5, 4, 3, 2, 1});
        // A name of its own for each combination, so that all 32 files still exist when xmllint
        // gets them in one call after the loop.
        const QString file = path(QStringLiteral("sweep%1").arg(combination));
        QVERIFY2(write(static_cast<Writer>(writer), file, s, index, sheet.sheets()) == 0, qPrintable(where));
        const int groups = int(d + lab + lch + xyz + spectrum);
        QCOMPARE(CalcDouble::get().calculations, 2 * groups);
        const int measured = int(4 * d + 3 * (lab + lch + xyz) + 36 * spectrum);

        written << file;
        if (writer == CgatsXml) {
            const QDomElement root = parse(file).documentElement();
            const int fields = 2 + colorCount + measured;
            QCOMPARE(root.elementsByTagName("number_of_fields").at(0).toElement().text(), QString::number(fields));
            QCOMPARE(root.elementsByTagName("field_info").size(), fields);
            const QDomNodeList rows = root.elementsByTagName("tr");
            QCOMPARE(rows.size(), 2);
            for (int i = 0; i < rows.size(); ++i)
                QCOMPARE(rows.at(i).toElement().elementsByTagName("td").size(), fields);
            QCOMPARE(root.elementsByTagName("weighting_function").size(), (lab || lch || xyz) ? 2 : 0);
        } else if (writer == CxF3) {
            const QDomNodeList objects = parse(file).documentElement().elementsByTagName("cc:Object");
            QCOMPARE(objects.size(), 2);
            for (int i = 0; i < objects.size(); ++i) {
                const QDomElement values = objects.at(i).firstChildElement("cc:ColorValues");
                QCOMPARE(values.elementsByTagName("cc:ColorDensity").size(), int(4 * d));
                QCOMPARE(values.elementsByTagName("cc:ColorCIELab").size(), int(lab));
                QCOMPARE(values.elementsByTagName("cc:ColorCIELch").size(), int(lch));
                QCOMPARE(values.elementsByTagName("cc:ColorCIEXYZ").size(), int(xyz));
                const QDomNodeList spectra = values.elementsByTagName("cc:ReflectanceSpectrum");
                QCOMPARE(spectra.size(), int(spectrum));
                if (spectrum)
                    QCOMPARE(spectra.at(0).toElement().text().split(' ').size(), 36);
                QCOMPARE(objects.at(i).toElement().elementsByTagName("cc:DeviceColorValues").size(),
                         colorType >= 2 && colorType <= 6 ? 1 : 0);
            }
        } else {
            const QStringList text = lines(readAll(file));
            const bool cgats = writer == CgatsText;
            // Index of the column line, one below the mark. The tagged file has its data right
            // behind that line, while the CGATS text file has a separate BEGIN_DATA mark for it.
            const int header = text.indexOf(cgats ? "BEGIN_DATA_FORMAT" : "#BEGIN_MEASUREMENT_DATA") + 1;
            const int fields = (cgats ? 2 : 5) + colorCount + measured;
            QCOMPARE(text.at(header).split('\t').size(), fields);
            const int data = cgats ? text.indexOf("BEGIN_DATA") + 1 : header + 1;
            // Two patch lines and the end mark follow the first data index, so data + 3 lines in
            // all; a surplus line fails here.
            QCOMPARE(text.size(), data + 3);
            for (int i = data; i < data + 2; ++i)
                QCOMPARE(text.at(i).split('\t').size(), fields);
            QCOMPARE(text.last(), QString(cgats ? "END_DATA" : "#END_MEASUREMENT_DATA"));
            // One line per colorant, type + 2 of them, and only for the types with eight colour
            // columns. Type 6 gives eight lines, type 2 none.
            if (cgats)
                QCOMPARE(text.filter("PROCESSCOLOR_ID").size(), colorCount == 8 ? int(colorType + 2) : 0);
        }
    }
    if (writer == CgatsXml || writer == CxF3) {
        QString message;
        QVERIFY2(wellFormed(written, &message), qPrintable(message));
    }
}

// ArgyllCMS reads the spectra and XYZ values of a CxF3 file as they were meant.
void TestResultFiles::argyllReadsCxF3()
{
    // The tool is optional, so the test is skipped where it is not installed, unlike the xmllint
    // checks.
    const QString tool = QStandardPaths::findExecutable("cxf2ti3");
    if (tool.isEmpty())
        QSKIP("cxf2ti3 is not installed");
    TestSheet sheet;
    for (int p = 0; p < 3; ++p) {
        // Only XYZ at 10 to 12 and the spectrum from 13 on are set, as these are the two groups
        // switched on below. The offset 4 * p gives each patch a different spectrum, so mixed-up
        // patches are noticed.
        MeasurementData::MeasureData &patch = sheet.add(p + 1, 0, 0, p, 0);
        patch.rawData[10] = 10.5f + p;
        patch.rawData[11] = 20.25f + p;
        patch.rawData[12] = 30.125f + p;
        for (int i = 0; i < 36; ++i)
            patch.rawData[13 + i] = static_cast<float32_ov>(i + 4 * p) / 128;
    }
    const QString file = path("argyll.cxf");
    QCOMPARE(write(CxF3, file, TestSetting().xyz().spectrum(), MeasureConditionM0, sheet.sheets()), 0);
    QProcess argyll;
    argyll.setWorkingDirectory(dir.path());
    // The second argument is a base name without extension; the result is read from argyll.cie
    // afterwards.
    argyll.start(tool, {file, path("argyll")});
    QVERIFY(argyll.waitForFinished(60000));
    QVERIFY2(argyll.exitCode() == 0, argyll.readAllStandardError().constData());
    const QStringList text = lines(readAll(path("argyll.cie")));
    const int begin = text.indexOf("BEGIN_DATA");
    QVERIFY(begin > 0);
    QVERIFY(text.contains("SPECTRAL_BANDS \"36\""));
    QVERIFY(text.contains("SPECTRAL_START_NM \"380.000000\""));
    for (int p = 0; p < 3; ++p) {
        const QStringList items = text.at(begin + 1 + p).split(' ', Qt::SkipEmptyParts);
        // Two leading items, then X, Y and Z at 2 to 4 and the 36 bands from 5 on, 41 in all.
        QCOMPARE(items.size(), 2 + 3 + 36);
        QCOMPARE(items.at(1), QStringLiteral("\"1-%1-1\"").arg(QChar('A' + p)));
        QCOMPARE(items.at(2).toDouble(), 10.5 + p);
        QCOMPARE(items.at(3).toDouble(), 20.25 + p);
        // Holds for each patch: 31.125 and 32.125 are ties with an even 2 before the 5 as well and
        // go down to 31.12 and 32.12. QCOMPARE on doubles allows a tiny relative difference, so
        // the sum need not match to the last bit.
        QCOMPARE(items.at(4).toDouble(), 30.12 + p);  // 30.125 is a tie: to even
        // Argyll scales reflectance factors to percent.
        for (int i = 0; i < 36; ++i)
            QVERIFY(qAbs(items.at(5 + i).toDouble() - 100.0 * (i + 4 * p) / 128) < 1e-4);
    }
}

void TestResultFiles::calculationFailsAtLastPatch_data()
{
    QTest::addColumn<int>("writer");
    QTest::newRow("cgats xml") << int(CgatsXml);
    QTest::newRow("cxf3") << int(CxF3);
    QTest::newRow("cgats text") << int(CgatsText);
    QTest::newRow("tagged text") << int(Tagged);
}

void TestResultFiles::calculationFailsAtLastPatch()
{
    QFETCH(int, writer);
    TestSheet sheet;
    for (int i = 0; i < 3; ++i)
        sheet.add(i + 1, 0, 0, i, 1, {1, 2, 3}, {0.5f, 0.5f, 0.5f, 0.5f, 50, 1, 2});
    // Density and L*a*b* for each patch: the sixth calculation is the last patch's L*a*b*.
    CalcDouble::get().failingCalculation = 6;
    const QString file = path("result");
    // Put at the target path first, to see what a failed write does to a file that was there
    // before.
    const QByteArray before("an earlier file\n");
    {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(before);
    }
    QCOMPARE(write(static_cast<Writer>(writer), file, TestSetting().density().lab(), MeasureConditionM0, sheet.sheets()), -1);
    QCOMPARE(CalcDouble::get().calculations, 6);
    const QByteArray after = readAll(file);
    if (writer == CgatsXml || writer == CxF3) {
        // The XML writers must leave the earlier file exactly as it was when a calculation fails,
        // so nothing may reach the target path before the last patch is done.
        QCOMPARE(after, before);
        QFile::remove(file);
        // Counting has to start over so that the sixth calculation of the second run fails again.
        // This run starts without a file and must not leave one behind.
        CalcDouble::get().calculations = 0;
        QCOMPARE(write(static_cast<Writer>(writer), file, TestSetting().density().lab(), MeasureConditionM0, sheet.sheets()),
                 -1);
        QVERIFY(!QFile::exists(file));
        return;
    }
    // The text writers leave the lines written so far: the whole header and the complete lines before.
    const QStringList text = lines(after);
    const QString begin = writer == CgatsText ? "BEGIN_DATA" : "#BEGIN_MEASUREMENT_DATA";
    const int at = text.indexOf(begin);
    QVERIFY(at > 0);
    // In the CGATS text file the data starts right below its mark, in the tagged file the column
    // line comes in between, hence 1 or 2.
    const int firstData = at + (writer == CgatsText ? 1 : 2);
    // Two complete patch lines, no part of the third and no end mark, by which a reader can tell
    // that the file was cut short.
    QCOMPARE(text.size(), firstData + 2);
    const QString sep = "\t";
    // The location is a single field in CGATS and four fields, sheet, area, row and column, in the
    // tagged file. Joined with tabs, both fit the same expected line.
    const QString loc1 = writer == CgatsText ? "1A1" : "1\t1\t1\t1";
    const QString loc2 = writer == CgatsText ? "1B1" : "1\t1\t1\t2";
    QCOMPARE(text.at(firstData), QStringList({"1", loc1, "1.00", "2.00", "3.00", "0.50", "0.50", "0.50", "0.50",
                                              "50.00", "1.00", "2.00"})
                                     .join(sep));
    QCOMPARE(text.at(firstData + 1).section(sep, 0, 0), QString("2"));
    QVERIFY(after.endsWith("2.00\n"));
}

void TestResultFiles::unwritablePath_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("where");
    for (int w : {int(CgatsXml), int(CgatsText), int(CxF3), int(Tagged)}) {
        QTest::addRow("writer %d, missing directory", w) << w << "missing/result";
        QTest::addRow("writer %d, a directory", w) << w << "adir";
        QTest::addRow("writer %d, read-only directory", w) << w << "readonly/result";
    }
}

void TestResultFiles::unwritablePath()
{
    QFETCH(int, writer);
    QFETCH(QString, where);
    QVERIFY(QDir(dir.path()).mkpath("adir"));
    QVERIFY(QDir(dir.path()).mkpath("readonly"));
    // Takes the write right away from the directory but keeps read and enter, so that creating a
    // file inside is what fails.
    QFile::setPermissions(path("readonly"), QFile::ReadOwner | QFile::ExeOwner);
    // A user such as root may write despite the permissions. The case cannot be set up then, so
    // the row is skipped.
    if (where.startsWith("readonly") && QFileInfo(path("readonly")).isWritable())
        QSKIP("running with rights that ignore permissions");
    TestSheet sheet;
    sheet.add(1, 0, 0, 0, 2, {1, 2, 3, 4}, {1, 1, 1, 1});
    QCOMPARE(write(static_cast<Writer>(writer), path(where), TestSetting().density(), MeasureConditionM0,
                   sheet.sheets()),
             -1);
    // No regular file may appear at the path. In the "adir" row this means the directory is still
    // a directory.
    QVERIFY(!QFileInfo(path(where)).isFile());
    // Gives the write right back so that the temporary directory can be cleaned up at the end.
    QFile::setPermissions(path("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestResultFiles::fullDisk_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("patches");
    for (int w : {int(CgatsXml), int(CgatsText), int(CxF3), int(Tagged)}) {
        QTest::addRow("writer %d, small file", w) << w << 1;
        // The two sizes reach the error at different moments. A small file can sit in a buffer
        // until it is flushed or closed, so the failure shows only at the end, while 2000 patches
        // with spectra overflow the buffer during writing.
        QTest::addRow("writer %d, large file", w) << w << 2000;
    }
}

void TestResultFiles::fullDisk()
{
    QFETCH(int, writer);
    QFETCH(int, patches);
    // On Linux this device can be opened for writing, but each write fails for lack of space,
    // which imitates a full disk without filling one.
    if (!QFileInfo::exists("/dev/full"))
        QSKIP("no /dev/full on this machine");
    TestSheet sheet;
    for (int i = 0; i < patches; ++i)
        sheet.add(i + 1, 0, i / 20, i % 20, 2, {1, 2, 3, 4}, {1, 1, 1, 1});
    QCOMPARE(write(static_cast<Writer>(writer), "/dev/full", TestSetting().density().spectrum(), MeasureConditionM0,
                   sheet.sheets()),
             -1);
}

void TestResultFiles::badSheetRecords_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    for (int w : {int(CgatsXml), int(CgatsText), int(CxF3), int(Tagged)}) {
        QTest::addRow("writer %d, no sheet array", w) << w << "no sheets" << -1;
        QTest::addRow("writer %d, no patch array with patches", w) << w << "no patches" << -1;
        QTest::addRow("writer %d, no patch array, count 0", w) << w << "empty" << 0;
        // A negative patch count is treated like no patches: the write succeeds and leaves a file
        // without data rows.
        QTest::addRow("writer %d, negative patch count", w) << w << "negative" << 0;
    }
}

void TestResultFiles::badSheetRecords()
{
    QFETCH(int, writer);
    QFETCH(QString, fault);
    QFETCH(int, result);
    TestSheet sheet;
    // Builds the record and its links first. The damage has to be done afterwards, and the record
    // is then passed on directly, so that the writer gets it in the damaged state.
    sheet.sheets();
    if (fault == "no sheets") {
        sheet.record.measurementData = nullptr;
    } else if (fault == "no patches") {
        // Three patches are claimed although none was added, so a writer that trusts the count
        // would read through a missing array.
        sheet.sheet.patchCount = 3;
        sheet.sheet.patchCount2 = 3;
    } else if (fault == "negative") {
        sheet.sheet.patchCount = -5;
        sheet.sheet.patchCount2 = -5;
    }
    // Each group is on, so a single patch visited by mistake would cause a calculation and show up
    // in the count at the end.
    MeasureConditionSetting s = TestSetting().density().lab().lch().xyz().spectrum();
    s.processColorId = 1;
    // The row name is unique, so the check for existence cannot be misled by a file that another
    // row has written.
    const QString file = path(QTest::currentDataTag());
    QCOMPARE(write(static_cast<Writer>(writer), file, s, MeasureConditionM0, sheet.record), result);
    // Here the text writers, too, must not create a file on failure, so the record has to be
    // checked before the file is opened. A failing calculation is different: there they leave the
    // lines written so far.
    QCOMPARE(QFile::exists(file), result == 0);
    QCOMPARE(CalcDouble::get().calculations, 0);
}

void TestResultFiles::xmlOperations()
{
    FileDataUtility *u = FileDataUtility::instance();
    QDomDocument document;
    // The third argument is appended to the declaration as it stands, hence its leading space.
    // Three overloads are used in this test: this one starts a document and returns its root, the
    // next adds a child element with text, and the one with a path saves.
    QDomElement root = u->OutputXml(document, "top", " standalone=\"no\"");
    QCOMPARE(root.tagName(), QString("top"));
    QCOMPARE(document.documentElement(), root);
    QCOMPARE(document.firstChild().toProcessingInstruction().data(),
             QString("version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\""));
    QDomElement child = u->OutputXml(root, "child", "\u00e9 & <x>");
    u->OutputXml(root, "empty", QString());
    QCOMPARE(root.lastChildElement().tagName(), QString("empty"));
    // An empty text adds no text node, and that is why the saved file has "<empty/>" and not a
    // start and an end tag.
    QVERIFY(!root.lastChildElement().hasChildNodes());
    const QString file = path("ops.xml");
    QCOMPARE(u->OutputXml(file, document), 0);
    // Fixes the exact bytes: two spaces of indentation, UTF-8 for the accented letter, "&" and "<"
    // escaped while ">" stays as it is, and a line feed at the end.
    QCOMPARE(readAll(file), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                                       "<top>\n"
                                       "  <child>\xc3\xa9 &amp; &lt;x></child>\n"
                                       "  <empty/>\n"
                                       "</top>\n"));
    QDomDocument back;
    QCOMPARE(u->InputXml(file, back), 0);
    QCOMPARE(back.documentElement().firstChildElement("child").text(), QString("\u00e9 & <x>"));
    QCOMPARE(u->InputXml(path("none.xml"), back), -1);
    QFile broken(path("broken.xml"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("<a><b></a>");
    // Closing writes the buffered text to disk; InputXml opens the file by name and has to find
    // the mismatched tags there.
    broken.close();
    QCOMPARE(u->InputXml(broken.fileName(), back), -1);
    QCOMPARE(u->OutputXml(path("missing/ops.xml"), document), -1);
}

// Creates a QCoreApplication without any GUI, so the tests run without a display. As the class
// with Q_OBJECT is declared in this .cpp, the moc include has to follow it.
QTEST_GUILESS_MAIN(TestResultFiles)
#include "tst_resultfiles.moc"

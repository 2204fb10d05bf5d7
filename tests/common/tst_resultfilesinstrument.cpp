// The result-file layer with the simulated instrument library.

#include "filedatautility.h"
#include "simhome.h"
#include "testsheet.h"

#include <QFile>

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

// Checks that measurement settings pass through FileDataUtility into the instrument library and
// that the written files hold the right figures. One test sends option values and reads them back
// from the library, whose options are shared state that outlasts each call. Another writes a row
// for a flat patch and compares its columns with values known in advance. The last runs the row
// builder and four file writers over many combinations of condition, illuminant and observer.
// initTestCase has to pass first, because the files go into the temporary directory it checks.
class TestResultFilesInstrument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void optionsReachTheLibrary();
    void knownSurfaces_data();
    void knownSurfaces();
    void everyConditionTheAgentAsksFor();

private:
    SimHome home;
    QTemporaryDir dir;
};

namespace {

// Reads an option straight from the library, past FileDataUtility. A failed read gives 0xffffffff,
// which none of the comparisons below expects, so it shows up as a mismatch.
uint32_ov option(uint32_ov number)
{
    uint32_ov value = 0xffffffff;
    return TQ5_GetOption(&number, &value) == TQ5_OK ? value : 0xffffffff;
}

// A patch whose four reflectance blocks are one flat reflectance factor.
void flat(MeasurementData::MeasureData &patch, float32_ov reflectance)
{
    // 144 is four blocks of 36 values, the same 36 that a row lists as its spectrum.
    for (int i = 0; i < 144; ++i)
        patch.rawData[i] = reflectance;
}

} // namespace

void TestResultFilesInstrument::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(home.isValid());
    QVERIFY(dir.isValid());
}

// The library takes every option value that the calculations send: conditions 0 to 15 (others as 0),
// illuminants 0 to 14 (15 sent as 14), both observers and the density statuses.
void TestResultFilesInstrument::optionsReachTheLibrary()
{
    FileDataUtility *u = FileDataUtility::instance();
    // The bound is inclusive so that 16, one past the last valid condition, is tried as well.
    for (uint32_ov condition = 0; condition <= 16; ++condition) {
        for (uint32_ov illuminant = 0; illuminant < 16; ++illuminant) {
            for (uint32_ov observer = 0; observer < 2; ++observer) {
                MeasureConditionSetting s{};
                s.illuminant = illuminant;
                s.observer = observer;
                const QString where = QStringLiteral("condition %1, illuminant %2, observer %3")
                                          .arg(condition).arg(illuminant).arg(observer);
                QVERIFY2(u->SetColorCondition(&s, static_cast<MeasureConditionIndex>(condition)) == 0,
                         qPrintable(where));
                // The library still holds 15 from the round before when condition 16 is sent, so
                // reading 0 proves that the fallback was really written.
                QCOMPARE(option(0), condition < 16 ? condition : 0u);
                QCOMPARE(option(1), illuminant < 15 ? illuminant : 14u);
                QCOMPARE(option(2), observer);
            }
        }
    }
    for (uint32_ov status = 3; status <= 7; ++status) {
        QCOMPARE(u->SetOption(3, status), 0);
        QCOMPARE(option(3), status);
    }
    // Status 11 lies outside the run of 3 to 7 but is accepted too.
    QCOMPARE(u->SetOption(3, 11), 0);
    // A value the library refuses is a failure.
    QCOMPARE(u->SetOption(1, 15), -1);
    // Option numbers 0 to 3 are the ones used above; 4 is refused whatever its value.
    QCOMPARE(u->SetOption(4, 0), -1);
    MeasureConditionSetting badObserver{};
    // Unlike an illuminant of 15, an observer out of range is not replaced by a valid one: the
    // whole call fails.
    badObserver.observer = 2;
    QCOMPARE(u->SetColorCondition(&badObserver, MeasureConditionM0), -1);
}

void TestResultFilesInstrument::knownSurfaces_data()
{
    // The column types must match the QFETCH types in knownSurfaces exactly, or QtTest aborts the
    // run.
    QTest::addColumn<float>("reflectance");
    QTest::addColumn<uint>("illuminant");
    QTest::addColumn<uint>("observer");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("lightness");
    QTest::addColumn<double>("density");
    QTest::newRow("white, D50, 2 degree") << 1.0f << 2u << 0u << 100.0 << 100.0 << 0.0;
    QTest::newRow("white, A, 10 degree") << 1.0f << 0u << 1u << 100.0 << 100.0 << 0.0;
    QTest::newRow("white, UVCUT") << 1.0f << 15u << 0u << 100.0 << 100.0 << 0.0;
    // Y is 18, so L* is 116 * cbrt(0.18) - 16 = 49.50. The density -log10(0.18) is 0.745, which
    // the tolerance of 0.011 around 0.74 takes in.
    QTest::newRow("grey 18 %, D65") << 0.18f << 3u << 0u << 18.0 << 49.50 << 0.74;
    QTest::newRow("grey 18 %, F11, 10 degree") << 0.18f << 12u << 1u << 18.0 << 49.50 << 0.74;
}

// A flat surface has Y equal to its reflectance in percent under every illuminant, its L* from that
// Y, a neutral a* and b*, and a density of -log10 of its reflectance; its spectrum is flat.
void TestResultFilesInstrument::knownSurfaces()
{
    QFETCH(float, reflectance);
    QFETCH(uint, illuminant);
    QFETCH(uint, observer);
    QFETCH(double, y);
    QFETCH(double, lightness);
    QFETCH(double, density);

    TestSheet sheet;
    flat(sheet.add(1, 0, 0, 0, 2, {1, 2, 3, 4}), reflectance);
    const MeasureConditionSetting s = TestSetting().density(7).lab().xyz().spectrum().observer(observer).illuminant(illuminant);
    // The row's tag becomes the file name, so tags must be distinct and must not hold a path
    // separator.
    const QString file = dir.filePath(QTest::currentDataTag());
    QCOMPARE(FileDataUtility::instance()->OutputMeasurementFormat(file, ",", "2026/12/07 09:05:03.123", s,
                                                                   MeasureConditionM0, sheet.sheets(), "SN000001"),
             0);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QStringList text = QString::fromUtf8(in.readAll()).split('\n');
    // The first data row stands two lines below the marker, with one other line between them.
    const QStringList row = text.at(text.indexOf("#BEGIN_MEASUREMENT_DATA") + 2).split(',');
    // ID, four location items, four CMYK values, four densities, L*a*b*, XYZ, 36 spectral values.
    QCOMPARE(row.size(), 5 + 4 + 4 + 3 + 3 + 36);
    // Counting from 0, the ID is column 0, the location 1 to 4, CMYK 5 to 8, densities 9 to 12,
    // L*a*b* 13 to 15, XYZ 16 to 18 and the spectrum 19 to 54.
    for (int i = 9; i < 13; ++i)
        QVERIFY2(qAbs(row.at(i).toDouble() - density) <= 0.011, qPrintable(row.at(i)));
    QVERIFY2(qAbs(row.at(13).toDouble() - lightness) <= 0.02, qPrintable(row.at(13)));
    QVERIFY2(qAbs(row.at(14).toDouble()) <= 0.02, qPrintable(row.at(14)));
    QVERIFY2(qAbs(row.at(15).toDouble()) <= 0.02, qPrintable(row.at(15)));
    QVERIFY2(qAbs(row.at(17).toDouble() - y) <= 0.02, qPrintable(row.at(17)));
    // The spectrum is compared as text, so the seven decimals are part of the check: 0.18f must
    // appear as 0.1800000.
    for (int i = 19; i < row.size(); ++i)
        QCOMPARE(row.at(i), QString::number(static_cast<double>(reflectance), 'f', 7));
}

// Every condition, illuminant (14 aside), observer and density status that the agent passes is
// accepted by the library, in all four writers.
void TestResultFilesInstrument::everyConditionTheAgentAsksFor()
{
    FileDataUtility *u = FileDataUtility::instance();
    TestSheet sheet;
    flat(sheet.add(1, 0, 0, 0, 1, {255, 128, 0}), 0.5f);
    const MeasurementDataSheets &sheets = sheet.sheets();
    int files = 0;
    for (uint32_ov condition = 0; condition < 16; ++condition) {
        if (condition == 14)
            continue;
        for (uint32_ov illuminant = 0; illuminant < 16; ++illuminant) {
            if (illuminant == 14)
                continue;
            for (uint32_ov observer = 0; observer < 2; ++observer) {
                // Spreads the five statuses 3 to 7 over the combinations without a fourth loop:
                // condition 15, illuminant 15 and observer 1 give 3 + 31 % 5 = 4.
                const uint32_ov status = 3 + (condition + illuminant + observer) % 5;
                MeasureConditionSetting s = TestSetting().density(status).lab().lch().xyz().spectrum().observer(observer).illuminant(illuminant);
                s.measureConditionIndex = condition;
                const auto index = static_cast<MeasureConditionIndex>(condition);
                const QString where = QStringLiteral("condition %1, illuminant %2, observer %3")
                                          .arg(condition).arg(illuminant).arg(observer);
                QStringList row;
                QVERIFY2(u->CreateMeasurementDatas(row, s, index, 0, sheet.patches[0], false, QString()) == 0,
                         qPrintable(where));
                // The 4 are densities, the 9 are L*a*b*, LCh and XYZ at three values each, and the
                // 36 are spectral values.
                QCOMPARE(row.size(), 2 + 4 + 9 + 36);
                // The three numbers make the name unique, so no combination overwrites the files
                // of another.
                const QString base = dir.filePath(QStringLiteral("c%1i%2o%3").arg(condition).arg(illuminant).arg(observer));
                QVERIFY2(u->OutputMeasurementXmlcgats(base + ".xml", "ORVELLE, INC.", "TQ-5 Terminal",
                                                      "2026/12/07 09:05:03.123", QString(), s, index, sheets,
                                                      "SN000001") == 0,
                         qPrintable(where));
                QVERIFY2(u->OutputMeasurementXmlCxF3(base + ".cxf", "ORVELLE, INC.", "TQ-5 Terminal",
                                                     "2026/12/07 09:05:03.123", s, index, sheets, "SN000001") == 0,
                         qPrintable(where));
                QVERIFY2(u->OutputMeasurementFormatcgats(base + ".tsv", "\t", "ORVELLE, INC.", "TQ-5 Terminal",
                                                         "2026/12/07 09:05:03.123", QString(), s, index, sheets,
                                                         "SN000001") == 0,
                         qPrintable(where));
                QVERIFY2(u->OutputMeasurementFormat(base + ".csv", ",", "2026/12/07 09:05:03.123", s, index, sheets,
                                                    "SN000001") == 0,
                         qPrintable(where));
                files += 4;
            }
        }
    }
    // A failed QVERIFY2 leaves the function earlier, so this guards the loops themselves: 15
    // conditions, 15 illuminants, 2 observers and 4 files make 1800.
    QCOMPARE(files, 15 * 15 * 2 * 4);
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestResultFilesInstrument)
#include "tst_resultfilesinstrument.moc"

// Code tables, file names, calculations, columns and rows of the result-file layer.

#include "calcdouble.h"
#include "filedatautility.h"
#include "testsheet.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

// Lets the type travel in a QVariant, which QTest needs for the column in fields_data(). The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(MeasureConditionSetting)

namespace {


} // namespace

class TestFileDataUtility : public QObject
{
    Q_OBJECT

private slots:
    // Qt calls this before every data row and not just once for each test, so recorded calls,
    // refused options and forced failures do not carry over to the next row.
    void init() { CalcDouble::get().reset(); }

    void instanceIsCreatedOnce();
    void fileName_data();
    void fileName();
    void fileNamesDiffer();
    void densityStatusString_data();
    void densityStatusString();
    void chartKind_data();
    void chartKind();
    void colorSystem_data();
    void colorSystem();
    void defaultSetting();

    void optionSequence_data();
    void optionSequence();
    void refusedOption_data();
    void refusedOption();
    void xyzToSrgb_data();
    void xyzToSrgb();

    void fields_data();
    void fields();
    void row_data();
    void row();
    void numberFormat_data();
    void numberFormat();
    void rowStopsAtFailure_data();
    void rowStopsAtFailure();
};

// Declared as the first test on purpose to be kept there: once another test has called instance(),
// the object exists and the race for its creation can no longer be tested.
void TestFileDataUtility::instanceIsCreatedOnce()
{
    const int threadCount = 16;
    // A starting gate. Each thread counts it down and spins until it reaches 0, so that all 16
    // call instance() at nearly the same moment.
    std::atomic<int> waiting{threadCount};
    std::vector<FileDataUtility *> seen(threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // its own element of a vector that already has its full size, so no lock is needed.
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0) {
            }
            seen[i] = FileDataUtility::instance();
        });
    }
    for (std::thread &t : threads)
        t.join();
    QVERIFY(seen[0] != nullptr);
    for (FileDataUtility *p : seen)
        QCOMPARE(p, seen[0]);
    QCOMPARE(FileDataUtility::instance(), seen[0]);
}

void TestFileDataUtility::fileName_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QString>("extension");
    QTest::newRow("cgats xml") << 0u << ".xml";
    QTest::newRow("cgats text") << 1u << ".tsv";
    QTest::newRow("cxf3") << 2u << ".xml";
    QTest::newRow("tagged comma") << 3u << ".csv";
    QTest::newRow("tagged tab") << 4u << ".tsv";
    QTest::newRow("kind 5") << 5u << "";
    QTest::newRow("largest kind") << 0xffffffffu << "";
}

void TestFileDataUtility::fileName()
{
    QFETCH(uint, kind);
    QFETCH(QString, extension);
    // Besides keeping the trace out of the log, this makes the test fail if the message does not
    // come.
    QTest::ignoreMessage(QtDebugMsg, "## getFileName().");
    const QString name = FileDataUtility::instance()->getFileName(kind);
    // The name is 36 characters, 32 hexadecimal digits and 4 hyphens, followed by the extension.
    // Kind 1 gives 36 + 4 = 40, and an unknown kind gives the bare 36 without a dot.
    QCOMPARE(name.size(), 36 + extension.size());
    QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                 .match(name.left(36))
                 .hasMatch(),
             qPrintable(name));
    QCOMPARE(name.mid(36), extension);
}

void TestFileDataUtility::fileNamesDiffer()
{
    QSet<QString> names;
    for (int i = 0; i < 1000; ++i)
        names.insert(FileDataUtility::instance()->getFileName(3));
    // A set drops duplicates, so a single repeated name would make the size smaller than 1000.
    QCOMPARE(names.size(), 1000);
}

void TestFileDataUtility::densityStatusString_data()
{
    QTest::addColumn<uint>("status");
    QTest::addColumn<QString>("name");
    // Codes outside 3 to 7 give an empty text, and both edges of that range are tested with 2 and
    // 8.
    QTest::newRow("0") << 0u << "";
    QTest::newRow("2") << 2u << "";
    QTest::newRow("T") << 3u << "T";
    QTest::newRow("E") << 4u << "E";
    QTest::newRow("A") << 5u << "A";
    QTest::newRow("I") << 6u << "I";
    QTest::newRow("DIN") << 7u << "DIN";
    QTest::newRow("8") << 8u << "";
    QTest::newRow("largest") << 0xffffffffu << "";
}

void TestFileDataUtility::densityStatusString()
{
    QFETCH(uint, status);
    QFETCH(QString, name);
    QCOMPARE(GetDensityStatusString(status), name);
}

void TestFileDataUtility::chartKind_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("codeOfText");
    QTest::newRow("normal") << 0 << "Normal" << 0;
    QTest::newRow("density") << 1 << "Density" << 1;
    QTest::newRow("uneven") << 2 << "Uneven" << 2;
    // The two directions report the unknown differently: a code gives an empty text, and a text
    // gives -1, since 0 already means Normal.
    QTest::newRow("3") << 3 << "" << -1;
    QTest::newRow("-1") << -1 << "" << -1;
    // The codes 99 and 100 only fill the column. These rows test the text direction, which must be
    // case-sensitive, and chartKind() skips the other direction for them.
    QTest::newRow("lower case text") << 99 << "density" << -1;
    QTest::newRow("upper case text") << 100 << "NORMAL" << -1;
}

void TestFileDataUtility::chartKind()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, codeOfText);
    FileDataUtility *u = FileDataUtility::instance();
    if (code >= -1 && code <= 3)
        QCOMPARE(u->ChartKind(code), text);
    QCOMPARE(u->ChartKind(text), codeOfText);
}

void TestFileDataUtility::colorSystem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("colorType");
    QTest::newRow("RGB") << "RGB" << 1u;
    QTest::newRow("rgb") << "rgb" << 1u;
    // Only the spellings in all upper or all lower case are known; a mixed one gives 0, the same
    // as an unknown text.
    QTest::newRow("Rgb") << "Rgb" << 0u;
    QTest::newRow("CMYK") << "CMYK" << 2u;
    QTest::newRow("cmyk") << "cmyk" << 2u;
    QTest::newRow("Cmyk") << "Cmyk" << 0u;
    QTest::newRow("empty") << "" << 0u;
}

void TestFileDataUtility::colorSystem()
{
    QFETCH(QString, text);
    QFETCH(uint, colorType);
    FileDataUtility *u = FileDataUtility::instance();
    QCOMPARE(u->ColorSystem(text), colorType);
    QCOMPARE(u->ColorSystem(1u), QString("RGB"));
    QCOMPARE(u->ColorSystem(2u), QString("CMYK"));
    // The type of the loop variable selects the overload that takes a number. Here the text
    // direction is the reverse of the one above, and an unknown number gives a null or empty text.
    for (uint32_ov other : {0u, 3u, 6u, 99u})
        QCOMPARE(u->ColorSystem(other), QString());
}

void TestFileDataUtility::defaultSetting()
{
    const MeasureConditionSetting &d = FileDataUtility::instance()->GetDefaultMeasureConditionSetting();
    const uint32_ov expected[11] = {1, 0, 1, 1, 1, 0, 0, 0, 2, 1, 7};
    // Same order as the expected values above; the two lists are compared by position, so a change
    // to one needs the same change in the other.
    const uint32_ov actual[11] = {d.density, d.densityWhiteBase, d.densityStatus, d.processColorId,
                                  d.colorLab, d.colorLCh, d.colorXYZ, d.observer,
                                  d.illuminant, d.spectrum, d.measureConditionIndex};
    for (int i = 0; i < 11; ++i)
        QCOMPARE(actual[i], expected[i]);
    // Compares addresses: each call must return a reference to the same object, not to a fresh
    // one.
    QCOMPARE(&FileDataUtility::instance()->GetDefaultMeasureConditionSetting(), &d);
}

// Which calculation a row of the tables below runs.
enum Calc { Density, Lab, LCh, XYZ, Spectrum };

// Gives the five calculations one form, so that a data row can choose one by number. The input
// count is fixed, while the output count comes from the caller because it differs between
// calculations.
static FuncRetCode runCalculation(int calc, float32_ov *out, uint32_ov outCount, const float32_ov *in,
                                  const MeasureConditionSetting &s, MeasureConditionIndex index)
{
    FileDataUtility *u = FileDataUtility::instance();
    switch (calc) {
    case Density: return u->CalculateDensity(out, outCount, in, TQ5_RAW_VALUE_COUNT, &s, index);
    case Lab: return u->CalculateColorLab(out, outCount, in, TQ5_RAW_VALUE_COUNT, &s, index);
    case LCh: return u->CalculateColorLCh(out, outCount, in, TQ5_RAW_VALUE_COUNT, &s, index);
    case XYZ: return u->CalculateColorXYZ(out, outCount, in, TQ5_RAW_VALUE_COUNT, &s, index);
    default: return u->CalculateSpectrum(out, outCount, in, TQ5_RAW_VALUE_COUNT, &s, index);
    }
}

void TestFileDataUtility::optionSequence_data()
{
    QTest::addColumn<int>("calc");
    QTest::addColumn<uint>("index");
    QTest::addColumn<uint>("illuminant");
    QTest::addColumn<uint>("observer");
    QTest::addColumn<uint>("densityStatus");
    // The calls as CalcDouble records them. "set 1=2" gives option 1 the value 2. "calc 0 3/152"
    // is a calculation with option 3 at 0, with 3 values asked for and 152 raw values passed in.
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("lab M0 D50 2 degree") << int(Lab) << 0u << 2u << 0u << 3u
                                         << QStringList{"set 0=0", "set 1=2", "set 2=0", "set 3=0", "calc 0 3/152"};
    // For the colour values condition 4 is passed on as it is, whereas the density rows below turn
    // 4 and 5 into 0.
    QTest::newRow("lch ID50 keeps the condition") << int(LCh) << 4u << 3u << 1u << 3u
                                                  << QStringList{"set 0=4", "set 1=3", "set 2=1", "set 3=1",
                                                                 "calc 1 3/152"};
    // Illuminant 15 has to reach the library as 14. The next row makes sure that a real 14 is left
    // alone.
    QTest::newRow("xyz ID65 UVCUT sent as 14") << int(XYZ) << 5u << 15u << 1u << 3u
                                               << QStringList{"set 0=5", "set 1=14", "set 2=1", "set 3=2",
                                                              "calc 2 3/152"};
    QTest::newRow("lab illuminant 14 stays 14") << int(Lab) << 15u << 14u << 0u << 3u
                                                << QStringList{"set 0=15", "set 1=14", "set 2=0", "set 3=0",
                                                               "calc 0 3/152"};
    // A condition index of 16 falls back to 0 instead of being passed on, while 15 in the row
    // above is still accepted.
    QTest::newRow("lab condition 16 sent as 0") << int(Lab) << 16u << 0u << 0u << 3u
                                                << QStringList{"set 0=0", "set 1=0", "set 2=0", "set 3=0",
                                                               "calc 0 3/152"};
    // Density sets only options 0 and 3; the illuminant and observer of the setting are not sent.
    // Option 3 takes the density status itself, here 3.
    QTest::newRow("density M0 T") << int(Density) << 0u << 2u << 0u << 3u
                                  << QStringList{"set 0=0", "set 3=3", "calc 3 4/152"};
    QTest::newRow("density C E") << int(Density) << 1u << 2u << 0u << 4u
                                 << QStringList{"set 0=1", "set 3=4", "calc 4 4/152"};
    QTest::newRow("density M1 A") << int(Density) << 2u << 2u << 0u << 5u
                                  << QStringList{"set 0=2", "set 3=5", "calc 5 4/152"};
    QTest::newRow("density D65 I") << int(Density) << 3u << 2u << 0u << 6u
                                   << QStringList{"set 0=3", "set 3=6", "calc 6 4/152"};
    QTest::newRow("density ID50 as M0") << int(Density) << 4u << 2u << 0u << 7u
                                        << QStringList{"set 0=0", "set 3=7", "calc 7 4/152"};
    QTest::newRow("density ID65 as M0") << int(Density) << 5u << 2u << 0u << 3u
                                        << QStringList{"set 0=0", "set 3=3", "calc 3 4/152"};
    QTest::newRow("density F2") << int(Density) << 6u << 2u << 0u << 3u
                                << QStringList{"set 0=6", "set 3=3", "calc 3 4/152"};
    QTest::newRow("density M2") << int(Density) << 15u << 2u << 0u << 3u
                                << QStringList{"set 0=15", "set 3=3", "calc 3 4/152"};
    QTest::newRow("density condition 16 as 0") << int(Density) << 16u << 2u << 0u << 3u
                                               << QStringList{"set 0=0", "set 3=3", "calc 3 4/152"};
    // Option 3 is 11 for the spectrum whatever the density status says; this row has status 7 and
    // the next one status 3.
    QTest::newRow("spectrum ID50") << int(Spectrum) << 4u << 2u << 0u << 7u
                                   << QStringList{"set 0=4", "set 3=11", "calc 11 36/152"};
    QTest::newRow("spectrum condition 16") << int(Spectrum) << 16u << 2u << 0u << 3u
                                           << QStringList{"set 0=0", "set 3=11", "calc 11 36/152"};
}

void TestFileDataUtility::optionSequence()
{
    QFETCH(int, calc);
    QFETCH(uint, index);
    QFETCH(uint, illuminant);
    QFETCH(uint, observer);
    QFETCH(uint, densityStatus);
    QFETCH(QStringList, calls);

    const MeasureConditionSetting s = TestSetting().density(densityStatus).lab().lch().xyz().spectrum().observer(observer).illuminant(illuminant);
    float32_ov in[TQ5_RAW_VALUE_COUNT];
    // Every raw value differs from the others, so a result read from the wrong place cannot pass
    // by chance.
    for (int i = 0; i < TQ5_RAW_VALUE_COUNT; ++i)
        in[i] = static_cast<float32_ov>(i) + 0.5f;
    float32_ov out[36] = {};
    const uint32_ov count = calc == Density ? 4 : calc == Spectrum ? 36 : 3;
    QCOMPARE(runCalculation(calc, out, count, in, s, static_cast<MeasureConditionIndex>(index)), 0);
    QCOMPARE(CalcDouble::get().calls, calls);
    // The values are the library's output.
    const int from = CalcDouble::offset(CalcDouble::get().options.value(3));
    for (uint32_ov i = 0; i < count; ++i)
        QCOMPARE(out[i], in[from + i]);
}

void TestFileDataUtility::refusedOption_data()
{
    QTest::addColumn<int>("calc");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QStringList>("calls");
    // The values come from the setting in refusedOption(): condition M1 is sent as 2, then
    // illuminant 3 and observer 1.
    const QStringList colorCalls{"set 0=2", "set 1=3", "set 2=1"};
    for (int calc : {int(Lab), int(LCh), int(XYZ)}) {
        // The colour calculations follow each other in the enum, so the distance from Lab is the
        // value sent as option 3: 0 for Lab, 1 for LCh and 2 for XYZ.
        const QString kind = QString::number(calc - Lab);
        // The refused call is itself recorded, and nothing may follow it. A refusal of option 0
        // therefore leaves one call, and a refusal of option 1 leaves two.
        QTest::addRow("colour %d option 0", calc) << calc << 0 << QStringList(colorCalls.mid(0, 1));
        QTest::addRow("colour %d option 1", calc) << calc << 1 << QStringList(colorCalls.mid(0, 2));
        QTest::addRow("colour %d option 2", calc) << calc << 2 << colorCalls;
        QTest::addRow("colour %d option 3", calc) << calc << 3 << QStringList(colorCalls + QStringList{"set 3=" + kind});
    }
    QTest::newRow("density option 0") << int(Density) << 0 << QStringList{"set 0=2"};
    QTest::newRow("density option 3") << int(Density) << 3 << QStringList{"set 0=2", "set 3=6"};
    QTest::newRow("spectrum option 0") << int(Spectrum) << 0 << QStringList{"set 0=2"};
    QTest::newRow("spectrum option 3") << int(Spectrum) << 3 << QStringList{"set 0=2", "set 3=11"};
}

void TestFileDataUtility::refusedOption()
{
    QFETCH(int, calc);
    QFETCH(int, refused);
    QFETCH(QStringList, calls);
    CalcDouble::get().refusedOption = refused;
    const MeasureConditionSetting s = TestSetting().density(6).lab().lch().xyz().spectrum().observer(1).illuminant(3);
    float32_ov in[TQ5_RAW_VALUE_COUNT] = {};
    float32_ov out[36] = {};
    QCOMPARE(runCalculation(calc, out, 36, in, s, MeasureConditionM1), -1);
    QCOMPARE(CalcDouble::get().calls, calls);
    // Calculating after a refusal would give plausible values for the wrong condition, so the
    // calculation must not even be started.
    QCOMPARE(CalcDouble::get().calculations, 0);
}

void TestFileDataUtility::xyzToSrgb_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<float>("r");
    QTest::addColumn<float>("g");
    QTest::addColumn<float>("b");
    QTest::newRow("black") << 0.f << 0.f << 0.f << 0.f << 0.f << 0.f;
    QTest::newRow("D65 white") << 95.047f << 100.f << 108.883f << 255.f << 255.f << 255.f;
    QTest::newRow("above white clips") << 200.f << 200.f << 200.f << 255.f << 255.f << 255.f;
    // L*a*b* 50, 0, 0 against the D50 white.
    QTest::newRow("mid grey") << 17.759632f << 18.418652f << 15.199256f << 128.20f << 117.56f << 102.05f;
    // With only Y at 60, red and blue become negative in the sRGB matrix and are cut to 0. Green
    // is about 1.876 * 0.6 = 1.13, above 1, and is cut to 255.
    QTest::newRow("negative channel gives 0") << 0.f << 60.f << 0.f << 0.f << 255.f << 0.f;
}

void TestFileDataUtility::xyzToSrgb()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(float, r);
    QFETCH(float, g);
    QFETCH(float, b);
    const float32_ov in[3] = {x, y, z};
    // Starts outside the valid range of 0 to 255, so a channel that is not written is noticed.
    float32_ov out[3] = {-1, -1, -1};
    FileDataUtility::instance()->CalculateXYZtoSRGB(out, in);
    // A little more than one hundredth, so that a result one rounding step away still passes.
    QVERIFY2(qAbs(out[0] - r) <= 0.011f, qPrintable(QString::number(out[0])));
    QVERIFY2(qAbs(out[1] - g) <= 0.011f, qPrintable(QString::number(out[1])));
    QVERIFY2(qAbs(out[2] - b) <= 0.011f, qPrintable(QString::number(out[2])));
    // Hundredths: the stored float is the float nearest to a whole number of hundredths.
    for (float32_ov v : out)
        QCOMPARE(v, static_cast<float32_ov>(qRound64(static_cast<double>(v) * 100) / 100.0));
    // A missing array changes nothing.
    FileDataUtility::instance()->CalculateXYZtoSRGB(nullptr, in);
    // Distinct start values show that the output keeps its content when the input is missing.
    float32_ov untouched[3] = {7, 8, 9};
    FileDataUtility::instance()->CalculateXYZtoSRGB(untouched, nullptr);
    QCOMPARE(untouched[0], 7.f);
    QCOMPARE(untouched[2], 9.f);
    // The conversion is done without the calculation library, so no call may be recorded.
    QCOMPARE(CalcDouble::get().calls, QStringList());
}

void TestFileDataUtility::fields_data()
{
    QTest::addColumn<MeasureConditionSetting>("s");
    QTest::addColumn<QStringList>("names");
    const QStringList id{"SAMPLE_ID", "SAMPLE_LOC"};
    const QStringList density{"D_RED", "D_GREEN", "D_BLUE", "D_VIS"};
    const QStringList lab{"LAB_L", "LAB_A", "LAB_B"};
    const QStringList lch{"LAB_L", "LAB_C", "LAB_H"};
    const QStringList xyz{"XYZ_X", "XYZ_Y", "XYZ_Z"};
    const QStringList nm = TestSheet::spectrumNames("nm");
    // The two identifying columns are there even when every group is off.
    QTest::newRow("all off") << TestSetting().value() << id;
    QTest::newRow("density") << TestSetting().density().value() << id + density;
    // LAB_L stands twice and must not be merged: 2 + 3 + 3 = 8 names. The rows carry a value for
    // each group in turn, so dropping one name would shift all later columns against their values.
    QTest::newRow("lab and lch repeat LAB_L") << TestSetting().lab().lch().value() << id + lab + lch;
    QTest::newRow("xyz") << TestSetting().xyz().value() << id + xyz;
    QTest::newRow("spectrum only") << TestSetting().spectrum().value() << id + nm;
    QTest::newRow("all on") << TestSetting().density().lab().lch().xyz().spectrum().value() << id + density + lab + lch + xyz + nm;
}

void TestFileDataUtility::fields()
{
    QFETCH(MeasureConditionSetting, s);
    QFETCH(QStringList, names);
    const QStringList actual = FileDataUtility::instance()->CreateMeasurementFields(s);
    QCOMPARE(actual, names);
    if (s.spectrum && !s.density && !s.colorLab) {
        // 2 identifying columns and 36 wavelengths, from 380 to 730 nm in steps of 10.
        QCOMPARE(actual.size(), 38);
        QCOMPARE(actual.last(), QString("nm730"));
    }
    QCOMPARE(CalcDouble::get().calls, QStringList());
}

void TestFileDataUtility::row_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("longLocation");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("location");

    QTest::newRow("short origin") << 0 << 0 << 0 << false << "" << "1A1";
    QTest::newRow("short origin dash") << 0 << 0 << 0 << false << "-" << "1-A-1";
    QTest::newRow("column 25") << 0 << 0 << 25 << false << "" << "1Z1";
    // Columns count from 0 and are lettered as in a spreadsheet: 25 is Z, 26 is AA, 701 is ZZ and
    // 702 is AAA. There is no letter for zero, so this is not plain base 26.
    QTest::newRow("column 26") << 0 << 0 << 26 << false << "" << "1AA1";
    QTest::newRow("column 27") << 0 << 0 << 27 << false << "" << "1AB1";
    QTest::newRow("column 51") << 0 << 0 << 51 << false << "" << "1AZ1";
    QTest::newRow("column 52") << 0 << 0 << 52 << false << "" << "1BA1";
    QTest::newRow("column 701") << 0 << 0 << 701 << false << "" << "1ZZ1";
    QTest::newRow("column 702") << 0 << 0 << 702 << false << "" << "1AAA1";
    // Area and row are counted from 0 but written from 1: area 2, column 27 and row 9 give 3, AB
    // and 10. The letters of the column come before the row.
    QTest::newRow("area 2 column 27 row 9") << 2 << 9 << 27 << false << "" << "3AB10";
    QTest::newRow("area 2 column 27 row 9 dash") << 2 << 9 << 27 << false << "-" << "3-AB-10";
    QTest::newRow("cxf3 area 0 column 27 row 4") << 0 << 4 << 27 << false << "-" << "1-AB-5";
    // The long form has a leading 1, then area, row and column as numbers, each raised by one.
    // Area 0, row 2 and column 4 give 1,1,3,5, so here the row comes before the column.
    QTest::newRow("long comma") << 0 << 2 << 4 << true << "," << "1,1,3,5";
    QTest::newRow("long tab") << 1 << 0 << 11 << true << "\t" << "1\t2\t1\t12";
}

void TestFileDataUtility::row()
{
    QFETCH(int, area);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, longLocation);
    QFETCH(QString, separator);
    QFETCH(QString, location);

    TestSheet sheet;
    MeasurementData::MeasureData &patch = sheet.add(17, area, row, column, 1);
    // An entry from earlier use, to show that the list is emptied before it is filled.
    QStringList datas{"left over"};
    FileDataUtility *u = FileDataUtility::instance();
    QCOMPARE(u->CreateMeasurementDatas(datas, TestSetting(), MeasureConditionM0, 0, patch, longLocation,
                                       separator),
             0);
    QCOMPARE(datas, (QStringList{"17", location}));
    QCOMPARE(CalcDouble::get().calls, QStringList());

    // Every group on: the values follow in the fixed order, each from its own calculation.
    for (int i = 0; i < 49; ++i)
        patch.rawData[i] = static_cast<float32_ov>(i);
    // Reuses the filled list, now with all groups on. 4 density values, 3 each for Lab, LCh and
    // XYZ, and 36 for the spectrum make up the 49 raw values set above.
    QCOMPARE(u->CreateMeasurementDatas(datas, TestSetting().density(4).lab().lch().xyz().spectrum(), MeasureConditionM1, 0, patch, longLocation,
                                       separator),
             0);
    QStringList expected{"17", location};
    // The first 13 values, density and colour, have two decimals; the spectrum after them has
    // seven.
    for (int i = 0; i < 13; ++i)
        expected << QString::number(i) + ".00";
    for (int i = 13; i < 49; ++i)
        expected << QString::number(i) + ".0000000";
    QCOMPARE(datas, expected);
    QCOMPARE(CalcDouble::get().calls.filter("calc"),
             (QStringList{"calc 4 4/152", "calc 0 3/152", "calc 1 3/152", "calc 2 3/152", "calc 11 36/152"}));
}

void TestFileDataUtility::numberFormat_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("two");
    QTest::addColumn<QString>("seven");
    QTest::newRow("half") << 0.5f << "0.50" << "0.5000000";
    // 0.125 is exact in binary and so a true tie, which goes to the even digit: 0.12. The next
    // row, 0.375, goes up to 0.38 by the same rule.
    QTest::newRow("tie down to even") << 0.125f << "0.12" << "0.1250000";
    QTest::newRow("tie up to even") << 0.375f << "0.38" << "0.3750000";
    QTest::newRow("negative tie") << -0.125f << "-0.12" << "-0.1250000";
    QTest::newRow("negative") << -12.5f << "-12.50" << "-12.5000000";
    QTest::newRow("zero") << 0.f << "0.00" << "0.0000000";
    QTest::newRow("float widened") << 0.1f << "0.10" << "0.1000000";
    // The float nearest to 2.675 is about 2.67499995, so two decimals give 2.67 and not 2.68.
    // Rounding has to start from the exact binary value.
    QTest::newRow("float just below a tie") << 2.675f << "2.67" << "2.6750000";
    // 0.00390625 is exact and has eight decimals, so the tie falls on the seventh and goes down to
    // the even 2. In the next row 0.01171875 goes up to the even 8.
    QTest::newRow("seven decimal tie down") << 0.00390625f << "0.00" << "0.0039062";
    QTest::newRow("seven decimal tie up") << 0.01171875f << "0.01" << "0.0117188";
    QTest::newRow("small negative keeps its sign") << -0.001f << "-0.00" << "-0.0010000";
    QTest::newRow("large, no grouping") << 123456.5f << "123456.50" << "123456.5000000";
    QTest::newRow("no exponent") << 1e20f << "100000002004087734272.00" << "100000002004087734272.0000000";
    QTest::newRow("negative zero") << -0.0f << "-0.00" << "-0.0000000";
    QTest::newRow("smallest float") << 1e-45f << "0.00" << "0.0000000";
    QTest::newRow("float just below a half") << 0.005f << "0.00" << "0.0050000";
    // The float is about 99.9950027, just above the tie, so the carry runs through all the digits
    // and adds one in front.
    QTest::newRow("rounds up into the next digit") << 99.995f << "100.00" << "99.9950027";
    // This is 2^32 - 256, the last float below 2^32. Together with the next row it catches a whole
    // part that is held in 32 bits.
    QTest::newRow("largest below 2^32") << 4294967040.f << "4294967040.00" << "4294967040.0000000";
    QTest::newRow("2^32") << 4294967296.f << "4294967296.00" << "4294967296.0000000";
    QTest::newRow("largest float") << 3.40282347e38f << "340282346638528859811704183484516925440.00"
                                   << "340282346638528859811704183484516925440.0000000";
}

void TestFileDataUtility::numberFormat()
{
    QFETCH(float, value);
    QFETCH(QString, two);
    QFETCH(QString, seven);

    // The system's number format must not leak into the files.
    const QLocale before;
    // German writes a decimal comma and groups digits with points, so a conversion that follows
    // the default locale would show at once, as in 0,50.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    TestSheet sheet;
    MeasurementData::MeasureData &patch = sheet.add(1, 0, 0, 0, 0);
    patch.rawData[0] = value;   // density red
    patch.rawData[13] = value;  // spectrum 380 nm
    QStringList datas;
    const FuncRetCode result = FileDataUtility::instance()->CreateMeasurementDatas(
        datas, TestSetting().density().spectrum(), MeasureConditionM0, 0, patch, false, QString());
    // Restored before the first check, because a failing QCOMPARE leaves the function and the
    // German format would then stay on for later tests.
    QLocale::setDefault(before);
    QCOMPARE(result, 0);
    QCOMPARE(datas.size(), 2 + 4 + 36);
    // Index 2 is the first density value, right after the identifier and location. The four
    // density values fill 2 to 5, so the spectrum begins at index 6.
    QCOMPARE(datas.at(2), two);
    QCOMPARE(datas.at(6), seven);
}

void TestFileDataUtility::rowStopsAtFailure_data()
{
    QTest::addColumn<int>("failing");
    // The number of texts present when the calculation fails: 2 for identifier and location, then
    // 4 more after density and 3 more after each colour group, giving 2, 6, 9, 12 and 15.
    QTest::addColumn<int>("texts");
    QTest::addColumn<QStringList>("calcs");
    QTest::newRow("density") << 1 << 2 << QStringList{"calc 3 4/152"};
    QTest::newRow("lab after density") << 2 << 6 << QStringList{"calc 3 4/152", "calc 0 3/152"};
    QTest::newRow("lch") << 3 << 9 << QStringList{"calc 3 4/152", "calc 0 3/152", "calc 1 3/152"};
    QTest::newRow("xyz") << 4 << 12 << QStringList{"calc 3 4/152", "calc 0 3/152", "calc 1 3/152", "calc 2 3/152"};
    QTest::newRow("spectrum") << 5 << 15
                              << QStringList{"calc 3 4/152", "calc 0 3/152", "calc 1 3/152", "calc 2 3/152",
                                             "calc 11 36/152"};
}

void TestFileDataUtility::rowStopsAtFailure()
{
    QFETCH(int, failing);
    QFETCH(int, texts);
    QFETCH(QStringList, calcs);
    CalcDouble::get().failingCalculation = failing;
    TestSheet sheet;
    // The location 1C2 follows from area 0, column 2 and row 1. The raw values 1 to 4 are the
    // density values looked for below.
    MeasurementData::MeasureData &patch = sheet.add(3, 0, 1, 2, 2, {}, {1, 2, 3, 4, 5, 6, 7});
    QStringList datas;
    QCOMPARE(FileDataUtility::instance()->CreateMeasurementDatas(datas, TestSetting().density().lab().lch().xyz().spectrum(), MeasureConditionM0, 0,
                                                                 patch, false, QString()),
             -1);
    // The texts made before the failure stay in the list, so a caller has to go by the return code
    // and must not write such a short row.
    QCOMPARE(datas.size(), texts);
    QCOMPARE(datas.mid(0, 2), (QStringList{"3", "1C2"}));
    if (texts >= 6)
        QCOMPARE(datas.mid(2, 4), (QStringList{"1.00", "2.00", "3.00", "4.00"}));
    // The failing calculation is the last one recorded; the groups after it are not tried.
    QCOMPARE(CalcDouble::get().calls.filter("calc"), calcs);
}

QTEST_GUILESS_MAIN(TestFileDataUtility)
#include "tst_filedatautility.moc"

// The instrument library's colour calculations: options, XYZ by ASTM E308 against published factors
// and white points, L*a*b*, L*C*h, densities, spectrum and raw values, bad arguments, cross-checks
// against ArgyllCMS's spec2cie and python-colormath's densities, and the density tables read beside
// the library. The process never connects an instrument.
#include <QtTest>

#include "TQ5SDK.h"
#include "colorimetry.h"

#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <array>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using Spectrum = std::array<float, Colorimetry::BandCount>;
using Raw = std::array<float, TQ5_RAW_VALUE_COUNT>;

// Output buffers are filled with this before a call, so a value that was not written can be told
// from a result. As a small whole number it is held exactly in a float.
constexpr float Sentinel = -12345.f;

// ASTM E308-15, 10 nm weighting factors for CIE illuminant A and the CIE 1964 10-degree observer
// over 360 to 830 nm (the ASTM E2022 construction before the range is shortened), to three
// decimals; as tabulated in the test suite of colour-science
// (colour/colorimetry/tests/test_tristimulus_values.py, TWF_A_CIE_1964_10_10).
const double publishedA10[48][3] = {
    {-0.000, -0.000, -0.000}, {-0.000, -0.000, -0.000}, {-0.000, -0.000, -0.000}, {0.002, 0.000, 0.008},
    {0.025, 0.003, 0.110},    {0.134, 0.014, 0.615},    {0.377, 0.039, 1.792},    {0.686, 0.084, 3.386},
    {0.964, 0.156, 4.944},    {1.080, 0.259, 5.806},    {1.006, 0.424, 5.812},    {0.731, 0.696, 4.919},
    {0.343, 1.082, 3.300},    {0.078, 1.616, 1.973},    {0.022, 2.422, 1.152},    {0.218, 3.529, 0.658},
    {0.750, 4.840, 0.382},    {1.642, 6.100, 0.211},    {2.842, 7.250, 0.102},    {4.336, 8.114, 0.032},
    {6.200, 8.758, 0.001},    {8.262, 8.988, -0.000},   {10.227, 8.760, 0.000},   {11.945, 8.304, 0.000},
    {12.746, 7.468, 0.000},   {12.337, 6.323, 0.000},   {10.817, 5.033, 0.000},   {8.560, 3.744, 0.000},
    {6.014, 2.506, 0.000},    {3.887, 1.560, 0.000},    {2.309, 0.911, 0.000},    {1.276, 0.499, 0.000},
    {0.666, 0.259, 0.000},    {0.336, 0.130, 0.000},    {0.166, 0.065, 0.000},    {0.082, 0.032, 0.000},
    {0.040, 0.016, 0.000},    {0.020, 0.008, 0.000},    {0.010, 0.004, 0.000},    {0.005, 0.002, 0.000},
    {0.003, 0.001, 0.000},    {0.001, 0.001, 0.000},    {0.001, 0.000, 0.000},    {0.000, 0.000, 0.000},
    {0.000, 0.000, 0.000},    {0.000, 0.000, 0.000},    {0.000, 0.000, 0.000},    {0.000, 0.000, 0.000},
};

// The library takes both arguments by address; this wrapper lets tests pass plain numbers and
// returns the status unchanged.
int setOption(uint32_ov option, uint32_ov value)
{
    return TQ5_SetOption(&option, &value);
}

// The marker 0xdeadbeef lies outside the values the options accept. It comes back when the call
// fails, and also when the call reports success without writing, so neither can pass for a real
// setting.
uint32_ov option(uint32_ov option)
{
    uint32_ov value = 0xdeadbeef;
    if (TQ5_GetOption(&option, &value) != TQ5_OK)
        return 0xdeadbeef;
    return value;
}

// The options are state kept inside the library and outlast a test function, so tests set all four
// before they calculate. A failing QCOMPARE leaves this helper alone; the calling test is marked
// as failed but runs on.
void setColor(uint32_ov condition, uint32_ov illuminant, uint32_ov observer, uint32_ov kind)
{
    QCOMPARE(setOption(TQ5_OPTION_MEASURE_CONDITION, condition), 0);
    QCOMPARE(setOption(TQ5_OPTION_ILLUMINANT, illuminant), 0);
    QCOMPARE(setOption(TQ5_OPTION_OBSERVER, observer), 0);
    QCOMPARE(setOption(TQ5_OPTION_DATA_KIND, kind), 0);
}

// The same reflectance in the M0, M1, M2 and M3 blocks, as a patch without fluorescence.
Raw raw(const Spectrum &s)
{
    // The four blocks of 36 bands fill the first 144 values; the eight auxiliary values behind
    // them keep 0.5.
    Raw r;
    r.fill(0.5f);
    for (int block = 0; block < 4; ++block)
        std::copy(s.begin(), s.end(), r.begin() + block * Colorimetry::BandCount);
    return r;
}

Spectrum flat(float v)
{
    Spectrum s;
    s.fill(v);
    return s;
}

// A bell on a base, or a dip when the height is negative: gaussian(0.85, -0.8, 540, 35) falls to
// 0.05 at 540 nm and is back at about 0.56 at 35 nm from there, where the exponential is 1/e.
Spectrum gaussian(double base, double height, double peak, double width)
{
    Spectrum s;
    for (int b = 0; b < Colorimetry::BandCount; ++b) {
        const double d = (Colorimetry::FirstNm + 10 * b - peak) / width;
        s[b] = static_cast<float>(base + height * std::exp(-d * d));
    }
    return s;
}

// A step that is halfway at the edge. With low above high it falls instead: sigmoid(0.85, 0.05,
// 590, 10) reads about 0.64 at 580 nm, 0.45 at 590 nm and approaches 0.05 beyond.
Spectrum sigmoid(double low, double high, double edge, double width)
{
    Spectrum s;
    for (int b = 0; b < Colorimetry::BandCount; ++b)
        s[b] = static_cast<float>(low + (high - low) / (1 + std::exp(-(Colorimetry::FirstNm + 10 * b - edge) / width)));
    return s;
}

// Runs the calculation with the options as they are; the status, and the values in out.
int calculate(const Raw &in, std::vector<float> &out, uint32_ov outCount)
{
    // The buffer is resized and refilled on each call, so what an earlier calculation left in it
    // cannot be mistaken for a new result.
    out.assign(outCount, Sentinel);
    const uint32_ov inCount = TQ5_RAW_VALUE_COUNT;
    return TQ5_CalculateData(out.data(), &outCount, in.data(), &inCount);
}

// A failed calculation yields an empty vector, which is why callers check the size before they
// index the values.
std::vector<float> calculated(const Spectrum &s, uint32_ov outCount)
{
    std::vector<float> out;
    const int status = calculate(raw(s), out, outCount);
    if (status != TQ5_OK)
        out.clear();
    return out;
}

// The CIE 1976 colour difference, the plain distance between two L*a*b* points.
double deltaE(const double a[3], const std::vector<float> &b)
{
    return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
}

// Indexed by the number of the illuminant option, so the order must stay that of the library.
const char *const illuminantNames[15] = {"A",  "C",  "D50", "D65", "ID50", "ID65", "F2",      "F6",
                                         "F7", "F8", "F9",  "F10", "F11",  "F12",  "RESERVED"};

} // namespace

// Needed for Spectrum to serve as a test data column. The macro specialises a Qt template and
// therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Spectrum)

class TestCalculation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of their declaration. This one has to stay first,
    // because a test that calls Colorimetry::weights() earlier would build the tables before the
    // threads can race for them.
    void tablesBuiltOnceFromSeveralThreads();
    void options_data();
    void options();
    void nullPointersLeaveOutputUntouched();
    void counts_data();
    void counts();
    void weightingFactorsAgreeWithAstmE308_data();
    void weightingFactorsAgreeWithAstmE308();
    void shortenedRangeThroughTheLibrary();
    void whitePoints_data();
    void whitePoints();
    void perfectWhiteIsNeutral_data();
    void perfectWhiteIsNeutral();
    void lchAgreesWithLab_data();
    void lchAgreesWithLab();
    void illuminantMapping();
    void densities_data();
    void densities();
    void conditionBlocks_data();
    void conditionBlocks();
    void rawAndNonFiniteInput();
    void agreesWithArgyll_data();
    void agreesWithArgyll();
    void densitiesAgreeWithColormath_data();
    void densitiesAgreeWithColormath();
    void densityTablesBesideTheLibrary_data();
    void densityTablesBesideTheLibrary();
};

void TestCalculation::options_data()
{
    QTest::addColumn<uint>("optionNumber");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("accepted");

    // The rows sit on the edges of the accepted ranges: conditions up to 15, illuminants up to 14,
    // observers 0 and 1. The data kinds have a hole, with 7 and 11 accepted and 8 and 10 refused
    // between them.
    QTest::newRow("condition 0") << 0u << 0u << true;
    QTest::newRow("condition 15 (M2)") << 0u << 15u << true;
    QTest::newRow("condition 16") << 0u << 16u << false;
    QTest::newRow("condition all bits") << 0u << 0xffffffffu << false;
    QTest::newRow("illuminant 14") << 1u << 14u << true;
    QTest::newRow("illuminant 15 (UVCUT is sent as 14)") << 1u << 15u << false;
    QTest::newRow("observer 1") << 2u << 1u << true;
    QTest::newRow("observer 2") << 2u << 2u << false;
    QTest::newRow("kind 7 (DIN)") << 3u << 7u << true;
    QTest::newRow("kind 8") << 3u << 8u << false;
    QTest::newRow("kind 10") << 3u << 10u << false;
    QTest::newRow("kind 11 (spectrum)") << 3u << 11u << true;
    QTest::newRow("kind 12 (raw)") << 3u << 12u << true;
    QTest::newRow("kind 13") << 3u << 13u << false;
    QTest::newRow("option 4") << 4u << 0u << false;
}

void TestCalculation::options()
{
    QFETCH(uint, optionNumber);
    QFETCH(uint, value);
    QFETCH(bool, accepted);

    // A value that each option accepts and that no row sets, so a change shows.
    const uint32_ov before[4] = {3, 2, 0, 1};
    // The options keep what the previous row left, so each row starts from the same known state.
    for (uint32_ov o = 0; o < 4; ++o)
        QCOMPARE(setOption(o, before[o]), 0);

    const int status = setOption(optionNumber, value);
    // Only success or failure is compared; the particular error code is left open.
    QCOMPARE(status == TQ5_OK, accepted);
    for (uint32_ov o = 0; o < 4; ++o) {
        // A refused value must change nothing and an accepted one just its own option. Kind 7
        // leaves 3, 2, 0, 7; condition 16 leaves 3, 2, 0, 1.
        const uint32_ov expected = accepted && o == optionNumber ? value : before[o];
        QCOMPARE(option(o), expected);
    }
    // An unknown option must be refused for reading too, with the caller's variable left at 77.
    if (optionNumber >= 4) {
        uint32_ov out = 77;
        const uint32_ov o = optionNumber;
        QVERIFY(TQ5_GetOption(&o, &out) != TQ5_OK);
        QCOMPARE(out, 77u);
    }
}

void TestCalculation::nullPointersLeaveOutputUntouched()
{
    setColor(0, 0, 0, 0);
    // The value 2 differs from the current kind 0, so a call that took effect in spite of its null
    // pointer would show in the check below.
    const uint32_ov o = TQ5_OPTION_DATA_KIND, v = 2;
    QVERIFY(TQ5_SetOption(nullptr, &v) != TQ5_OK);
    QVERIFY(TQ5_SetOption(&o, nullptr) != TQ5_OK);
    QCOMPARE(option(TQ5_OPTION_DATA_KIND), 0u);
    uint32_ov got = 99;
    QVERIFY(TQ5_GetOption(nullptr, &got) != TQ5_OK);
    QCOMPARE(got, 99u);
    QVERIFY(TQ5_GetOption(&o, nullptr) != TQ5_OK);

    const Raw in = raw(flat(0.5f));
    float out[3] = {Sentinel, Sentinel, Sentinel};
    const uint32_ov outCount = 3, inCount = TQ5_RAW_VALUE_COUNT;
    // One pointer is null per call and the other three are good, so each refusal can be put down
    // to that pointer.
    QVERIFY(TQ5_CalculateData(nullptr, &outCount, in.data(), &inCount) != TQ5_OK);
    QVERIFY(TQ5_CalculateData(out, nullptr, in.data(), &inCount) != TQ5_OK);
    QVERIFY(TQ5_CalculateData(out, &outCount, nullptr, &inCount) != TQ5_OK);
    QVERIFY(TQ5_CalculateData(out, &outCount, in.data(), nullptr) != TQ5_OK);
    for (float f : out)
        QCOMPARE(f, Sentinel);
    // The same arguments without a null pointer succeed, which shows that the refusals above were
    // not caused by something else in the call.
    QCOMPARE(TQ5_CalculateData(out, &outCount, in.data(), &inCount), 0);
    // With Y at 50 the lightness is 116 * 0.5^(1/3) - 16 = 76.07.
    QVERIFY(std::fabs(out[0] - 76.07f) < 0.1f); // L* of a 50 % grey
}

void TestCalculation::counts_data()
{
    QTest::addColumn<uint>("kind");
    QTest::addColumn<uint>("inCount");
    QTest::addColumn<uint>("outCount");
    QTest::addColumn<bool>("accepted");

    // Counts must match exactly: 152 values in, and 3 out for kinds 0 to 2, 4 for densities, 36
    // for a spectrum, 152 for raw values. A larger output buffer is refused just like a smaller
    // one.
    QTest::newRow("Lab 3") << 0u << 152u << 3u << true;
    QTest::newRow("LCh 3") << 1u << 152u << 3u << true;
    QTest::newRow("XYZ 3") << 2u << 152u << 3u << true;
    QTest::newRow("density T 4") << 3u << 152u << 4u << true;
    QTest::newRow("density DIN 4") << 7u << 152u << 4u << true;
    QTest::newRow("spectrum 36") << 11u << 152u << 36u << true;
    QTest::newRow("raw 152") << 12u << 152u << 152u << true;
    QTest::newRow("Lab 4") << 0u << 152u << 4u << false;
    QTest::newRow("XYZ 0") << 2u << 152u << 0u << false;
    QTest::newRow("density 3") << 5u << 152u << 3u << false;
    QTest::newRow("spectrum 35") << 11u << 152u << 35u << false;
    QTest::newRow("spectrum 152") << 11u << 152u << 152u << false;
    QTest::newRow("raw 36") << 12u << 152u << 36u << false;
    QTest::newRow("input 151") << 0u << 151u << 3u << false;
    QTest::newRow("input 153") << 12u << 153u << 152u << false;
    QTest::newRow("input 36") << 11u << 36u << 36u << false;
    QTest::newRow("input 0") << 2u << 0u << 3u << false;
}

void TestCalculation::counts()
{
    QFETCH(uint, kind);
    QFETCH(uint, inCount);
    QFETCH(uint, outCount);
    QFETCH(bool, accepted);

    setColor(0, 3, 0, kind);
    // Both buffers are larger than the largest count of 153, so an access past the stated count
    // stays inside them and a stray write shows up in the check below.
    std::vector<float> in(200, 0.5f);
    std::vector<float> out(200, Sentinel);
    const uint32_ov oc = outCount, ic = inCount;
    const int status = TQ5_CalculateData(out.data(), &oc, in.data(), &ic);
    QCOMPARE(status == TQ5_OK, accepted);
    for (size_t i = 0; i < out.size(); ++i) {
        // Exactly the first outCount values must have changed on success, and none on failure.
        // With Lab 4 that means all 200 still hold the sentinel.
        const bool written = accepted && i < outCount;
        QVERIFY2((out[i] != Sentinel) == written, qPrintable(QString("value %1").arg(i)));
    }
}

void TestCalculation::weightingFactorsAgreeWithAstmE308_data()
{
    QTest::addColumn<int>("band");
    // One row per band of the long table, 360 to 830 nm in steps of 10, so a failure names its
    // wavelength.
    for (int b = 0; b < Colorimetry::TableBandCount; ++b)
        QTest::newRow(qPrintable(QString("%1 nm").arg(Colorimetry::TableFirstNm + 10 * b))) << b;
}

void TestCalculation::weightingFactorsAgreeWithAstmE308()
{
    QFETCH(int, band);
    // Illuminant A and the 10-degree observer, the combination of the published table. The factors
    // are taken from Colorimetry directly and not through the library's exported functions.
    const Colorimetry::Weights *w = Colorimetry::weights(0, 1);
    QVERIFY(w);
    for (int c = 0; c < 3; ++c) {
        // The full table is the one before the outer bands are added to the end bands, so it lines
        // up with the published one band by band. Printing to three decimals accounts for up to
        // 0.0005 of the allowed difference.
        const double diff = std::fabs(w->full[band][c] - publishedA10[band][c]);
        QVERIFY2(diff <= 0.001, qPrintable(QString("%1: own %2, published %3")
                                               .arg("XYZ"[c]).arg(w->full[band][c], 0, 'f', 5)
                                               .arg(publishedA10[band][c], 0, 'f', 3)));
    }
}

// A reflectance of 1 in one band and 0 elsewhere gives that band's factors: the published ones,
// with those of 360 and 370 nm added to 380 nm and those of 740 to 830 nm to 730 nm.
void TestCalculation::shortenedRangeThroughTheLibrary()
{
    // Condition M0, illuminant A, 10-degree observer, XYZ: the combination that publishedA10 was
    // tabulated for.
    setColor(0, 0, 1, 2);
    double total[3] = {0, 0, 0};
    for (int b = 0; b < Colorimetry::BandCount; ++b) {
        Spectrum s = flat(0);
        s[b] = 1;
        const std::vector<float> xyz = calculated(s, 3);
        QCOMPARE(xyz.size(), size_t(3));
        // Band b of the library is entry b + 2 of the table, which starts 20 nm lower. Band 0 sums
        // entries 0 to 2 (360 to 380 nm), band 1 takes entry 3 alone, and band 35 sums entries 37
        // to 47 (730 to 830 nm). The tolerance grows with the number of terms, from 0.001 for one
        // to 0.006 for the eleven of the last band.
        const int from = b == 0 ? 0 : b + 2;
        const int to = b == Colorimetry::BandCount - 1 ? Colorimetry::TableBandCount - 1 : b + 2;
        for (int c = 0; c < 3; ++c) {
            double published = 0;
            for (int i = from; i <= to; ++i)
                published += publishedA10[i][c];
            // Each published term is rounded to 0.0005.
            const double tolerance = 0.001 + 0.0005 * (to - from);
            QVERIFY2(std::fabs(xyz[c] - published) <= tolerance,
                     qPrintable(QString("%1 nm %2: %3 against %4").arg(380 + 10 * b).arg("XYZ"[c])
                                    .arg(xyz[c]).arg(published)));
            total[c] += xyz[c];
        }
    }
    // XYZ is linear in the reflectance, so the 36 single bands add up to the white point. These
    // are the values of the row "A 10" in whitePoints_data().
    QVERIFY(std::fabs(total[0] - 111.144) < 0.001);
    QVERIFY(std::fabs(total[1] - 100.000) < 0.0005);
    QVERIFY(std::fabs(total[2] - 35.200) < 0.001);
}

void TestCalculation::whitePoints_data()
{
    QTest::addColumn<uint>("illuminant");
    QTest::addColumn<uint>("observer");
    // Y has no column because it is scaled to 100 for every illuminant.
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("Z");
    QTest::addColumn<double>("tolerance");

    // ASTM E308, Table 5 white points (sums of the 10 nm weighting factors, Y = 100), as commonly
    // republished (e.g. HunterLab application notes, Lindbloom's reference white table).
    // Tolerances: 0.002 where colord-data holds the CIE spectrum as CIE publishes it; 0.025 for D65,
    // which ASTM takes from CIE's 1 nm table (linearly interpolated) where this library applies
    // Sprague to the 5 nm values; 0.02 for D50, which colord-data holds to three significant
    // digits; 0.025 for F11, a line spectrum interpolated from 5 nm.
    QTest::newRow("A 2") << 0u << 0u << 109.850 << 35.585 << 0.002;
    QTest::newRow("A 10") << 0u << 1u << 111.144 << 35.200 << 0.002;
    QTest::newRow("C 2") << 1u << 0u << 98.074 << 118.232 << 0.005;
    QTest::newRow("C 10") << 1u << 1u << 97.285 << 116.145 << 0.002;
    QTest::newRow("D50 2") << 2u << 0u << 96.422 << 82.521 << 0.02;
    QTest::newRow("D50 10") << 2u << 1u << 96.720 << 81.427 << 0.02;
    QTest::newRow("D65 2") << 3u << 0u << 95.047 << 108.883 << 0.025;
    QTest::newRow("D65 10") << 3u << 1u << 94.811 << 107.304 << 0.025;
    // These two rows expect the white points of D50 and D65, since illuminants 4 and 5 are
    // calculated with the tables of 2 and 3.
    QTest::newRow("ID50 2 (D50)") << 4u << 0u << 96.422 << 82.521 << 0.02;
    QTest::newRow("ID65 10 (D65)") << 5u << 1u << 94.811 << 107.304 << 0.025;
    QTest::newRow("F2 2") << 6u << 0u << 99.187 << 67.395 << 0.007;
    QTest::newRow("F2 10") << 6u << 1u << 103.280 << 69.026 << 0.002;
    QTest::newRow("F7 2") << 8u << 0u << 95.044 << 108.755 << 0.007;
    QTest::newRow("F7 10") << 8u << 1u << 95.792 << 107.687 << 0.002;
    QTest::newRow("F11 2") << 12u << 0u << 100.966 << 64.370 << 0.025;
    QTest::newRow("F11 10") << 12u << 1u << 103.866 << 65.627 << 0.025;
}

void TestCalculation::whitePoints()
{
    QFETCH(uint, illuminant);
    QFETCH(uint, observer);
    QFETCH(double, X);
    QFETCH(double, Z);
    QFETCH(double, tolerance);

    setColor(0, illuminant, observer, 2);
    // A reflectance of 1 in every band makes XYZ the plain sums of the weighting factors, which is
    // how the published white points are defined.
    const std::vector<float> xyz = calculated(flat(1), 3);
    QCOMPARE(xyz.size(), size_t(3));
    qInfo("white %s/%u: %.4f %.4f %.4f (published %.3f 100 %.3f)", illuminantNames[illuminant],
          observer ? 10 : 2, xyz[0], xyz[1], xyz[2], X, Z);
    QVERIFY(std::fabs(xyz[0] - X) <= tolerance);
    // Y is held far more tightly than X and Z, as it follows from the scaling and not from the
    // spectrum of the illuminant.
    QVERIFY(std::fabs(xyz[1] - 100) <= 0.0005);
    QVERIFY(std::fabs(xyz[2] - Z) <= tolerance);
}

void TestCalculation::perfectWhiteIsNeutral_data()
{
    QTest::addColumn<uint>("illuminant");
    QTest::addColumn<uint>("observer");
    // Fifteen illuminants with two observers give 30 rows, the reserved index 14 among them.
    for (uint i = 0; i < Colorimetry::IlluminantCount; ++i) {
        for (uint o = 0; o < 2; ++o)
            QTest::newRow(qPrintable(QString("%1 %2").arg(illuminantNames[i]).arg(o ? 10 : 2))) << i << o;
    }
}

void TestCalculation::perfectWhiteIsNeutral()
{
    QFETCH(uint, illuminant);
    QFETCH(uint, observer);

    setColor(0, illuminant, observer, 0);
    // A perfect white has the ratio 1 to the white point in X, Y and Z, so L* is 100 and a* and b*
    // vanish. This fails if the white point comes from another table than the one used for the
    // sample.
    const std::vector<float> lab = calculated(flat(1), 3);
    QCOMPARE(lab.size(), size_t(3));
    QVERIFY(std::fabs(lab[0] - 100) < 1e-3);
    QVERIFY(std::fabs(lab[1]) < 1e-3);
    QVERIFY(std::fabs(lab[2]) < 1e-3);

    // A grey is neutral too, and darker.
    const std::vector<float> grey = calculated(flat(0.2f), 3);
    QCOMPARE(grey.size(), size_t(3));
    QVERIFY(std::fabs(grey[0] - 51.837) < 0.01); // 116 * 0.2^(1/3) - 16
    QVERIFY(std::fabs(grey[1]) < 1e-3 && std::fabs(grey[2]) < 1e-3);

    // Switches to XYZ under the same light to check the scaling of Y itself.
    setColor(0, illuminant, observer, 2);
    const std::vector<float> xyz = calculated(flat(1), 3);
    QCOMPARE(xyz.size(), size_t(3));
    QVERIFY(std::fabs(xyz[1] - 100) < 1e-3);
}

void TestCalculation::lchAgreesWithLab_data()
{
    QTest::addColumn<Spectrum>("spectrum");
    QTest::addColumn<uint>("illuminant");

    // The colours are spread around the hue circle, so that an error in one quadrant of the angle
    // cannot hide.
    QTest::newRow("red, D50") << sigmoid(0.05, 0.9, 590, 12) << 2u;
    QTest::newRow("blue, D65 (hue above 180)") << gaussian(0.05, 0.7, 450, 40) << 3u;
    QTest::newRow("green, A") << gaussian(0.04, 0.5, 530, 35) << 0u;
    QTest::newRow("magenta, F11 (hue near 360)") << gaussian(0.85, -0.8, 540, 35) << 12u;
    QTest::newRow("grey, C") << flat(0.3f) << 1u;
}

void TestCalculation::lchAgreesWithLab()
{
    QFETCH(Spectrum, spectrum);
    QFETCH(uint, illuminant);

    const Spectrum &s = spectrum;
    setColor(0, illuminant, 1, 0);
    const std::vector<float> lab = calculated(s, 3);
    // The calculation must leave the selected kind as it was.
    QCOMPARE(option(TQ5_OPTION_DATA_KIND), 0u);
    // Nothing but the kind changes, so both results describe the same spectrum under the same
    // light and observer.
    QCOMPARE(setOption(TQ5_OPTION_DATA_KIND, 1), 0);
    const std::vector<float> lch = calculated(s, 3);
    QCOMPARE(lab.size(), size_t(3));
    QCOMPARE(lch.size(), size_t(3));
    QCOMPARE(lch[0], lab[0]);
    QVERIFY(std::fabs(lch[1] - std::hypot(lab[1], lab[2])) < 1e-4);
    // The hue must be given as 0 up to but not including 360, not as the -180 to 180 of an arc
    // tangent.
    QVERIFY(lch[2] >= 0 && lch[2] < 360);
    // Turning chroma and hue back into a* and b* checks the quadrant as well. A hue that is off by
    // 180 degrees would flip both signs although the chroma is right.
    const double h = lch[2] * M_PI / 180;
    QVERIFY(std::fabs(lch[1] * std::cos(h) - lab[1]) < 1e-3);
    QVERIFY(std::fabs(lch[1] * std::sin(h) - lab[2]) < 1e-3);
    const QByteArray tag = QTest::currentDataTag();
    // These two checks make sure that the blue and magenta spectra really reach the upper half of
    // the circle, where a negative angle has to be wrapped.
    if (tag.startsWith("blue"))
        QVERIFY(lch[2] > 180);
    if (tag.startsWith("magenta"))
        QVERIFY(lch[2] > 270);
}

// ID50 and ID65 compute as D50 and D65; the reserved index is D50 without its UV.
void TestCalculation::illuminantMapping()
{
    // A coloured spectrum is needed because L*a*b* greys look alike under any light, and a slope
    // makes different illuminants show in XYZ too.
    const Spectrum chromatic = gaussian(0.1, 0.6, 480, 50);
    Spectrum uvOnly = flat(0);
    // The first band also carries the weights of 360 and 370 nm, so this spectrum picks up the UV
    // end of the illuminant and little else.
    uvOnly[0] = uvOnly[1] = 1; // 380 and 390 nm

    // Changes the illuminant alone and relies on setColor() having chosen XYZ and the 2-degree
    // observer before.
    auto xyzUnder = [](uint32_ov illuminant, const Spectrum &s) {
        setOption(TQ5_OPTION_ILLUMINANT, illuminant);
        return calculated(s, 3);
    };
    setColor(0, 0, 0, 2);
    // The vectors are compared exactly: the paired illuminants must use identical factors, not
    // merely similar ones.
    QCOMPARE(xyzUnder(4, chromatic), xyzUnder(2, chromatic));
    QCOMPARE(xyzUnder(5, chromatic), xyzUnder(3, chromatic));
    // D50 and D65 must differ for this spectrum; otherwise the two comparisons above would prove
    // nothing.
    QVERIFY(xyzUnder(2, chromatic) != xyzUnder(3, chromatic));

    const std::vector<float> d50 = xyzUnder(2, uvOnly);
    const std::vector<float> cut = xyzUnder(14, uvOnly);
    QCOMPARE(d50.size(), size_t(3));
    QCOMPARE(cut.size(), size_t(3));
    // Makes sure that D50 gives a noticeable Z here, so that the halving checked next is more than
    // rounding noise.
    QVERIFY(d50[2] > 0.05f);
    QVERIFY(cut[2] < 0.5f * d50[2]);
    // In the visible the two agree closely.
    const std::vector<float> a = xyzUnder(2, gaussian(0.05, 0.8, 560, 40));
    const std::vector<float> b = xyzUnder(14, gaussian(0.05, 0.8, 560, 40));
    QVERIFY(std::fabs(a[1] - b[1]) < 0.2f);
}

void TestCalculation::densities_data()
{
    QTest::addColumn<uint>("status");
    // The numbers are those of the data kind option, 3 to 7.
    QTest::newRow("T") << 3u;
    QTest::newRow("E") << 4u;
    QTest::newRow("A") << 5u;
    QTest::newRow("I") << 6u;
    QTest::newRow("DIN") << 7u;
}

void TestCalculation::densities()
{
    QFETCH(uint, status);
    // The illuminant and observer do not enter a density.
    setColor(0, 9, 1, status);

    // Holds the densities of the step before. The reflectances rise, so each channel has to fall
    // strictly from one step to the next.
    std::vector<float> previous;
    for (float r : {0.0f, 0.001f, 0.01f, 0.05f, 0.1f, 0.3f, 0.5f, 0.8f, 1.0f}) {
        // A reflectance of 0.01 reads 2, 0.5 reads 0.301 and 1 reads 0. Zero has no logarithm and
        // reads as the fixed value 6 instead.
        const std::vector<float> d = calculated(flat(r), 4);
        QCOMPARE(d.size(), size_t(4));
        for (int c = 0; c < 4; ++c) {
            QVERIFY(std::isfinite(d[c]));
            if (!previous.empty())
                QVERIFY2(d[c] < previous[c], qPrintable(QString("channel %1 at %2").arg(c).arg(r)));
            if (r > 0) // normalised responses: a flat reflectance r reads -log10 r in every channel
                QVERIFY(std::fabs(d[c] + std::log10(r)) < 1e-4);
            else
                QCOMPARE(d[c], 6.f);
        }
        previous = d;
    }
    // Negative readings (noise at black) read as the floor as well.
    const std::vector<float> noise = calculated(flat(-0.01f), 4);
    // A negative mean has no logarithm either, so it must give 6 and not a NaN.
    QCOMPARE(noise, std::vector<float>(4, 6.f));

    // Cyan, magenta and yellow inks: the complementary channel reads highest.
    const Spectrum cyan = sigmoid(0.85, 0.05, 590, 10);
    const Spectrum yellow = sigmoid(0.05, 0.85, 500, 10);
    Spectrum magenta = gaussian(0.85, -0.8, 540, 35);
    const std::vector<float> dc = calculated(cyan, 4), dm = calculated(magenta, 4), dy = calculated(yellow, 4);
    // The channels come as red, green, blue, visual. Cyan absorbs the long wavelengths, so index 0
    // is highest for it, as index 1 is for magenta and index 2 for yellow.
    QVERIFY(dc[0] > dc[1] && dc[0] > dc[2]);
    QVERIFY(dm[1] > dm[0] && dm[1] > dm[2]);
    QVERIFY(dy[2] > dy[0] && dy[2] > dy[1]);
    // Visual follows lightness: the yellow, lightest to the eye, reads lowest.
    QVERIFY(dy[3] < dc[3] && dy[3] < dm[3]);

    // The option's illuminant and observer change nothing.
    setColor(0, 0, 0, status);
    // The spectrum was measured above with illuminant 9 and observer 1; the result must be
    // identical with 0 and 0.
    QCOMPARE(calculated(cyan, 4), dc);
}

void TestCalculation::conditionBlocks_data()
{
    QTest::addColumn<uint>("condition");
    QTest::addColumn<int>("block");
    // Which block a condition reads: conditions 2 to 5 take the M1 block, 15 takes M2 and the
    // others M0. The fourth block is not reached by a condition.
    const int blocks[16] = {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const char *const names[16] = {"M0", "C", "M1", "D65", "ID50", "ID65", "F2", "F6",
                                   "F7", "F8", "F9", "F10", "F11", "F12", "RESERVED", "M2"};
    for (uint c = 0; c < 16; ++c)
        QTest::newRow(names[c]) << c << blocks[c];
}

void TestCalculation::conditionBlocks()
{
    QFETCH(uint, condition);
    QFETCH(int, block);

    // Each block its own grey, the auxiliaries apart from all of them.
    Raw in;
    // Block k starts at 0.1 * (k + 1) and rises by 0.001 per band, so value 41 (block 1, band 5)
    // is 0.205. A block climbs by 0.035 at most and cannot reach the next one.
    for (int i = 0; i < TQ5_RAW_VALUE_COUNT; ++i)
        in[i] = i < 144 ? 0.1f * (i / 36 + 1) + 0.001f * (i % 36) : 7.f;
    setColor(condition, 2, 0, 11);
    std::vector<float> out;
    QCOMPARE(calculate(in, out, 36), 0);
    // The spectrum is the chosen block passed through, so any offset or mixture of blocks shows at
    // once.
    for (int b = 0; b < 36; ++b)
        QCOMPARE(out[b], in[block * 36 + b]);

    setOption(TQ5_OPTION_DATA_KIND, 3);
    QCOMPARE(calculate(in, out, 4), 0);
    // The block's mean is its start plus half its rise: block 1 gives 0.2175, a density of about
    // 0.66. Block 0 would read about 0.93, so a tolerance of 0.01 still tells the blocks apart
    // while allowing for the uneven visual weights.
    QVERIFY(std::fabs(out[3] + std::log10(0.1 * (block + 1) + 0.0175)) < 0.01);

    setOption(TQ5_OPTION_DATA_KIND, 2);
    QCOMPARE(calculate(in, out, 3), 0);
    // Kept as a copy because calculate() reuses out for the next run.
    const std::vector<float> y = out;
    // A second input in which the other blocks are zero. The block under test is put where
    // condition 0 reads it, and identical XYZ then prove that no other block and no auxiliary
    // value took part.
    Raw same = raw(Spectrum());
    std::copy(in.begin() + block * 36, in.begin() + block * 36 + 36, same.begin());
    setOption(TQ5_OPTION_MEASURE_CONDITION, 0);
    QCOMPARE(calculate(same, out, 3), 0);
    QCOMPARE(out, y);
}

void TestCalculation::rawAndNonFiniteInput()
{
    Raw in;
    for (int i = 0; i < TQ5_RAW_VALUE_COUNT; ++i)
        in[i] = 0.25f + i;
    // Index 150 lies among the auxiliary values behind the four blocks.
    in[150] = std::nanf("");
    setColor(0, 0, 0, 12);
    std::vector<float> out;
    // Raw output hands the input through, so a NaN in it is no reason to fail.
    QCOMPARE(calculate(in, out, 152), 0);
    for (int i = 0; i < TQ5_RAW_VALUE_COUNT; ++i) {
        // NaN is unequal even to itself, so this one value is checked with isnan below.
        if (i != 150)
            QCOMPARE(out[i], in[i]);
    }
    QVERIFY(std::isnan(out[150]));

    // A non-finite reflectance in the block used makes every calculation fail untouched; one in
    // another block does not matter.
    Raw bad = raw(flat(0.4f));
    // Band 5 of the second block, the M1 reflectance at 430 nm.
    bad[36 + 5] = std::numeric_limits<float>::infinity();
    for (uint32_ov kind : {0u, 1u, 2u, 3u, 7u}) {
        const uint32_ov count = kind >= 3 ? 4 : 3;
        // Condition 2 reads the M1 block and so meets the infinity. The switch to condition 0
        // below reads M0, and the same input then succeeds.
        setColor(2, 3, 1, kind);
        QVERIFY(calculate(bad, out, count) != TQ5_OK);
        QCOMPARE(out, std::vector<float>(count, Sentinel));
        setOption(TQ5_OPTION_MEASURE_CONDITION, 0);
        QCOMPARE(calculate(bad, out, count), 0);
    }
    // So does one that would overflow the output.
    setColor(0, 0, 0, 2);
    // Every input is finite, but Y would be 100 * 3e37 = 3e39, beyond the largest float of about
    // 3.4e38.
    QVERIFY(calculate(raw(flat(3e37f)), out, 3) != TQ5_OK);
    QCOMPARE(out, std::vector<float>(3, Sentinel));
}

void TestCalculation::tablesBuiltOnceFromSeveralThreads()
{
    // This executable's own copy of the tables is still unbuilt (this test runs first): the threads
    // race for the first build, and every one gets the same table.
    std::vector<const Colorimetry::Weights *> seen(8 * Colorimetry::IlluminantCount * 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, since the loop goes on changing t. The vector is
        // shared without a lock because each thread writes its own 30 elements and the size is
        // fixed beforehand. Starting at illuminant t makes the threads meet on different tables at
        // different times.
        threads.emplace_back([t, &seen] {
            for (unsigned i = 0; i < Colorimetry::IlluminantCount; ++i) {
                for (unsigned o = 0; o < 2; ++o)
                    seen[(t * Colorimetry::IlluminantCount + i) * 2 + o] = Colorimetry::weights((i + t) % 15, o);
            }
        });
    }
    // All threads have to be finished before their results are read.
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < 8; ++t) {
        for (unsigned i = 0; i < Colorimetry::IlluminantCount; ++i) {
            for (unsigned o = 0; o < 2; ++o) {
                const Colorimetry::Weights *w = seen[(t * Colorimetry::IlluminantCount + i) * 2 + o];
                QVERIFY(w);
                // Addresses are compared, not contents: a table built twice would have equal
                // numbers at another address.
                QCOMPARE(w, Colorimetry::weights((i + t) % 15, o));
            }
        }
    }
    // The first number past each range gives a null pointer: 15 for the illuminant, 2 for the
    // observer.
    QVERIFY(Colorimetry::weights(15, 0) == nullptr);
    QVERIFY(Colorimetry::weights(0, 2) == nullptr);
}

void TestCalculation::agreesWithArgyll_data()
{
    QTest::addColumn<uint>("illuminant");
    QTest::addColumn<uint>("observer");
    QTest::addColumn<QString>("file");
    // The largest colour difference allowed for a row, in units of delta E*ab.
    QTest::addColumn<double>("bound");

    // colord-data's spectra are handed to spec2cie as .sp files; its A file holds two data blocks,
    // which spec2cie refuses, so A is spec2cie's own (the same Planckian formula).
    // The two methods differ (ArgyllCMS integrates an interpolated spectrum at fine steps where
    // ASTM E308 weights the 10 nm values), so the bound is loose.
    const struct { uint index; const char *file; } lights[] = {
        {0, "A"},   {1, "CIE-C.sp"},  {2, "CIE-D50.sp"},  {3, "CIE-D65.sp"},
        {6, "CIE-F2.sp"},  {8, "CIE-F7.sp"}, {12, "CIE-F11.sp"},
    };
    // The index is the library's illuminant number and the file is what spec2cie is given for the
    // same light.
    for (const auto &l : lights) {
        for (uint o = 0; o < 2; ++o)
            QTest::newRow(qPrintable(QString("%1 %2").arg(illuminantNames[l.index]).arg(o ? 10 : 2)))
                << l.index << o << QString(l.file) << 1.0;
    }
}

void TestCalculation::agreesWithArgyll()
{
    QFETCH(uint, illuminant);
    QFETCH(uint, observer);
    QFETCH(QString, file);
    QFETCH(double, bound);

    const QString spec2cie = QStandardPaths::findExecutable("spec2cie");
    // A missing tool fails the test instead of skipping it, so the comparison cannot drop out
    // unnoticed.
    QVERIFY2(!spec2cie.isEmpty(), "ArgyllCMS spec2cie is not installed (scripts/setup installs argyll)");

    // The order matters: row i of the tool's output is later compared with spectrum i of this
    // list.
    const std::vector<Spectrum> spectra = {
        flat(0.18f),
        flat(0.9f),
        gaussian(0.05, 0.8, 450, 40),  // blue
        gaussian(0.04, 0.5, 530, 35),  // green
        sigmoid(0.05, 0.9, 590, 12),   // red
        sigmoid(0.85, 0.05, 590, 10),  // cyan
        sigmoid(0.05, 0.85, 500, 10),  // yellow
        gaussian(0.85, -0.8, 540, 35), // magenta
        sigmoid(0.2, 0.6, 550, 80),    // warm beige
        gaussian(0.3, 0.3, 620, 120),  // broad pink
    };

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile in(dir.filePath("in.ti3"));
    QVERIFY(in.open(QIODevice::WriteOnly));
    QTextStream ts(&in);
    // The 40 fields announced here are the sample number, three device values and 36 bands. A
    // change in the bands has to be carried into the field count and the spectral range as well.
    ts << "CTI3\n\nDESCRIPTOR \"calculation cross-check\"\nORIGINATOR \"tst_calculation\"\n"
          "DEVICE_CLASS \"OUTPUT\"\nCOLOR_REP \"RGB_XYZ\"\nSPECTRAL_BANDS \"36\"\n"
          "SPECTRAL_START_NM \"380.000000\"\nSPECTRAL_END_NM \"730.000000\"\n\n"
          "NUMBER_OF_FIELDS 40\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B";
    for (int b = 0; b < 36; ++b)
        ts << " SPEC_" << 380 + 10 * b;
    ts << "\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS " << spectra.size() << "\nBEGIN_DATA\n";
    for (size_t i = 0; i < spectra.size(); ++i) {
        ts << i + 1 << " 0 0 0";
        // The file holds reflectances in percent, while the library takes them as 0 to 1.
        // QString::number() writes a decimal point whatever the locale.
        for (float v : spectra[i])
            ts << ' ' << QString::number(100.0 * v, 'f', 6);
        ts << '\n';
    }
    ts << "END_DATA\n";
    // The stream has a buffer of its own, which must reach the file before the file is closed
    // under it.
    ts.flush();
    in.close();

    QProcess p;
    // A name ending in .sp is a spectrum file of colord-data and needs its folder; a plain "A" is
    // passed on as the name of a built-in illuminant.
    const QString light = file.endsWith(".sp") ? "/usr/share/colord/illuminant/" + file : file;
    p.start(spec2cie, {"-i", light, "-o", observer ? "1964_10" : "1931_2",
                       dir.filePath("in.ti3"), dir.filePath("out.ti3")});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());

    QFile out(dir.filePath("out.ti3"));
    QVERIFY(out.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(out.readAll()).split('\n');
    QStringList fields;
    std::vector<QStringList> rows;
    for (int i = 0; i < lines.size(); ++i) {
        // The field names stand on the line after the marker. Comparing whole lines keeps
        // BEGIN_DATA_FORMAT from being taken for BEGIN_DATA.
        if (lines[i].trimmed() == "BEGIN_DATA_FORMAT" && i + 1 < lines.size())
            fields = lines[i + 1].split(' ', Qt::SkipEmptyParts);
        if (lines[i].trimmed() == "BEGIN_DATA") {
            for (int j = i + 1; j < lines.size() && lines[j].trimmed() != "END_DATA"; ++j)
                rows.push_back(lines[j].split(' ', Qt::SkipEmptyParts));
        }
    }
    // The L*a*b* relative to the illuminant's own white carry the illuminant in their names.
    int l = -1;
    // A column named just LAB_L is passed over; the one wanted has a prefix before it.
    for (int f = 0; f < fields.size(); ++f) {
        if (fields[f].endsWith("LAB_L") && fields[f] != "LAB_L")
            l = f;
    }
    QVERIFY2(l >= 0, qPrintable(fields.join(' ')));
    QCOMPARE(rows.size(), spectra.size());

    setColor(0, illuminant, observer, 0);
    double worst = 0, sum = 0;
    for (size_t i = 0; i < spectra.size(); ++i) {
        // A row as long as the list of fields makes the column numbers found there valid for the
        // row too.
        QVERIFY(rows[i].size() == fields.size());
        // a* and b* are read from the two columns after L*.
        const double argyll[3] = {rows[i][l].toDouble(), rows[i][l + 1].toDouble(), rows[i][l + 2].toDouble()};
        const std::vector<float> lab = calculated(spectra[i], 3);
        QCOMPARE(lab.size(), size_t(3));
        const double e = deltaE(argyll, lab);
        worst = std::max(worst, e);
        sum += e;
    }
    // Logged before the check, so the mean and the largest difference are visible for a failing
    // row as well.
    qInfo("ArgyllCMS %s/%u: mean dE*ab %.4f, largest %.4f over %zu spectra", illuminantNames[illuminant],
          observer ? 10 : 2, sum / spectra.size(), worst, spectra.size());
    QVERIFY2(worst < bound, qPrintable(QString("largest dE*ab %1").arg(worst)));
}

namespace {

// Flat greys, ink-like spectra and the CIE test colour samples of colord-data (5 nm, 360 to 830 nm;
// their 10 nm values 380 to 730 nm).
std::vector<std::pair<QString, Spectrum>> densitySpectra()
{
    std::vector<std::pair<QString, Spectrum>> spectra = {
        {"grey 3 %", flat(0.03f)},
        {"grey 18 %", flat(0.18f)},
        {"grey 50 %", flat(0.5f)},
        {"grey 90 %", flat(0.9f)},
        {"cyan ink", sigmoid(0.80, 0.04, 585, 15)},
        {"magenta ink", gaussian(0.85, -0.8, 540, 40)},
        {"yellow ink", sigmoid(0.04, 0.88, 495, 10)},
        {"black ink", sigmoid(0.012, 0.02, 600, 80)},
    };
    QFile file("/usr/share/colord/ref/CIE-TCS.sp");
    // Without the colour samples just the eight spectra above are returned;
    // densitiesAgreeWithColormath() notices that by the count.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return spectra;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
        // A sample line has a name and 95 values, 360 to 830 nm in steps of 5, which makes 96
        // fields. Anything else is passed over.
        const QStringList fields = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (fields.size() != 96 || !fields[0].startsWith("TCS"))
            continue;
        Spectrum s;
        for (int b = 0; b < Colorimetry::BandCount; ++b)
            s[b] = fields[1 + 4 + 2 * b].toFloat(); // 360, 365, 370, 375, then 380 nm
        spectra.emplace_back(fields[0], s);
    }
    return spectra;
}

// colormath's density of every spectrum by the named tables of colormath.density_standards, one line
// of densities per spectrum. The reflectances outside 380 to 730 nm that colormath's 340 to 830 nm
// tables also weigh are the end values held, as the instrument counts those weights.
const char *const colormathScript = R"(
import sys
from colormath.color_objects import SpectralColor
from colormath.density import ansi_density
import colormath.density_standards as standards
tables = [getattr(standards, name) for name in sys.argv[1:]]
for line in sys.stdin:
    r = [float(v) for v in line.split()]
    full = [r[0]] * 4 + r + [r[-1]] * 10
    color = SpectralColor(**{'spec_%dnm' % (340 + 10 * i): v for i, v in enumerate(full)})
    print(' '.join('%.9f' % ansi_density(color, t) for t in tables))
)";

// Each table named becomes an argument of the script and one column of the result, each spectrum
// one row. Any failure gives an empty result, which the caller sees by the number of rows.
std::vector<std::vector<double>> colormathDensities(const QStringList &tables, const std::vector<Spectrum> &spectra)
{
    QProcess p;
    p.start("/usr/bin/python3", QStringList({"-c", colormathScript}) + tables);
    if (!p.waitForStarted(60000))
        return {};
    for (const Spectrum &s : spectra) {
        QByteArray line;
        // Nine significant digits are enough to carry a float through text without loss, so both
        // sides calculate from the same numbers.
        for (float v : s)
            line += QByteArray::number(static_cast<double>(v), 'g', 9) + ' ';
        p.write(line + '\n');
    }
    // The script reads until its input ends. Without closing the channel it would keep waiting and
    // the call below would run into its timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("colormath: %s", p.readAllStandardError().constData());
        return {};
    }
    std::vector<std::vector<double>> out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        // The output ends with a line break, so the split leaves an empty last piece.
        if (line.trimmed().isEmpty())
            continue;
        std::vector<double> row;
        for (const QByteArray &v : line.trimmed().split(' '))
            row.push_back(v.toDouble());
        out.push_back(row);
    }
    return out;
}

} // namespace

void TestCalculation::densitiesAgreeWithColormath_data()
{
    QTest::addColumn<uint>("status");
    QTest::newRow("T") << 3u;
    QTest::newRow("E") << 4u;
    QTest::newRow("A") << 5u;
}

void TestCalculation::densitiesAgreeWithColormath()
{
    QFETCH(uint, status);
    QVERIFY2(QFileInfo::exists("/usr/lib/python3/dist-packages/colormath/density.py"),
             "python3-colormath is not installed (scripts/setup installs it)");
    const std::vector<std::pair<QString, Spectrum>> named = densitySpectra();
    // Eight spectra made here and fifteen samples from the file; a shorter list means that the
    // file was not found or not understood.
    QVERIFY2(named.size() == 8 + 15, "colord-data's CIE test colour samples are missing");
    std::vector<Spectrum> spectra;
    for (const auto &n : named)
        spectra.push_back(n.second);

    // The row's name is part of the table names: T becomes ANSI_STATUS_T_RED and so on.
    const QString letter = QTest::currentDataTag();
    QStringList tables;
    for (const char *channel : {"RED", "GREEN", "BLUE"})
        tables << QString("ANSI_STATUS_%1_%2").arg(letter, channel);
    // The visual table goes last to match the library's order of red, green, blue, visual, since
    // the columns are compared by index.
    tables << "ISO_VISUAL";
    const std::vector<std::vector<double>> reference = colormathDensities(tables, spectra);
    QCOMPARE(reference.size(), spectra.size());

    setColor(0, 0, 0, status);
    const char *const channels[4] = {"red", "green", "blue", "visual"};
    double worst[4] = {0, 0, 0, 0};
    QString worstOf[4];
    for (size_t i = 0; i < spectra.size(); ++i) {
        const std::vector<float> d = calculated(spectra[i], 4);
        QCOMPARE(d.size(), size_t(4));
        QCOMPARE(reference[i].size(), size_t(4));
        for (int c = 0; c < 4; ++c) {
            const double difference = std::fabs(d[c] - reference[i][c]);
            // Greater or equal, so that a spectrum is named even if the largest difference stays
            // at zero.
            if (difference >= worst[c]) {
                worst[c] = difference;
                worstOf[c] = named[i].first;
            }
            // The limit is 0.005 D in each channel.
            QVERIFY2(difference <= 0.005, qPrintable(QString("%1 %2: %3, colormath %4")
                                                         .arg(named[i].first, channels[c])
                                                         .arg(d[c])
                                                         .arg(reference[i][c])));
        }
    }
    for (int c = 0; c < 4; ++c)
        qInfo("status %s %s: largest difference to colormath %.2g D (%s)", qPrintable(letter), channels[c],
              worst[c], qPrintable(worstOf[c]));
}

void TestCalculation::densityTablesBesideTheLibrary_data()
{
    QTest::addColumn<QString>("file");      // the table changed in the copy; empty: none
    QTest::addColumn<QByteArray>("content"); // its new content; null: the file removed
    QTest::addColumn<bool>("statusAWorks");
    QTest::addColumn<bool>("statusTWorks");
    QTest::addColumn<QVector<double>>("expectedA"); // red, green, blue; empty: as the shipped tables

    const QString a = "status-A.txt";
    QTest::newRow("as installed") << QString() << QByteArray() << true << true << QVector<double>();
    QTest::newRow("status A missing") << a << QByteArray() << false << true << QVector<double>();
    // Both statuses fail here because the visual channel is part of each of them.
    QTest::newRow("visual missing") << "visual.txt" << QByteArray() << false << false << QVector<double>();
    // A weight written with a comma must be refused even though the test runs in a locale where
    // the comma is the decimal separator.
    QTest::newRow("decimal comma") << a << QByteArray("380 0,5 1 1\n390 1 1 1\n") << false << true
                                   << QVector<double>();
    // Rows must follow each other in steps of 10 nm, so a missing 390 spoils the table.
    QTest::newRow("gap") << a << QByteArray("380 1 1 1\n400 1 1 1\n") << false << true << QVector<double>();
    QTest::newRow("descending") << a << QByteArray("390 1 1 1\n380 1 1 1\n") << false << true << QVector<double>();
    QTest::newRow("short row") << a << QByteArray("380 1 1 1\n390 1 1\n") << false << true << QVector<double>();
    QTest::newRow("extra field") << a << QByteArray("380 1 1 1 1\n") << false << true << QVector<double>();
    // The blue weights add up to 1, so it is the negative value itself that must be refused and
    // not the sum.
    QTest::newRow("negative weight") << a << QByteArray("380 1 1 -1\n390 1 1 2\n") << false << true
                                     << QVector<double>();
    QTest::newRow("not a number") << a << QByteArray("380 1 1 nan\n") << false << true << QVector<double>();
    // Green adds up to zero, which leaves nothing to scale that channel by.
    QTest::newRow("channel without weight") << a << QByteArray("380 1 0 1\n390 1 0 1\n") << false << true
                                            << QVector<double>();
    QTest::newRow("off the 10 nm grid") << a << QByteArray("385 1 1 1\n") << false << true << QVector<double>();
    QTest::newRow("comments only") << a << QByteArray("# nm red green blue\n") << false << true
                                   << QVector<double>();

    // Red weighs only 760 nm, green only 350 nm, blue only 550 nm: the outer weights count at the end
    // bands. Tabs, CR LF line ends and trailing comments are read as well.
    QByteArray folded = "# nm red green blue\r\n";
    // With a single weight per channel the factors 2.5, 100 and 7 drop out in the scaling, and
    // each density comes from one band. Red folds from 760 to 730 nm, which reads 0.8 or 0.097 D;
    // green from 350 to 380 nm, 0.1 or 1 D; blue stays at 550 nm, band 17, 0.44 or 0.357 D.
    for (int nm = 340; nm <= 830; nm += 10)
        folded += QByteArray::number(nm) + '\t' + (nm == 760 ? "2.5" : "0") + ' ' + (nm == 350 ? "1e2" : "0.00")
                  + ' ' + (nm == 550 ? "7" : "0") + " # row\r\n";
    // The test spectrum is 0.1 + 0.02 per band.
    QTest::newRow("weights outside the range")
        << a << folded << true << true
        << QVector<double>({-std::log10(0.1 + 0.02 * 35), -std::log10(0.1), -std::log10(0.1 + 0.02 * 17)});
}

namespace {
// The process's locale for the life of the object.
class LocaleScope
{
public:
    // The current name is copied into a string first, because the text setlocale() returns may be
    // overwritten by the next call. The locale belongs to the whole process, so other threads are
    // affected as well.
    explicit LocaleScope(const char *name) : saved(setlocale(LC_ALL, nullptr)) { ok = setlocale(LC_ALL, name); }
    ~LocaleScope() { setlocale(LC_ALL, saved.c_str()); }
    // False when the system does not have the locale; setlocale() then returns null and changes
    // nothing.
    bool ok = false;

private:
    std::string saved;
};
} // namespace

// A copy of the library in a folder of its own reads the tables beside itself, in a locale whose
// decimal separator is a comma; a missing or malformed table fails the statuses that need it with
// 1005, the others still work.
void TestCalculation::densityTablesBesideTheLibrary()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, statusAWorks);
    QFETCH(bool, statusTWorks);
    QFETCH(QVector<double>, expectedA);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString built = TQ_BINARY_DIR "/platform/tq5sdk";
    QVERIFY(QFile::copy(built + "/libTQ5SDK.so", dir.filePath("libTQ5SDK.so")));
    QVERIFY(QDir().mkpath(dir.filePath("tq5sdk-data/density")));
    const QStringList tables = QDir(built + "/tq5sdk-data/density").entryList(QDir::Files);
    // Pins the set of shipped tables, so that one missing from the build is noticed here and not
    // mistaken for a row's effect.
    QCOMPARE(tables.size(), 6);
    for (const QString &t : tables)
        QVERIFY(QFile::copy(built + "/tq5sdk-data/density/" + t, dir.filePath("tq5sdk-data/density/" + t)));
    if (!file.isEmpty()) {
        const QString path = dir.filePath("tq5sdk-data/density/" + file);
        QVERIFY(QFile::remove(path));
        // A null content leaves the file removed, while any other content takes its place. The
        // check has to be isNull(), as an empty file would be a different case.
        if (!content.isNull()) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(content), qint64(content.size()));
        }
    }

    // Loaded after the tables were changed, so it makes no difference whether the library reads
    // them on loading or at the first calculation.
    QLibrary copy(dir.filePath("libTQ5SDK.so"));
    QVERIFY2(copy.load(), qPrintable(copy.errorString()));
    using SetOption = int (*)(const uint32_ov *, const uint32_ov *);
    using Calculate = int (*)(float32_ov *, const uint32_ov *, const float32_ov *, const uint32_ov *);
    const auto setOptionOfCopy = reinterpret_cast<SetOption>(copy.resolve("TQ5_SetOption"));
    const auto calculateOfCopy = reinterpret_cast<Calculate>(copy.resolve("TQ5_CalculateData"));
    QVERIFY(setOptionOfCopy && calculateOfCopy);
    // The test is linked against the library too. Different addresses prove that the calls go to
    // the copy and not to the instance already loaded.
    QVERIFY(reinterpret_cast<void *>(calculateOfCopy) != reinterpret_cast<void *>(&TQ5_CalculateData));

    Spectrum ramp;
    for (int b = 0; b < Colorimetry::BandCount; ++b)
        ramp[b] = static_cast<float>(0.1 + 0.02 * b);
    // The four blocks are the same, so the copy's measurement condition, which is not set here,
    // has no influence on the result.
    const Raw in = raw(ramp);
    // In force before the copy's first calculation and until the function returns. A parser that
    // followed the locale would stop at the decimal point of the shipped tables and so fail the
    // rows that must work.
    const LocaleScope comma("de_DE.UTF-8");
    QVERIFY2(comma.ok, "the de_DE.UTF-8 locale is missing (scripts/setup generates it)");
    for (uint32_ov status : {3u, 5u}) {
        const uint32_ov kindOption = TQ5_OPTION_DATA_KIND, count = 4, inCount = TQ5_RAW_VALUE_COUNT;
        // The copy has options of its own; setColor() would reach the linked library instead.
        QCOMPARE(setOptionOfCopy(&kindOption, &status), 0);
        std::vector<float> out(4, Sentinel);
        const int result = calculateOfCopy(out.data(), &count, in.data(), &inCount);
        const bool works = status == 3 ? statusTWorks : statusAWorks;
        if (!works) {
            QCOMPARE(result, TQ5_ERR_IO);
            // A failing table must leave the output untouched as well.
            QCOMPARE(out, std::vector<float>(4, Sentinel));
            continue;
        }
        QCOMPARE(result, 0);
        if (status == 5 && !expectedA.isEmpty()) {
            // Three channels are compared because the row changes the status A table; the visual
            // weights come from a file of their own.
            for (int c = 0; c < 3; ++c)
                QVERIFY2(std::fabs(out[c] - expectedA[c]) < 1e-5, qPrintable(QString::number(out[c])));
        } else {
            // The shipped tables: the same densities as the library linked into this test.
            setColor(0, 0, 0, status);
            // Compared exactly: the same code and the same tables must give the same floats, in
            // spite of the other folder and the comma locale.
            QCOMPARE(out, calculated(ramp, 4));
        }
    }
}

// QCoreApplication is enough here, as the test starts processes and loads a library but shows
// nothing.
QTEST_GUILESS_MAIN(TestCalculation)
#include "tst_calculation.moc"

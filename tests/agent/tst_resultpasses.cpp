// The result passes of a QR code, in-process: which files a sheet gets and in which order.

#include "resultpasses.h"

#include <QtTest>

// Registers both structs with the meta-type system, so that setting_data can use them as column
// types and setting can fetch them back.
Q_DECLARE_METATYPE(MeasureConditionSetting)
Q_DECLARE_METATYPE(ResultPass)

namespace {

// Passes as "m.i.o.j" texts, in order.
QStringList texts(const QVector<ResultPass> &passes)
{
    QStringList list;
    for (const ResultPass &pass : passes)
        list << QStringLiteral("%1.%2.%3.%4").arg(pass.condition).arg(pass.illuminant).arg(pass.observer).arg(pass.dataKind);
    return list;
}

} // namespace

// Qt Test runs passes and setting once for each row that the function with the suffix _data adds.
// fromBarcode has no table and runs once.
class TestResultPasses : public QObject
{
    Q_OBJECT

private slots:
    void passes_data();
    void passes();
    void fromBarcode();
    void setting_data();
    void setting();
};

void TestResultPasses::passes_data()
{
    // The four words are bit masks, and a pass carries bit numbers: 0x4 selects illuminant 2, and
    // 0x19 selects kinds 0, 3 and 4. Kind 12 is the raw pass that closes each combination.
    QTest::addColumn<uint32_ov>("conditions");
    QTest::addColumn<uint32_ov>("illuminants");
    QTest::addColumn<uint32_ov>("observers");
    QTest::addColumn<uint32_ov>("dataKind");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("L*a*b* and L*C*h: the first of them, then raw") << 0x1u << 0x4u << 0x1u << 0x3u
                                                                  << QStringList{"0.2.0.0", "0.2.0.12"};
    QTest::newRow("L*C*h alone") << 0x1u << 0x4u << 0x1u << 0x2u << QStringList{"0.2.0.1", "0.2.0.12"};
    QTest::newRow("XYZ alone") << 0x1u << 0x4u << 0x1u << 0x4u << QStringList{"0.2.0.2", "0.2.0.12"};
    // One density bit is enough to suppress the colour file: of bits 0, 3 and 4 only 3 and 4 get a
    // pass.
    QTest::newRow("densities T and E with L*a*b*: no L*a*b* file")
        << 0x1u << 0x4u << 0x1u << 0x19u << QStringList{"0.2.0.3", "0.2.0.4", "0.2.0.12"};
    QTest::newRow("every density and every colour")
        << 0x1u << 0x4u << 0x1u << 0x8FFu
        << QStringList{"0.2.0.3", "0.2.0.4", "0.2.0.5", "0.2.0.6", "0.2.0.7", "0.2.0.12"};
    QTest::newRow("spectrum alone") << 0x1u << 0x4u << 0x1u << 0x800u << QStringList{"0.2.0.11", "0.2.0.12"};
    // Bits 2 and 11 are both set, and only the lower one gets a colour pass.
    QTest::newRow("XYZ before spectrum") << 0x1u << 0x4u << 0x1u << 0x804u << QStringList{"0.2.0.2", "0.2.0.12"};
    QTest::newRow("no data kind: raw only") << 0x1u << 0x4u << 0x1u << 0x0u << QStringList{"0.2.0.12"};
    QTest::newRow("unused kinds 8 to 10: raw only") << 0x1u << 0x4u << 0x1u << 0x700u << QStringList{"0.2.0.12"};
    QTest::newRow("raw bit in the word: one raw pass") << 0x1u << 0x4u << 0x1u << 0x1000u << QStringList{"0.2.0.12"};
    // 0x9 gives conditions 0 and 3, 0xC gives illuminants 2 and 3. The data kind varies fastest,
    // so each of the four pairs yields its density pass and then its raw pass, eight in all.
    QTest::newRow("two conditions, two illuminants, in order m, i, j")
        << 0x9u << 0xCu << 0x1u << 0x8u
        << QStringList{"0.2.0.3", "0.2.0.12", "0.3.0.3", "0.3.0.12", "3.2.0.3", "3.2.0.12", "3.3.0.3", "3.3.0.12"};
    QTest::newRow("index 14 never used") << 0x4001u << 0x4004u << 0x1u << 0x1u << QStringList{"0.2.0.0", "0.2.0.12"};
    QTest::newRow("index 15 used") << 0x8000u << 0x8000u << 0x1u << 0x1u << QStringList{"15.15.0.0", "15.15.0.12"};
    QTest::newRow("both observers") << 0x1u << 0x4u << 0x3u << 0x1u
                                    << QStringList{"0.2.0.0", "0.2.0.12", "0.2.1.0", "0.2.1.12"};
    // 0x70002 holds bit 1 and bits 16 to 18. Only bit 1 names an observer.
    QTest::newRow("resolution bits of the observer word do not count")
        << 0x1u << 0x4u << 0x70002u << 0x1u << QStringList{"0.2.1.0", "0.2.1.12"};
    // An empty selection in one of the three outer words leaves nothing to combine, so even the
    // raw pass is absent.
    QTest::newRow("no condition") << 0x0u << 0x4u << 0x1u << 0x1u << QStringList{};
    QTest::newRow("no illuminant") << 0x1u << 0x4000u << 0x1u << 0x1u << QStringList{};
    QTest::newRow("no observer") << 0x1u << 0x4u << 0x30000u << 0x1u << QStringList{};
}

void TestResultPasses::passes()
{
    QFETCH(uint32_ov, conditions);
    QFETCH(uint32_ov, illuminants);
    QFETCH(uint32_ov, observers);
    QFETCH(uint32_ov, dataKind);
    QFETCH(QStringList, expected);
    QCOMPARE(texts(ResultPasses::of(conditions, illuminants, observers, dataKind)), expected);
}

void TestResultPasses::fromBarcode()
{
    // Each field has a different single bit, so a mix-up of two fields would change the text: 0x4,
    // 0x8, 0x2 and 0x10 become 2, 3, 1 and 4.
    BarcodeData qr;
    qr.measureCondition = 0x4;
    qr.illuminant = 0x8;
    qr.observer = 0x2;
    qr.dataKind = 0x10;
    QCOMPARE(texts(ResultPasses::of(qr)), (QStringList{"2.3.1.4", "2.3.1.12"}));
}

void TestResultPasses::setting_data()
{
    // The density switch follows the kind of the pass, while the colour and spectrum switches
    // follow the data word. In the first row kind 4 turns density on although 0x80F lacks bit 4,
    // and its bits 0, 1, 2 and 11 turn on the four others.
    QTest::addColumn<ResultPass>("pass");
    QTest::addColumn<uint32_ov>("dataKind");
    QTest::addColumn<MeasureConditionSetting>("expected");

    // density, white base, status, process colour, Lab, LCh, XYZ, observer, illuminant, spectrum, condition
    QTest::newRow("density E carries every colour switch")
        << ResultPass{3, 2, 1, 4} << 0x80Fu << MeasureConditionSetting{1, 0, 4, 0, 1, 1, 1, 1, 2, 1, 3};
    QTest::newRow("density DIN") << ResultPass{0, 0, 0, 7} << 0x80u << MeasureConditionSetting{1, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    // The word asks for a density, but the raw pass itself has the density switch off and keeps
    // its own kind, 12, as the status.
    QTest::newRow("raw pass of a density word")
        << ResultPass{15, 5, 0, 12} << 0x8u << MeasureConditionSetting{0, 0, 12, 0, 0, 0, 0, 0, 5, 0, 15};
    QTest::newRow("L*C*h pass") << ResultPass{1, 3, 0, 1} << 0x6u << MeasureConditionSetting{0, 0, 1, 0, 0, 1, 1, 0, 3, 0, 1};
    QTest::newRow("spectrum pass") << ResultPass{2, 2, 1, 11} << 0x800u << MeasureConditionSetting{0, 0, 11, 0, 0, 0, 0, 1, 2, 1, 2};
}

void TestResultPasses::setting()
{
    QFETCH(ResultPass, pass);
    QFETCH(uint32_ov, dataKind);
    QFETCH(MeasureConditionSetting, expected);
    const MeasureConditionSetting s = ResultPasses::setting(pass, dataKind);
    // Comparing field by field makes a failure name the field that differs.
    QCOMPARE(s.density, expected.density);
    QCOMPARE(s.densityWhiteBase, expected.densityWhiteBase);
    QCOMPARE(s.densityStatus, expected.densityStatus);
    QCOMPARE(s.processColorId, expected.processColorId);
    QCOMPARE(s.colorLab, expected.colorLab);
    QCOMPARE(s.colorLCh, expected.colorLCh);
    QCOMPARE(s.colorXYZ, expected.colorXYZ);
    QCOMPARE(s.observer, expected.observer);
    QCOMPARE(s.illuminant, expected.illuminant);
    QCOMPARE(s.spectrum, expected.spectrum);
    QCOMPARE(s.measureConditionIndex, expected.measureConditionIndex);
}

// The test needs no display. The moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestResultPasses)
#include "tst_resultpasses.moc"

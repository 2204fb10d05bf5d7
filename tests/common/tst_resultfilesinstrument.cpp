// The result-file layer with the simulated instrument library.

#include "filedatautility.h"
#include "simhome.h"

#include <QLoggingCategory>
#include <QtTest>

class TestResultFilesInstrument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void optionsReachTheLibrary();

private:
    SimHome home;
};

namespace {

uint32_ov option(uint32_ov number)
{
    uint32_ov value = 0xffffffff;
    return TQ5_GetOption(&number, &value) == TQ5_OK ? value : 0xffffffff;
}

} // namespace

void TestResultFilesInstrument::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(home.isValid());
}

// The library takes every option value that the calculations send: conditions 0 to 15 (others as 0),
// illuminants 0 to 14 (15 sent as 14), both observers and the density statuses.
void TestResultFilesInstrument::optionsReachTheLibrary()
{
    FileDataUtility *u = FileDataUtility::instance();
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
    QCOMPARE(u->SetOption(3, 11), 0);
    // A value the library refuses is a failure.
    QCOMPARE(u->SetOption(1, 15), -1);
    QCOMPARE(u->SetOption(4, 0), -1);
    MeasureConditionSetting badObserver{};
    badObserver.observer = 2;
    QCOMPARE(u->SetColorCondition(&badObserver, MeasureConditionM0), -1);
}

QTEST_GUILESS_MAIN(TestResultFilesInstrument)
#include "tst_resultfilesinstrument.moc"

#ifndef TESTSHEET_H
#define TESTSHEET_H

// A measured sheet for the result-file tests: the records the writers read, owned by one object;
// and TestSetting, a measurement setting built by name.

#include "measurementdata.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

// A setting with the switches named, e.g. TestSetting().density(4).lab().observer(1).illuminant(15).
// Unnamed fields are 0, except the density status 3 (T) and the illuminant 2 (D50). value() gives
// the setting where its exact type is needed (a test data row).
class TestSetting
{
public:
    TestSetting();
    // density 1 with that status (3 T, 4 E, 5 A, 6 I, 7 DIN).
    TestSetting &density(uint32_ov status = 3);
    // The status alone, density staying 0.
    TestSetting &densityStatus(uint32_ov status);
    TestSetting &lab();
    TestSetting &lch();
    TestSetting &xyz();
    TestSetting &spectrum();
    TestSetting &observer(uint32_ov observer);
    TestSetting &illuminant(uint32_ov illuminant);

    MeasureConditionSetting value() const { return setting; }
    operator MeasureConditionSetting() const { return setting; }

private:
    MeasureConditionSetting setting;
};

class TestSheet
{
public:
    // The 36 spectral column names with a prefix: prefix380 to prefix730.
    static QStringList spectrumNames(const QString &prefix);

    // Adds a patch; the raw values from 0 on become the calculated values (see calcdouble.h).
    MeasurementData::MeasureData &add(int32_ov id, int32_ov area, int32_ov row, int32_ov column, uint32_ov colorType,
                                      std::initializer_list<float32_ov> colorValues = {},
                                      std::initializer_list<float32_ov> calculated = {});

    // The sheets record over the patches added so far.
    const MeasurementDataSheets &sheets();

    std::vector<MeasurementData::MeasureData> patches;
    MeasurementData sheet{};
    MeasurementDataSheets record{};
};

#endif // TESTSHEET_H

#ifndef TESTSHEET_H
#define TESTSHEET_H

// A measured sheet for the result-file tests: the records the writers read, owned by one object.

#include "measurementdata.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

class TestSheet
{
public:
    // A setting with the given switches; the other fields 0.
    static MeasureConditionSetting setting(uint32_ov density, uint32_ov lab, uint32_ov lch, uint32_ov xyz,
                                           uint32_ov spectrum, uint32_ov densityStatus = 3, uint32_ov observer = 0,
                                           uint32_ov illuminant = 2)
    {
        MeasureConditionSetting s{};
        s.density = density;
        s.densityStatus = densityStatus;
        s.colorLab = lab;
        s.colorLCh = lch;
        s.colorXYZ = xyz;
        s.spectrum = spectrum;
        s.observer = observer;
        s.illuminant = illuminant;
        return s;
    }

    // The 36 spectral column names with a prefix: prefix380 to prefix730.
    static QStringList spectrumNames(const QString &prefix)
    {
        QStringList names;
        for (int nm = 380; nm <= 730; nm += 10)
            names << prefix + QString::number(nm);
        return names;
    }

    // Adds a patch; the raw values from 0 on become the calculated values (see calcdouble.h).
    MeasurementData::MeasureData &add(int32_ov id, int32_ov area, int32_ov row, int32_ov column, uint32_ov colorType,
                                      std::initializer_list<float32_ov> colorValues = {},
                                      std::initializer_list<float32_ov> calculated = {})
    {
        MeasurementData::MeasureData patch{};
        patch.id = id;
        patch.area = area;
        patch.row = row;
        patch.column = column;
        patch.colorType = colorType;
        int i = 0;
        for (float32_ov v : colorValues)
            patch.colorValues[i++] = v;
        i = 0;
        for (float32_ov v : calculated)
            patch.rawData[i++] = v;
        patches.push_back(patch);
        return patches.back();
    }

    // The sheets record over the patches added so far.
    const MeasurementDataSheets &sheets()
    {
        sheet = MeasurementData{};
        sheet.sheetWidth = 2100;
        sheet.sheetHeight = 2970;
        sheet.reserved1 = 8;
        sheet.reserved2 = 1;
        sheet.patchCount = static_cast<int32_ov>(patches.size());
        sheet.patchCount2 = sheet.patchCount;
        sheet.patches = patches.empty() ? nullptr : patches.data();
        record.sheetCount = 1;
        record.patchCount = static_cast<uint32_ov>(patches.size());
        record.barcodeObserver = 0;
        record.measurementData = &sheet;
        return record;
    }

    std::vector<MeasurementData::MeasureData> patches;
    MeasurementData sheet{};
    MeasurementDataSheets record{};
};

#endif // TESTSHEET_H

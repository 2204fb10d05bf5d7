/*
 * Builds measurement settings and sheets in memory for tests. The TestSetting methods change
 * fields and return the same object, so calls can be chained. TestSheet collects patches in a
 * vector, and sheets() wires a sheet and a record around them. That record points into the
 * TestSheet, so it must be fetched again after another add() and must not outlive or be copied
 * apart from its object.
 */
#include "testsheet.h"

TestSetting::TestSetting() : setting{}
{
    setting.densityStatus = 3;
    setting.illuminant = 2;
}

TestSetting &TestSetting::density(uint32_ov status)
{
    setting.density = 1;
    setting.densityStatus = status;
    return *this;
}

TestSetting &TestSetting::densityStatus(uint32_ov status)
{
    setting.densityStatus = status;
    return *this;
}

TestSetting &TestSetting::lab()
{
    setting.colorLab = 1;
    return *this;
}

TestSetting &TestSetting::lch()
{
    setting.colorLCh = 1;
    return *this;
}

TestSetting &TestSetting::xyz()
{
    setting.colorXYZ = 1;
    return *this;
}

TestSetting &TestSetting::spectrum()
{
    setting.spectrum = 1;
    return *this;
}

TestSetting &TestSetting::observer(uint32_ov observer)
{
    setting.observer = observer;
    return *this;
}

TestSetting &TestSetting::illuminant(uint32_ov illuminant)
{
    setting.illuminant = illuminant;
    return *this;
}

QStringList TestSheet::spectrumNames(const QString &prefix)
{
    QStringList names;
    for (int nm = 380; nm <= 730; nm += 10)
        names << prefix + QString::number(nm);
    return names;
}

MeasurementData::MeasureData &TestSheet::add(int32_ov id, int32_ov area, int32_ov row, int32_ov column,
                                             uint32_ov colorType, std::initializer_list<float32_ov> colorValues,
                                             std::initializer_list<float32_ov> calculated)
{
    // Zeroed first, so values not given in the lists stay 0.
    MeasurementData::MeasureData patch{};
    patch.id = id;
    patch.area = area;
    patch.row = row;
    patch.column = column;
    patch.colorType = colorType;
    int i = 0;
    // The index is not compared with the array size, so neither list may be longer than its array.
    for (float32_ov v : colorValues)
        patch.colorValues[i++] = v;
    i = 0;
    for (float32_ov v : calculated)
        patch.rawData[i++] = v;
    patches.push_back(patch);
    // The reference lets a caller set further fields, but the next add() may move the vector's
    // storage and invalidate it.
    return patches.back();
}

const MeasurementDataSheets &TestSheet::sheets()
{
    // Rebuilt on each call: changes made directly to sheet are lost, while changes to patches are
    // picked up.
    sheet = MeasurementData{};
    sheet.sheetWidth = 2100;
    sheet.sheetHeight = 2970;
    sheet.reserved1 = MeasurementDataReserved1;
    sheet.reserved2 = MeasurementDataReserved2;
    sheet.patchCount = static_cast<int32_ov>(patches.size());
    sheet.patchCount2 = sheet.patchCount;
    sheet.patches = patches.empty() ? nullptr : patches.data();
    record.sheetCount = 1;
    record.patchCount = static_cast<uint32_ov>(patches.size());
    record.barcodeObserver = 0;
    record.measurementData = &sheet;
    return record;
}

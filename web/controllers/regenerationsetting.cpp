/*
 * Translates four request texts into the setting of one result file. build parses them all with
 * decimal, checks them in turn and fills setting only after the last check has passed.
 */
#include "regenerationsetting.h"

namespace {

const qint64 lastTableIndex = MeasureConditionM2;        // conditions and illuminants 0 to 15
const qint64 unusedIlluminant = MeasureConditionReserved; // the reserved index, never used
const qint64 lastObserver = 1;                            // 0 two-degree, 1 ten-degree
const qint64 colorBits = DataKindLab | DataKindLCh | DataKindXYZ | DataKindSpectrum;

uint32_ov bitOf(qint64 word, DataKindBit bit)
{
    return (word & bit) != 0 ? 1 : 0;
}

bool isSingleBit(qint64 bits)
{
    // Subtracting 1 flips the lowest set bit and those below it: 8 & 7 is 0, so 8 passes, while 24
    // & 23 is 16 and fails.
    return bits != 0 && (bits & (bits - 1)) == 0;
}

uint32_ov bitNumber(qint64 bit)
{
    // Counts the shifts until nothing is left: 8 goes to 4, 2, 1 and gives 3. The bit must not be
    // negative, or the loop would not end.
    uint32_ov number = 0;
    while ((bit >>= 1) != 0)
        ++number;
    return number;
}

} // namespace

qint64 RegenerationSetting::decimal(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QString RegenerationSetting::build(const QString &measureCondition, const QString &illuminant,
                                   const QString &observer, const QString &dataKind,
                                   MeasureConditionSetting &setting, MeasureConditionIndex &index)
{
    const qint64 condition = decimal(measureCondition);
    const qint64 light = decimal(illuminant);
    const qint64 view = decimal(observer);
    const qint64 kind = decimal(dataKind);
    if (condition < 0 || condition > lastTableIndex)
        return QStringLiteral("parameter:measureCondition is out of range");
    if (light < 0 || light > lastTableIndex || light == unusedIlluminant)
        return QStringLiteral("parameter:illuminant is out of range");
    if (view < 0 || view > lastObserver)
        return QStringLiteral("parameter:observer is out of range");
    const qint64 density = kind & DataKindDensities;
    // 2051 (bits 0, 1 and 11) passes as a colour mix and 8 as a single density; 9 fails because a
    // colour bit joins the density bit. Negative kinds fail in both branches.
    const bool oneFile = density == 0 ? kind != 0 && (kind & ~colorBits) == 0 : isSingleBit(density) && kind == density;
    if (!oneFile)
        return QStringLiteral("parameter:dataKind cannot be written in one file");

    setting.density = density != 0 ? 1 : 0;
    setting.densityWhiteBase = 0;
    // The status is the position of the density bit, so kind 8 gives 3.
    setting.densityStatus = density != 0 ? bitNumber(density) : 0;
    setting.processColorId = 0;
    setting.colorLab = bitOf(kind, DataKindLab);
    setting.colorLCh = bitOf(kind, DataKindLCh);
    setting.colorXYZ = bitOf(kind, DataKindXYZ);
    setting.observer = uint32_ov(view);
    setting.illuminant = uint32_ov(light);
    setting.spectrum = bitOf(kind, DataKindSpectrum);
    setting.measureConditionIndex = uint32_ov(condition);
    index = MeasureConditionIndex(condition);
    return QString();
}

/*
 * Fills the position and the expected colour of a patch record. The two functions write separate
 * fields and keep no state, so their order does not matter, and neither touches the raw values.
 */
#include "patchrecord.h"

#include <cstring>

namespace PatchRecord {

void setPlace(tMeasurementData::MeasureData &record, uint32_ov number, uint32_ov area, uint32_ov row,
              uint32_ov column, uint32_ov leftTopX, uint32_ov leftTopY)
{
    record.id = int32_ov(number + 1);
    record.area = int32_ov(area);
    record.row = int32_ov(row);
    record.column = int32_ov(column);
    record.areaLeftTopX = int32_ov(leftTopX);
    record.areaLeftTopY = int32_ov(leftTopY);
}

void setExpectedColor(tMeasurementData::MeasureData &record, const PatchColors &colors, uint32_ov area,
                      uint32_ov inArea)
{
    // Colour type 99 marks an area that the chart definition has no entry for.
    const uint32_ov noEntryForArea = 99;
    if (colors.isEmpty()) {
        record.colorType = 0;
        return;
    }
    if (area >= uint32_ov(colors.size())) {
        record.colorType = noEntryForArea;
        return;
    }
    const tCOM_PatchColors &entry = colors.at(int(area));
    // patchCount itself is already outside: with 12 patches, inArea 11 is the last one copied.
    if (entry.patchCount == 0 || inArea >= entry.patchCount || !entry.patch) {
        record.colorType = 0;
        return;
    }
    record.colorType = uint32_ov(entry.colorType);
    // The byte count comes from the record's array, so the source's eight values must cover it.
    std::memcpy(record.colorValues, entry.patch[inArea].value, sizeof record.colorValues);
}

} // namespace PatchRecord

// PatchRecord: how one patch record of a measured sheet gets its place on the sheet and its
// expected colour. The agent's result loop fills the records it reads from the instrument, the
// raw measurement file reader those it reads back; both follow these rules.
#ifndef PATCHRECORD_H
#define PATCHRECORD_H

#include "measurementdata.h"
#include "sdktypes.h"

namespace PatchRecord {

// Patch number `number` (from 0, over the sheet in the order area, row, column) at row and column
// of area, whose left-top corner is at leftTopX, leftTopY: its identifier is number + 1.
void setPlace(tMeasurementData::MeasureData &record, uint32_ov number, uint32_ov area, uint32_ov row,
              uint32_ov column, uint32_ov leftTopX, uint32_ov leftTopY);

// The expected colour of the patch at position inArea (row times column count plus column) of
// area: colour type 0 without chart colours, 99 for an area beyond the colour entries, 0 for a
// patch that its area's entry does not reach; else the entry's colour type and the eight values
// of its patch inArea. The values stay as they are unless an entry gives them.
void setExpectedColor(tMeasurementData::MeasureData &record, const PatchColors &colors, uint32_ov area,
                      uint32_ov inArea);

} // namespace PatchRecord

#endif // PATCHRECORD_H

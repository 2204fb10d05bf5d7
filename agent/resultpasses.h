// ResultPasses: which result files a measured sheet gets, a pure function of its QR code.
//
// For every measurement condition m (0 to 15 but 14) and illuminant i (0 to 15 but 14) whose bit
// the QR code sets, and every observer o (0 two-degree, 1 ten-degree) whose bit it sets, the
// passes run over the data kinds j from 0 to 12 whose bit is in the data-kind word or is the
// raw-data bit, which every word gets. Kinds 8 to 10 are never used. A density status (3 to 7)
// has a pass of its own each; without any density, only the first of L*a*b*, L*C*h, XYZ and
// spectrum that is asked for has one; the raw-data pass (12) always runs and is the one that
// also writes the raw measurement file. Passes come in the order m, i, o, j.
#ifndef RESULTPASSES_H
#define RESULTPASSES_H

#include "measurementdata.h"
#include "sdktypes.h"

#include <QVector>

// One result file: its condition, illuminant, observer and data kind index.
struct ResultPass {
    uint32_ov condition = 0;
    uint32_ov illuminant = 0;
    uint32_ov observer = 0;
    uint32_ov dataKind = 0;

    bool operator==(const ResultPass &other) const
    {
        return condition == other.condition && illuminant == other.illuminant && observer == other.observer &&
               dataKind == other.dataKind;
    }
};

namespace ResultPasses {

// The condition and illuminant index that no pass uses ("RESERVED").
const uint32_ov ReservedIndex = 14;

// The passes of a QR code's condition, illuminant, observer and data-kind words, in order.
QVector<ResultPass> of(uint32_ov conditions, uint32_ov illuminants, uint32_ov observers, uint32_ov dataKind);
QVector<ResultPass> of(const BarcodeData &qr);

// The setting of one pass: its own density status, condition, illuminant and observer, and all of
// the L*a*b*, L*C*h, XYZ and spectrum switches of the data-kind word.
MeasureConditionSetting setting(const ResultPass &pass, uint32_ov dataKind);

} // namespace ResultPasses

#endif // RESULTPASSES_H

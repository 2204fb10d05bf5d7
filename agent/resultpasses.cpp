/*
 * Turns the bit words of a QR code into an ordered list of result passes, and each pass into a
 * setting record. The data kinds are worked out once, from the data-kind word alone, and repeated
 * for every condition, illuminant and observer that is set. No state is kept between calls.
 */
#include "resultpasses.h"

namespace ResultPasses {

namespace {

const uint32_ov IndexCount = 16;
const uint32_ov ObserverCount = 2;

bool isSet(uint32_ov word, uint32_ov index)
{
    return (word & (1u << index)) != 0;
}

bool isDensity(uint32_ov kind)
{
    return kind >= KindFirstDensity && kind <= KindLastDensity;
}

// A colour kind has a pass only when no kind before it in the order density, L*a*b*, L*C*h, XYZ,
// spectrum is asked for.
bool passesPrecedence(uint32_ov kind, uint32_ov dataKind)
{
    switch (kind) {
    case KindLab:
        return (dataKind & DataKindDensities) == 0;
    case KindLCh:
        return (dataKind & (DataKindDensities | DataKindLab)) == 0;
    case KindXYZ:
        return (dataKind & (DataKindDensities | DataKindLab | DataKindLCh)) == 0;
    case KindSpectrum:
        return (dataKind & (DataKindDensities | DataKindLab | DataKindLCh | DataKindXYZ)) == 0;
    default:
        return true;
    }
}

// The data kinds of one condition, illuminant and observer.
QVector<uint32_ov> kindsOf(uint32_ov dataKind)
{
    QVector<uint32_ov> kinds;
    for (uint32_ov j = 0; j <= KindRawData; ++j) {
        const bool unused = j > KindLastDensity && j < KindSpectrum;
        // The raw-data bit is added for the bit test only; precedence looks at the word as given.
        // With L*a*b*, XYZ and density 5 set, the kinds are 5 and 12; without the density, L*a*b*
        // and 12.
        if (!unused && isSet(dataKind | DataKindRawData, j) && passesPrecedence(j, dataKind))
            kinds.append(j);
    }
    return kinds;
}

} // namespace

QVector<ResultPass> of(uint32_ov conditions, uint32_ov illuminants, uint32_ov observers, uint32_ov dataKind)
{
    const QVector<uint32_ov> kinds = kindsOf(dataKind);
    QVector<ResultPass> passes;
    // A condition, illuminant or observer word without a usable bit gives no passes at all, not
    // even raw data.
    for (uint32_ov m = 0; m < IndexCount; ++m) {
        if (m == ReservedIndex || !isSet(conditions, m))
            continue;
        for (uint32_ov i = 0; i < IndexCount; ++i) {
            if (i == ReservedIndex || !isSet(illuminants, i))
                continue;
            for (uint32_ov o = 0; o < ObserverCount; ++o) {
                if (!isSet(observers, o))
                    continue;
                for (const uint32_ov j : kinds)
                    passes.append({m, i, o, j});
            }
        }
    }
    return passes;
}

QVector<ResultPass> of(const BarcodeData &qr)
{
    return of(qr.measureCondition, qr.illuminant, qr.observer, qr.dataKind);
}

MeasureConditionSetting setting(const ResultPass &pass, uint32_ov dataKind)
{
    MeasureConditionSetting s = {};
    s.density = isDensity(pass.dataKind) ? 1 : 0;
    s.densityWhiteBase = 0;
    // Set for every pass, so raw data puts 12 here with density 0.
    s.densityStatus = pass.dataKind;
    s.processColorId = 0;
    // A density pass keeps these switches on although the colours get no pass of their own.
    s.colorLab = (dataKind & DataKindLab) ? 1 : 0;
    s.colorLCh = (dataKind & DataKindLCh) ? 1 : 0;
    s.colorXYZ = (dataKind & DataKindXYZ) ? 1 : 0;
    s.observer = pass.observer;
    s.illuminant = pass.illuminant;
    s.spectrum = (dataKind & DataKindSpectrum) ? 1 : 0;
    s.measureConditionIndex = pass.condition;
    return s;
}

} // namespace ResultPasses

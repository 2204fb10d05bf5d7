// RegenerationSetting: the measurement setting of a regenerated result file, built from the
// request's texts "measureCondition", "illuminant", "observer" and "dataKind".
//
// Each text is read as a decimal integer; a text that is not one counts as 0. Values that no
// result file can carry are refused: a condition or illuminant outside 0 to 15, the illuminant
// index 14 (never used), an observer other than 0 and 1, and a data kind that one file cannot
// hold: 0, bits other than 0, 1, 2, 3 to 7 and 11, or a density bit (3 to 7) together with any
// other bit. One density bit gives a density file of that status; any mix of bits 0, 1, 2 and 11
// gives one file with those colour values.
#ifndef REGENERATIONSETTING_H
#define REGENERATIONSETTING_H

#include "measurementdata.h"

#include <QString>

class RegenerationSetting
{
public:
    // Fills setting and index and returns the empty text, or returns the parameter error text
    // that refuses the request (setting and index then unspecified).
    static QString build(const QString &measureCondition, const QString &illuminant, const QString &observer,
                         const QString &dataKind, MeasureConditionSetting &setting, MeasureConditionIndex &index);

    // The request text as a decimal integer, 0 when it is not one.
    static qint64 decimal(const QString &text);
};

#endif // REGENERATIONSETTING_H

#ifndef CALCDOUBLE_H
#define CALCDOUBLE_H

// A stand-in for the instrument library's calculation options and calculation, linked into the test executable
// ahead of the library's own. It records every call and answers from the raw values:
// the output of a calculation is the input from the kind's offset on (densities from raw value 0,
// L*a*b* from 4, L*C*h from 7, XYZ from 10, the spectrum from 13), so a test chooses each printed
// number through the patch's raw values.
// Its source, calcdouble.cpp, is the object library tqcalcdouble: a test executable that links it
// calculates through this double, every other through the library.

#include "TQ5SDK.h"

#include <QMap>
#include <QString>
#include <QStringList>

class CalcDouble
{
public:
    static CalcDouble &get();

    // Offset of a calculation kind's output in the raw values; -1 for a kind without one.
    static int offset(uint32_ov kind);

    void reset();

    // "set O=V" for an option, "calc K OUT/IN" for a calculation of kind K (option 3).
    QStringList calls;
    QMap<uint32_ov, uint32_ov> options;
    int refusedOption = -1;       // this option is refused with status 1001
    int failingCalculation = 0;   // the calculation with this number (from 1) fails with status 1006
    int calculations = 0;
};

#endif // CALCDOUBLE_H

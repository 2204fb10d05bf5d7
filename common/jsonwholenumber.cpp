/*
 * Turns a JSON number into an integer, refusing other JSON types and fractions such as 2.5.
 */
#include "jsonwholenumber.h"

#include <cmath>

bool JsonWholeNumber::read(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &number)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < double(minimum) || d > double(maximum))
        return false;
    // Assigned only here, so a refused value leaves number unchanged.
    number = qint64(d);
    return true;
}

#include "jsonwholenumber.h"

#include <cmath>

bool JsonWholeNumber::read(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &number)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < double(minimum) || d > double(maximum))
        return false;
    number = qint64(d);
    return true;
}

bool JsonWholeNumber::readUnsignedKey(const QJsonObject &object, const char *key, uint &value)
{
    qint64 number = 0;
    if (!read(object.value(QLatin1String(key)), 0, unsignedMaximum, number))
        return false;
    value = uint(number);
    return true;
}

#ifndef JSONWHOLENUMBER_H
#define JSONWHOLENUMBER_H

#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>

// The "whole number" rule for JSON values: a JSON number without fractional part within a range.
// The agent accepts 0 to 2147483647, the web checks the signed 32-bit range.
class JsonWholeNumber
{
public:
    static constexpr qint64 unsignedMaximum = 2147483647;

    // True, with number set, when value is a JSON number whose value is whole and lies within
    // minimum and maximum; false and number unchanged otherwise.
    static bool read(const QJsonValue &value, qint64 minimum, qint64 maximum, qint64 &number);

    // The agent's rule for one key of an object: true, with value set, when the key holds a whole
    // number from 0 to unsignedMaximum; false and value unchanged otherwise.
    static bool readUnsignedKey(const QJsonObject &object, const char *key, uint &value);
};

#endif // JSONWHOLENUMBER_H

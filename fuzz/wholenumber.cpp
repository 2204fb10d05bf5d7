// The whole-number rule on any JSON number text and on any double: the answer agrees with the
// rule's definition in both ranges, and no conversion leaves its type's range.
#include "fuzzinput.h"
#include "jsonwholenumber.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace {

void check(const QJsonValue &value)
{
    static const qint64 ranges[][2] = {{0, JsonWholeNumber::unsignedMaximum}, {-2147483648LL, 2147483647LL}};
    for (const auto &range : ranges) {
        qint64 number = 77;
        const bool read = JsonWholeNumber::read(value, range[0], range[1], number);
        const double d = value.toDouble();
        const bool whole = value.isDouble() && std::isfinite(d) && std::trunc(d) == d
                           && d >= double(range[0]) && d <= double(range[1]);
        if (read != whole)
            FuzzInput::fail("the rule's answer differs", QByteArray::number(d, 'g', 17));
        if (read ? double(number) != d : number != 77)
            FuzzInput::fail("the number read differs", QByteArray::number(d, 'g', 17));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == sizeof(double)) {
        double d = 0;
        std::memcpy(&d, data, sizeof d);
        check(QJsonValue(d));
    }
    const QByteArray text = "[" + QByteArray(reinterpret_cast<const char *>(data), int(size)) + "]";
    const QJsonDocument document = QJsonDocument::fromJson(text);
    for (const QJsonValue &value : document.array())
        check(value);
    return 0;
}

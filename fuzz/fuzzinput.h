// Helpers shared by the fuzz targets.
#ifndef FUZZINPUT_H
#define FUZZINPUT_H

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace FuzzInput {

// Writes the input into this process's scratch file of that name and gives its path.
QString scratchFile(const char *name, const uint8_t *data, size_t size);

// Stops the fuzzer with a message when a property of a target does not hold.
[[noreturn]] void fail(const char *what, const QByteArray &detail = QByteArray());

} // namespace FuzzInput

#endif // FUZZINPUT_H

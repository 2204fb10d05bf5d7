/*
 * Writes text to stdout by byte count, so an embedded zero byte does not end it.
 */
#include "consoleline.h"

#include <QByteArray>

#include <cstdio>

void ConsoleLine::print(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

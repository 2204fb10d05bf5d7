/*
 * Puts a target's input into a file, whose name holds the process id so that parallel fuzzers do
 * not overwrite each other, and ends the process with abort() when a property fails.
 */
#include "fuzzinput.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

QString FuzzInput::scratchFile(const char *name, const uint8_t *data, size_t size)
{
    const QString path = QDir::tempPath() + QStringLiteral("/tq5fuzz-%1-%2").arg(::getpid()).arg(QLatin1String(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        fail("cannot write the scratch file", path.toUtf8());
    // Leaving the function closes the file, so the caller can open the complete content.
    return path;
}

void FuzzInput::fail(const char *what, const QByteArray &detail)
{
    std::fprintf(stderr, "property failed: %s %s\n", what, detail.constData());
    std::abort();
}

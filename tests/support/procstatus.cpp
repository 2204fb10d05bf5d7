/*
 * Finds a field's line in a process's status text on Linux and returns the number before its unit.
 */
#include "procstatus.h"

#include <QFile>
#include <QList>

double procStatusKiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid == 0 || !status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon stops a field from matching a longer name: "VmHWM:   1234 kB" yields 1234.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

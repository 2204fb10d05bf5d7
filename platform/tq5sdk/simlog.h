// The instrument's logs: one compact JSON object per line, appended with O_APPEND so that several
// processes can write to one log.
#ifndef SIMLOG_H
#define SIMLOG_H

#include <QJsonObject>
#include <QString>

class SimLog
{
public:
    // Appends entry with "pid", "seq" (per process) and "time" (UTC, ISO 8601 with milliseconds).
    static bool append(const QString &path, QJsonObject entry);
    // Call log of an instrument folder, or of the home when no instrument is concerned.
    static QString callLogPath(const QString &dir) { return dir + QStringLiteral("/calls.log"); }
    static QString displayLogPath(const QString &dir) { return dir + QStringLiteral("/display.log"); }
};

#endif

#ifndef TLOGGER_H
#define TLOGGER_H

#include <QString>
#include <QtGlobal>

// The application log (log/app.log of the web working directory).
//
// One line per message: "yyyy-MM-dd HH:mm:ss.zzz LEVEL [thread] text". The application log
// functions (tDebug and its siblings, printf-style) write lines of levels DEBUG, INFO, WARN and
// ERROR; the Qt message channel (qDebug, qWarning, ...) goes into the same file once
// installQtMessageHandler() ran, with levels QDEBUG, QINFO, QWARN, QCRITICAL and QFATAL.
// Until open() succeeded, lines go to standard error. Safe to call from every thread; every line
// is flushed as it is written.
class TLogger
{
public:
    // Opens the file for appending; false (and lines stay on standard error) when it cannot.
    static bool open(const QString &path);
    static void close();
    static void installQtMessageHandler();

    enum Level { Debug, Info, Warn, Error };
    static void write(Level level, const QString &text);
    // The thread's name in the log: set by the server for its worker threads.
    static void setThreadName(const QString &name);
};

void tDebug(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);
void tInfo(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);
void tWarn(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);
void tError(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

#endif // TLOGGER_H

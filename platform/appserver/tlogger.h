#ifndef TLOGGER_H
#define TLOGGER_H

#include <QString>
#include <QtGlobal>

// The application log (log/app.log of the web working directory).
//
// One line per message: "yyyy-MM-dd HH:mm:ss.zzz LEVEL [thread] text", the time local, its digits
// ASCII in every locale. The application log functions (tDebug and its siblings, printf-style)
// write lines of levels DEBUG, INFO, WARN and ERROR; the Qt message channel (qDebug, qWarning, ...)
// goes into the same file once installQtMessageHandler() ran, with levels QDEBUG, QINFO, QWARN,
// QCRITICAL and QFATAL. Until open() succeeded, lines go to standard error.
// Safe to call from every thread. Lines go through a BufferedWriter with a buffer per thread: each
// thread's lines keep their order, those of several threads interleave block by block, and the
// worker threads never wait for each other to log. The file receives them in blocks, at the latest
// a short moment after they were written, on flush() (the server's dispatcher flushes at the end of
// each request), on close(), at exit and before a fatal message ends the process. With setRotation()
// the file is rotated by size (RotatingLogFile).
class TLogger
{
public:
    // Opens the file for appending; false (and lines stay on standard error) when it cannot.
    static bool open(const QString &path);
    static void close();
    // No file grows past sizeLimit bytes; oldFiles moved-aside files are kept (0: no limit).
    static void setRotation(qint64 sizeLimit, int oldFiles);
    // Returns once every line written before the call is in the file.
    static void flush();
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

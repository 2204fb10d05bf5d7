/*
 * Writes log lines to the open file, or to stderr while none is open. Messages from
 * TLogger::write(), the printf-style functions and Qt's message handler all meet in writeLine(),
 * which builds the whole line before it takes logMutex. That mutex guards logFile, which open()
 * and close() may swap while other threads log, and keeps lines from mixing. The thread name is
 * thread_local and needs no lock.
 */
#include "tlogger.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <cstdarg>
#include <cstdio>

namespace {

QMutex logMutex;
QFile *logFile = nullptr;
thread_local QString threadName;

QString currentThreadName()
{
    if (!threadName.isEmpty())
        return threadName;
    // A thread without a name is shown by its id in hexadecimal.
    return QStringLiteral("0x%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
}

void writeLine(const char *level, const QString &text)
{
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8()
        + ' ' + level + " [" + currentThreadName().toUtf8() + "] " + text.toUtf8() + '\n';
    QMutexLocker lock(&logMutex);
    if (logFile) {
        logFile->write(line);
        // Hands each line to the system at once, so it isn't lost in QFile's buffer if the process
        // dies.
        logFile->flush();
    } else {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
}

void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    switch (type) {
    case QtDebugMsg: writeLine("QDEBUG", text); break;
    case QtInfoMsg: writeLine("QINFO", text); break;
    case QtWarningMsg: writeLine("QWARN", text); break;
    case QtCriticalMsg: writeLine("QCRITICAL", text); break;
    // Qt aborts the process after the handler returns from a fatal message, so the line must be
    // written by then.
    case QtFatalMsg: writeLine("QFATAL", text); break;
    }
}

const char *levelName(TLogger::Level level)
{
    switch (level) {
    case TLogger::Debug: return "DEBUG";
    case TLogger::Info: return "INFO";
    case TLogger::Warn: return "WARN";
    case TLogger::Error: return "ERROR";
    }
    return "DEBUG";
}

void writeFormatted(TLogger::Level level, const char *format, va_list args)
{
    // vasprintf() reads the format and %s arguments as UTF-8 char pointers; a QString has to be
    // converted before it is passed.
    writeLine(levelName(level), QString::vasprintf(format, args));
}

} // namespace

bool TLogger::open(const QString &path)
{
    auto *file = new QFile(path);
    // The new file is opened before the old one is given up, so a failed open() leaves logging as
    // it was.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete file;
        return false;
    }
    QMutexLocker lock(&logMutex);
    // Deleting the QFile also closes it; on the first open() the pointer is null and this does
    // nothing.
    delete logFile;
    logFile = file;
    return true;
}

void TLogger::close()
{
    QMutexLocker lock(&logMutex);
    delete logFile;
    logFile = nullptr;
}

void TLogger::installQtMessageHandler()
{
    qInstallMessageHandler(qtMessage);
}

void TLogger::write(Level level, const QString &text)
{
    writeLine(levelName(level), text);
}

void TLogger::setThreadName(const QString &name)
{
    threadName = name;
}

// C variadic arguments can't be passed on directly, so each generated function hands a va_list to
// writeFormatted().
#define T_LOG_FUNCTION(NAME, LEVEL)                                                                \
    void NAME(const char *format, ...)                                                             \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        writeFormatted(LEVEL, format, args);                                                       \
        va_end(args);                                                                              \
    }

T_LOG_FUNCTION(tDebug, TLogger::Debug)
T_LOG_FUNCTION(tInfo, TLogger::Info)
T_LOG_FUNCTION(tWarn, TLogger::Warn)
T_LOG_FUNCTION(tError, TLogger::Error)

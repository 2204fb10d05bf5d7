/*
 * Formats each message into one complete line and hands it to a shared BufferedWriter, whose sink
 * writes to the log file and sends the rest to standard error. The printf-style functions,
 * TLogger::write() and Qt's message channel all end in writeLine(), so their lines share one
 * layout. The thread label and the date text are cached per thread and need no lock. open() and
 * close() stop the writer before they touch the file, and only a successful open() starts it.
 */
#include "tlogger.h"

#include "asciitext.h"
#include "bufferedwriter.h"
#include "rotatinglogfile.h"

#include <QThread>
#include <QVarLengthArray>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace {

const int NanosecondsPerMillisecond = 1000000;
// Lines up to this many bytes stay on the stack; QVarLengthArray moves longer ones to the heap.
const int LineReserve = 512;
const int DateTimeLength = 19; // "yyyy-MM-dd HH:mm:ss"

// Everything in one object that is never destroyed: messages may come from static destructors.
struct Log {
    // Declared before the writer because members are built in this order and the writer's sink
    // uses the file.
    RotatingLogFile file;
    BufferedWriter writer{BufferedWriter::Order::PerThread, [this](const char *data, qsizetype size) {
        // What the file did not take goes to standard error.
        const qsizetype written = file.write(data, size);
        if (written < size)
            BufferedWriter::writeFully(STDERR_FILENO, data + written, size - written);
    }};
    // Set by the first successful open(), so that opening the log again does not register the exit
    // handler twice.
    std::atomic<bool> stopsAtExit{false};
};

Log &appLog()
{
    // Built on first use, even when that is in another file's static initializer, and only once
    // when several threads race here.
    static Log *const object = new Log;
    return *object;
}

void stopAtExit()
{
    appLog().writer.stop();
}

// The thread's name, else (while empty) its id in hex.
thread_local QByteArray threadLabel;

const QByteArray &currentThreadLabel()
{
    // An empty name set later brings the id back, because the label is rebuilt whenever it is
    // empty.
    if (threadLabel.isEmpty())
        threadLabel = QByteArrayLiteral("0x") + QByteArray::number(quintptr(QThread::currentThreadId()), 16);
    return threadLabel;
}

// The local date and time of one second as text, made again when the second changes.
struct SecondText {
    // No current clock reading equals -1, so a thread's first line fills the text.
    time_t second = -1;
    // Holds no terminating NUL; readers must pass DateTimeLength.
    char text[DateTimeLength];
};
thread_local SecondText secondText;

// Fills the field from its last digit backwards, padding with zeros, and returns the position
// after it: 7 in 3 digits gives "007".
char *putDigits(char *out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

void makeSecondText(SecondText &cache, time_t second)
{
    struct tm local = {};
    // The _r variant fills the caller's struct, so threads do not share localtime()'s static
    // result.
    localtime_r(&second, &local);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become "2024" and "01".
    char *out = putDigits(cache.text, local.tm_year + 1900, 4);
    *out++ = '-';
    out = putDigits(out, local.tm_mon + 1, 2);
    *out++ = '-';
    out = putDigits(out, local.tm_mday, 2);
    *out++ = ' ';
    out = putDigits(out, local.tm_hour, 2);
    *out++ = ':';
    out = putDigits(out, local.tm_min, 2);
    *out++ = ':';
    putDigits(out, local.tm_sec, 2);
    cache.second = second;
}

using Line = QVarLengthArray<char, LineReserve>;

// "yyyy-MM-dd HH:mm:ss.zzz" of now, local time, ASCII digits in every locale.
void appendTimeStamp(Line &line)
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != secondText.second)
        makeSecondText(secondText, now.tv_sec);
    line.append(secondText.text, DateTimeLength);
    char milliseconds[4] = {'.'};
    // 42000000 ns gives 42 and so ".042"; tv_nsec stays below one second, so three digits are
    // enough.
    putDigits(milliseconds + 1, int(now.tv_nsec / NanosecondsPerMillisecond), 3);
    line.append(milliseconds, 4);
}

// Tries the cheap case first: room for one byte per UTF-16 unit, filled by copyAscii(). When that
// returns false, the line is cut back to its old length and the text appended as UTF-8, which may
// need more bytes than units.
void appendText(Line &line, const QString &text)
{
    const int start = line.size();
    line.resize(start + text.size());
    if (copyAscii(text, line.data() + start))
        return;
    line.resize(start);
    const QByteArray utf8 = text.toUtf8();
    line.append(utf8.constData(), utf8.size());
}

void appendLatin1(Line &line, const char *text)
{
    line.append(text, int(qstrlen(text)));
}

void writeLine(const char *level, const QString &text, bool fatal = false)
{
    Line line;
    appendTimeStamp(line);
    line.append(' ');
    appendLatin1(line, level);
    appendLatin1(line, " [");
    const QByteArray &label = currentThreadLabel();
    line.append(label.constData(), label.size());
    appendLatin1(line, "] ");
    appendText(line, text);
    line.append('\n');
    Log &out = appLog();
    out.writer.append(line.constData(), line.size());
    // Qt ends the process once the handler returns from a fatal message, so the line must leave
    // the buffer now.
    if (fatal)
        out.writer.flush();
}

void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    switch (type) {
    case QtDebugMsg: writeLine("QDEBUG", text); break;
    case QtInfoMsg: writeLine("QINFO", text); break;
    case QtWarningMsg: writeLine("QWARN", text); break;
    case QtCriticalMsg: writeLine("QCRITICAL", text); break;
    case QtFatalMsg: writeLine("QFATAL", text, true); break;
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
    // Reached only by a value outside the enum.
    return "DEBUG";
}

void writeFormatted(TLogger::Level level, const char *format, va_list args)
{
    writeLine(levelName(level), QString::vasprintf(format, args));
}

} // namespace

bool TLogger::open(const QString &path)
{
    Log &out = appLog();
    out.writer.stop();
    if (!out.file.open(path))
        return false;
    out.writer.start();
    // exchange() returns the previous value, so just one caller ever sees false and registers the
    // handler.
    if (!out.stopsAtExit.exchange(true))
        std::atexit(stopAtExit);
    return true;
}

void TLogger::close()
{
    Log &out = appLog();
    // The writer stops while the file is still open to take its remaining lines.
    out.writer.stop();
    out.file.close();
}

void TLogger::setRotation(qint64 sizeLimit, int oldFiles)
{
    appLog().file.setRotation(sizeLimit, oldFiles);
}

void TLogger::flush()
{
    appLog().writer.flush();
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
    // Changes the calling thread's label only, so it must run on the thread being named.
    threadLabel = name.toUtf8();
}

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

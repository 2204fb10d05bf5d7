#include "bufferedmessageoutput.h"

#include "asciitext.h"
#include "bufferedwriter.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

void writeAll(const char *data, qsizetype size)
{
    BufferedWriter::writeFully(STDERR_FILENO, data, size);
}

// Everything in one object that is never destroyed: messages may come from static destructors.
struct Output {
    BufferedWriter writer{BufferedWriter::Order::Arrival, writeAll};
    std::atomic<bool> installed{false};
    bool customPattern = false;
};

Output &output()
{
    static Output *const object = new Output;
    return *object;
}

void stopAtExit()
{
    output().writer.stop();
}

// A message that the default output writes as it is, without pattern or category.
bool isPlain(const Output &out, const QMessageLogContext &context)
{
    return !out.customPattern && (!context.category || std::strcmp(context.category, "default") == 0);
}

// The message and a line end in buffer when all its characters are ASCII. False for any other.
bool appendAsciiLine(QByteArray &buffer, const QString &message)
{
    const int size = message.size();
    buffer.resize(size + 1);
    if (!copyAscii(message, buffer.data()))
        return false;
    buffer[size] = '\n';
    return true;
}

// The text of Qt's default output for one message, line end included.
QByteArray messageLine(const Output &out, QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Without a pattern of the user's, the default output is the message alone for the default
    // category and "CATEGORY: message" for any other.
    if (isPlain(out, context)) {
        QByteArray line;
        if (appendAsciiLine(line, message))
            return line;
        return message.toLocal8Bit() + '\n';
    }
    const QString formatted = qFormatLogMessage(type, context, message);
    return formatted.isNull() ? QByteArray() : formatted.toLocal8Bit() + '\n';
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Output &out = output();
    const QByteArray line = messageLine(out, type, context, message);
    if (line.isEmpty())
        return;
    out.writer.append(line.constData(), line.size());
    if (type == QtFatalMsg)
        out.writer.flush();
}

} // namespace

void BufferedMessageOutput::install()
{
    Output &out = output();
    if (out.installed.exchange(true))
        return;
    out.customPattern = qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN");
    out.writer.start();
    std::atexit(stopAtExit);
    qInstallMessageHandler(handler);
}

void BufferedMessageOutput::flush()
{
    output().writer.flush();
}

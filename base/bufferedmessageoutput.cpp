#include "bufferedmessageoutput.h"

#include "asciitext.h"
#include "bufferedwriter.h"

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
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

const int LineReserve = 512;

using Line = QVarLengthArray<char, LineReserve>;

void appendBytes(Line &line, const QByteArray &bytes)
{
    line.append(bytes.constData(), bytes.size());
}

// The message in the local encoding; its ASCII characters copied as they are.
void appendLocal(Line &line, const QString &message)
{
    line.resize(message.size());
    if (!copyAscii(message, line.data())) {
        line.clear();
        appendBytes(line, message.toLocal8Bit());
    }
}

// The text of Qt's default output for one message, line end included; false for none.
bool makeLine(Line &line, const Output &out, QtMsgType type, const QMessageLogContext &context,
              const QString &message)
{
    // Without a pattern of the user's, the default output is the message alone for the default
    // category and "CATEGORY: message" for any other.
    if (isPlain(out, context)) {
        appendLocal(line, message);
    } else {
        const QString formatted = qFormatLogMessage(type, context, message);
        if (formatted.isNull())
            return false;
        appendBytes(line, formatted.toLocal8Bit());
    }
    line.append('\n');
    return true;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Output &out = output();
    Line line;
    if (!makeLine(line, out, type, context, message))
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

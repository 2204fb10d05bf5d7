#include "bufferedmessageoutput.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Everything in one object that is never destroyed: messages may come from static destructors.
struct Output {
    std::mutex bufferLock;     // buffer, running, stopping
    std::mutex writeLock;      // held while a block is written, so blocks keep their order
    std::condition_variable wake;
    QByteArray buffer;
    bool running = false;
    bool stopping = false;
    bool customPattern = false;
    std::thread writer;
};

Output &output()
{
    static Output *const object = new Output;
    return *object;
}

void writeAll(const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= written;
    }
}

// Takes the buffer and writes it, in the order in which blocks were taken.
void writeBuffered(Output &out)
{
    std::lock_guard<std::mutex> writing(out.writeLock);
    QByteArray block;
    {
        std::lock_guard<std::mutex> lock(out.bufferLock);
        block.swap(out.buffer);
    }
    writeAll(block.constData(), block.size());
}

void writerLoop()
{
    Output &out = output();
    std::unique_lock<std::mutex> lock(out.bufferLock);
    while (!out.stopping) {
        out.wake.wait(lock, [&] { return out.stopping || !out.buffer.isEmpty(); });
        // Gather what follows for a moment, unless the block is full already.
        out.wake.wait_for(lock, std::chrono::milliseconds(BufferedMessageOutput::flushDelayMs),
                          [&] { return out.stopping || out.buffer.size() >= BufferedMessageOutput::blockBytes; });
        lock.unlock();
        writeBuffered(out);
        lock.lock();
    }
}

void stopAtExit()
{
    Output &out = output();
    {
        std::lock_guard<std::mutex> lock(out.bufferLock);
        if (!out.running)
            return;
        out.stopping = true;
        out.running = false;
    }
    out.wake.notify_all();
    out.writer.join();
    writeBuffered(out);
}

// A message that the default output writes as it is, without pattern or category.
bool isPlain(const Output &out, const QMessageLogContext &context)
{
    return !out.customPattern && (!context.category || std::strcmp(context.category, "default") == 0);
}

// The text of Qt's default output for one message, line end included.
QByteArray messageLine(const Output &out, QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Without a pattern of the user's, the default output is the message alone for the default
    // category and "CATEGORY: message" for any other.
    if (isPlain(out, context))
        return message.toLocal8Bit() + '\n';
    const QString formatted = qFormatLogMessage(type, context, message);
    return formatted.isNull() ? QByteArray() : formatted.toLocal8Bit() + '\n';
}

// Appends the message and a line end when all its characters are ASCII: their bytes are the same
// in every locale's encoding. False, with the buffer as it was, for any other message.
bool appendAsciiLine(QByteArray &buffer, const QString &message)
{
    const int start = buffer.size();
    const int size = message.size();
    buffer.resize(start + size + 1);
    char *bytes = buffer.data() + start;
    const QChar *characters = message.constData();
    for (int i = 0; i < size; ++i) {
        const ushort character = characters[i].unicode();
        if (character >= 0x80) {
            buffer.resize(start);
            return false;
        }
        bytes[i] = static_cast<char>(character);
    }
    bytes[size] = '\n';
    return true;
}

// Wakes the writer when the buffer was empty or has just filled a block; true when the writer
// cannot keep up, so that the message's thread writes the buffer itself rather than the buffer
// growing.
bool buffered(Output &out, int sizeBefore)
{
    const int full = BufferedMessageOutput::blockBytes;
    if (sizeBefore == 0 || (sizeBefore < full && out.buffer.size() >= full))
        out.wake.notify_one();
    return out.buffer.size() >= 16 * BufferedMessageOutput::blockBytes;
}

// The usual message (plain, ASCII, not fatal, the output running) copied straight into the
// buffer; false when the message needs the general road.
bool appendPlain(Output &out, QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg || !isPlain(out, context))
        return false;
    bool writeNow = false;
    {
        std::lock_guard<std::mutex> lock(out.bufferLock);
        if (!out.running)
            return false;
        const int sizeBefore = out.buffer.size();
        if (!appendAsciiLine(out.buffer, message))
            return false;
        writeNow = buffered(out, sizeBefore);
    }
    if (writeNow)
        writeBuffered(out);
    return true;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Output &out = output();
    if (appendPlain(out, type, context, message))
        return;
    const QByteArray line = messageLine(out, type, context, message);
    if (line.isEmpty())
        return;
    bool writeNow = type == QtFatalMsg;
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(out.bufferLock);
        running = out.running;
        if (running) {
            const int sizeBefore = out.buffer.size();
            out.buffer += line;
            writeNow = buffered(out, sizeBefore) || writeNow;
        }
    }
    if (!running) {
        std::lock_guard<std::mutex> writing(out.writeLock);
        writeAll(line.constData(), line.size());
        return;
    }
    if (writeNow)
        writeBuffered(out);
}

} // namespace

void BufferedMessageOutput::install()
{
    Output &out = output();
    {
        std::lock_guard<std::mutex> lock(out.bufferLock);
        if (out.running || out.stopping)
            return;
        out.customPattern = qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN");
        out.running = true;
        out.writer = std::thread(writerLoop);
    }
    std::atexit(stopAtExit);
    qInstallMessageHandler(handler);
}

void BufferedMessageOutput::flush()
{
    writeBuffered(output());
}

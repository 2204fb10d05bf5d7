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

// The text of Qt's default output for one message, line end included.
QByteArray messageLine(const Output &out, QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Without a pattern of the user's, the default output is the message alone for the default
    // category and "CATEGORY: message" for any other.
    if (!out.customPattern && (!context.category || std::strcmp(context.category, "default") == 0))
        return message.toLocal8Bit() + '\n';
    const QString formatted = qFormatLogMessage(type, context, message);
    return formatted.isNull() ? QByteArray() : formatted.toLocal8Bit() + '\n';
}

// A message that the default output writes as it is, and whose characters are all ASCII: its
// bytes are the same in every locale's encoding, so it is copied into the buffer directly.
bool isPlainAscii(const Output &out, const QMessageLogContext &context, const QString &message)
{
    if (out.customPattern || (context.category && std::strcmp(context.category, "default") != 0))
        return false;
    const ushort *characters = message.utf16();
    for (int i = 0, size = message.size(); i < size; ++i) {
        if (characters[i] >= 0x80)
            return false;
    }
    return true;
}

void appendAsciiLine(QByteArray &buffer, const QString &message)
{
    const int start = buffer.size();
    const int size = message.size();
    buffer.resize(start + size + 1);
    char *bytes = buffer.data() + start;
    const ushort *characters = message.utf16();
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(characters[i]);
    bytes[size] = '\n';
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Output &out = output();
    const bool ascii = isPlainAscii(out, context, message);
    const QByteArray line = ascii ? QByteArray() : messageLine(out, type, context, message);
    if (!ascii && line.isEmpty())
        return;
    bool writeNow = type == QtFatalMsg;
    bool buffered = false;
    {
        std::lock_guard<std::mutex> lock(out.bufferLock);
        buffered = out.running;
        if (buffered) {
            const bool wasEmpty = out.buffer.isEmpty();
            if (ascii)
                appendAsciiLine(out.buffer, message);
            else
                out.buffer += line;
            if (wasEmpty || out.buffer.size() >= BufferedMessageOutput::blockBytes)
                out.wake.notify_one();
            // A writer that cannot keep up slows the messages down rather than the buffer growing.
            writeNow = writeNow || out.buffer.size() >= 16 * BufferedMessageOutput::blockBytes;
        }
    }
    if (!buffered) {
        const QByteArray unbuffered = ascii ? message.toLatin1() + '\n' : line;
        std::lock_guard<std::mutex> writing(out.writeLock);
        writeAll(unbuffered.constData(), unbuffered.size());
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

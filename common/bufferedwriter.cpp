/*
 * Collects appended text in a memory buffer and lets one thread pass it to the output in blocks,
 * so that callers seldom wait for the output itself. Text goes from append() into buffer, is
 * swapped into spare by writerLoop() and reaches the output through handOut(). The two byte
 * counters tell flush() when its text has gone out. Without a running writer, append() calls the
 * output directly.
 */
#include "bufferedwriter.h"

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

struct BufferedWriter::State {
    explicit State(Output output) : output(std::move(output)) {}

    Output output;
    std::mutex outputLock;             // one output call at a time
    mutable std::mutex lock;           // everything below
    std::condition_variable wake;      // the writer: text, a flush or the stop waits
    std::condition_variable handed;    // flushes and full buffers: the writer has taken text
    QByteArray buffer;
    QByteArray spare;                  // the block being written, kept for its capacity
    qint64 appendedBytes = 0;
    qint64 handedBytes = 0;
    int flushWaiters = 0;
    bool running = false;
    bool stopping = false;
    std::thread writer;
};

BufferedWriter::BufferedWriter(Output output) : state(new State(std::move(output)))
{
}

BufferedWriter::~BufferedWriter()
{
    stop();
}

void BufferedWriter::start()
{
    std::lock_guard<std::mutex> lock(state->lock);
    if (state->running || state->stopping)
        return;
    state->running = true;
    state->buffer.reserve(2 * blockBytes);
    state->spare.reserve(2 * blockBytes);
    state->writer = std::thread([this] { writerLoop(); });
}

void BufferedWriter::stop()
{
    {
        std::lock_guard<std::mutex> lock(state->lock);
        if (!state->running || state->stopping)
            return;
        state->stopping = true;
    }
    state->wake.notify_all();
    // Joined without holding the lock, because the writer must take it to empty the buffer and
    // leave its loop.
    state->writer.join();
    // What was appended after the writer's last look goes out here.
    QByteArray rest;
    {
        std::lock_guard<std::mutex> lock(state->lock);
        rest.swap(state->buffer);
        // Equal counters keep a flush after a later start() from waiting for bytes that this
        // writer never counted.
        state->handedBytes = state->appendedBytes;
        state->running = false;
        state->stopping = false;
    }
    state->handed.notify_all();
    if (!rest.isEmpty())
        handOut(rest.constData(), rest.size());
}

bool BufferedWriter::isRunning() const
{
    std::lock_guard<std::mutex> lock(state->lock);
    return state->running;
}

void BufferedWriter::handOut(const char *data, qsizetype size)
{
    std::lock_guard<std::mutex> lock(state->outputLock);
    state->output(data, size);
}

void BufferedWriter::writerLoop()
{
    State &s = *state;
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        s.wake.wait(lock, [&] { return s.stopping || !s.buffer.isEmpty(); });
        // Empty here means that a stop was asked for; while text remains, the loop goes on writing
        // even when stopping.
        if (s.buffer.isEmpty())
            break;
        // Gather what follows for a moment, unless the block is full or someone waits for it.
        s.wake.wait_for(lock, std::chrono::milliseconds(flushDelayMs),
                        [&] { return s.stopping || s.flushWaiters > 0 || s.buffer.size() >= blockBytes; });
        // spare is empty at this point, so appends go on into an empty buffer while the output
        // runs unlocked.
        s.spare.swap(s.buffer);
        lock.unlock();
        handOut(s.spare.constData(), s.spare.size());
        lock.lock();
        s.handedBytes += s.spare.size();
        s.spare.resize(0);
        s.handed.notify_all();
    }
}

void BufferedWriter::append(const char *data, qsizetype size)
{
    State &s = *state;
    std::unique_lock<std::mutex> lock(s.lock);
    // The limit is tested before the text is added, so one append can carry the buffer past it.
    s.handed.wait(lock, [&] { return s.buffer.size() < bufferLimit || !s.running; });
    if (!s.running) {
        lock.unlock();
        handOut(data, size);
        return;
    }
    const int before = s.buffer.size();
    s.buffer.append(data, int(size));
    s.appendedBytes += size;
    // Only two changes matter to the writer: the first text ends its idle wait, and reaching
    // blockBytes ends its gathering early.
    if (before == 0 || (before < blockBytes && s.buffer.size() >= blockBytes))
        s.wake.notify_one();
}

void BufferedWriter::flush()
{
    State &s = *state;
    std::unique_lock<std::mutex> lock(s.lock);
    // Text appended by others after this point does not lengthen the wait.
    const qint64 target = s.appendedBytes;
    if (!s.running || s.handedBytes >= target)
        return;
    ++s.flushWaiters;
    s.wake.notify_one();
    s.handed.wait(lock, [&] { return s.handedBytes >= target || !s.running; });
    --s.flushWaiters;
}

qsizetype BufferedWriter::writeFully(int fd, const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size_t(size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A short write goes on where it ended: if 4 of 10 bytes were taken, the next call offers
        // the other 6. A result below size means that a write failed.
        done += written;
    }
    return done;
}

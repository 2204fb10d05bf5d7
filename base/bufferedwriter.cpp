#include "bufferedwriter.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const int ThreadSlots = 4;

// The text of one thread that the writer has not taken yet.
struct Shard {
    std::mutex lock;  // text
    QByteArray text;
    bool owned = false;  // a running thread appends to it (guarded by the writer's lock)
};

} // namespace

struct BufferedWriter::State {
    State(Order order, Output output) : order(order), output(std::move(output)) {}
    ~State()
    {
        for (Shard *shard : shards)
            delete shard;
    }

    const Order order;
    Output output;
    std::mutex outputLock;             // one output call at a time
    std::mutex collectLock;            // one collection at a time, so a thread's blocks keep their order
    std::mutex lock;                   // everything below but pendingBytes and running
    std::condition_variable wake;      // the writer: text, a flush or the stop waits
    std::condition_variable passed;    // flushes and full buffers: a pass has ended
    std::vector<Shard *> shards;       // the first is shared (by every thread in Order::Arrival)
    std::atomic<qint64> pendingBytes{0}; // appended and not yet handed to the output
    std::atomic<bool> running{false};
    qint64 passesStarted = 0;
    qint64 passesDone = 0;
    int flushWaiters = 0;
    bool stopping = false;
    std::atomic<bool> destroyed{false}; // the BufferedWriter is gone; threads may still hold the state
    std::thread writer;
};

namespace {

// The shards of the calling thread, one per writer it appended to; handed back at its end.
struct ThreadShards {
    std::shared_ptr<BufferedWriter::State> states[ThreadSlots];
    Shard *shards[ThreadSlots] = {};
    ~ThreadShards();
};

// Set once the thread's shards were handed back: later text of the thread takes the shared one.
thread_local bool threadEnding = false;
thread_local ThreadShards threadShards;

} // namespace

// The calling thread's shard of this writer.
static Shard *shardOf(const std::shared_ptr<BufferedWriter::State> &state)
{
    BufferedWriter::State &s = *state;
    if (s.order == BufferedWriter::Order::Arrival || threadEnding)
        return s.shards.front();
    ThreadShards &mine = threadShards;
    int freeSlot = -1;
    for (int i = 0; i < ThreadSlots; ++i) {
        if (mine.states[i] == state)
            return mine.shards[i];
        if (freeSlot < 0 && (!mine.states[i] || mine.states[i]->destroyed))
            freeSlot = i;
    }
    if (freeSlot < 0)
        return s.shards.front();
    if (mine.states[freeSlot])
        mine.states[freeSlot].reset();
    std::lock_guard<std::mutex> guard(s.lock);
    Shard *shard = nullptr;
    for (size_t i = 1; i < s.shards.size() && !shard; ++i) {
        if (!s.shards[i]->owned)
            shard = s.shards[i];
    }
    if (!shard) {
        shard = new Shard;
        s.shards.push_back(shard);
    }
    shard->owned = true;
    mine.states[freeSlot] = state;
    mine.shards[freeSlot] = shard;
    return shard;
}

ThreadShards::~ThreadShards()
{
    threadEnding = true;
    for (int i = 0; i < ThreadSlots; ++i) {
        if (!states[i])
            continue;
        std::lock_guard<std::mutex> guard(states[i]->lock);
        shards[i]->owned = false;
    }
}

BufferedWriter::BufferedWriter(Order order, Output output) : state(new State(order, std::move(output)))
{
    state->shards.push_back(new Shard);
    state->shards.front()->owned = true;
}

BufferedWriter::~BufferedWriter()
{
    stop();
    state->destroyed = true;
}

void BufferedWriter::start()
{
    std::lock_guard<std::mutex> lock(state->lock);
    if (state->running || state->stopping)
        return;
    state->running = true;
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
    state->writer.join();
    {
        std::lock_guard<std::mutex> lock(state->lock);
        state->running = false;
        state->stopping = false;
    }
    state->passed.notify_all();
    // What was appended after the writer's last pass goes out here.
    collect();
}

void BufferedWriter::handOut(const char *data, qsizetype size)
{
    std::lock_guard<std::mutex> lock(state->outputLock);
    state->output(data, size);
}

void BufferedWriter::collect()
{
    std::lock_guard<std::mutex> collecting(state->collectLock);
    std::vector<Shard *> shards;
    {
        std::lock_guard<std::mutex> lock(state->lock);
        shards = state->shards;
    }
    for (Shard *shard : shards) {
        QByteArray block;
        {
            std::lock_guard<std::mutex> lock(shard->lock);
            block.swap(shard->text);
        }
        if (block.isEmpty())
            continue;
        handOut(block.constData(), block.size());
        state->pendingBytes -= block.size();
    }
}

void BufferedWriter::writerLoop()
{
    State &s = *state;
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        s.wake.wait(lock, [&] { return s.stopping || s.flushWaiters > 0 || s.pendingBytes > 0; });
        if (s.stopping && s.pendingBytes == 0)
            break;
        // Gather what follows for a moment, unless a block is full or someone waits for it.
        s.wake.wait_for(lock, std::chrono::milliseconds(flushDelayMs),
                        [&] { return s.stopping || s.flushWaiters > 0 || s.pendingBytes >= blockBytes; });
        const qint64 pass = ++s.passesStarted;
        lock.unlock();
        collect();
        lock.lock();
        s.passesDone = pass;
        s.passed.notify_all();
    }
}

void BufferedWriter::append(const char *data, qsizetype size)
{
    State &s = *state;
    if (!s.running) {
        handOut(data, size);
        return;
    }
    Shard *shard = shardOf(state);
    {
        std::lock_guard<std::mutex> lock(shard->lock);
        shard->text.append(data, int(size));
    }
    const qint64 before = s.pendingBytes.fetch_add(size);
    if (before == 0 || (before < blockBytes && before + size >= blockBytes)) {
        std::lock_guard<std::mutex> lock(s.lock);
        s.wake.notify_one();
    }
    if (before + size >= bufferLimit) {
        // The output is slower than the appending threads: wait until the writer took the text.
        std::unique_lock<std::mutex> lock(s.lock);
        s.passed.wait(lock, [&] { return s.pendingBytes < bufferLimit || !s.running; });
    }
    // Stopped meanwhile: the writer's last pass may have missed this text.
    if (!s.running)
        collect();
}

void BufferedWriter::flush()
{
    State &s = *state;
    std::unique_lock<std::mutex> lock(s.lock);
    if (!s.running || s.pendingBytes == 0)
        return;
    // A pass that starts from now on takes every text appended before.
    const qint64 target = s.passesStarted + 1;
    ++s.flushWaiters;
    s.wake.notify_one();
    s.passed.wait(lock, [&] { return s.passesDone >= target || !s.running; });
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
        done += written;
    }
    return done;
}

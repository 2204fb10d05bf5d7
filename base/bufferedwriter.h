// BufferedWriter: text handed to an output in large blocks by a writer thread of its own.
//
// Contract:
// - append() copies its bytes into a buffer under a short lock; the writer thread hands the buffers
//   to the output in blocks. An append is never cut in two. With Order::Arrival all threads share
//   one buffer and the output has the appends in the order in which they came, across threads.
//   With Order::PerThread each thread has a buffer of its own (its lock shared with the writer
//   thread only): the text of each thread keeps its order, the texts of several threads interleave
//   block by block, and threads that append at once never wait for each other.
// - A block goes out at the latest flushDelayMs after its first byte, at once when the buffer
//   holds blockBytes, on flush() and on stop().
// - flush() returns once everything appended before it has been handed to the output. It wakes the
//   writer thread and waits for it; no thread but the writer does I/O while it runs.
// - When the buffer holds bufferLimit bytes (the output is slower than the appending threads), an
//   append waits until the writer has taken the buffer.
// - Before start() and after stop(), append() hands its bytes to the output at once.
// - The output is called from one thread at a time; it must not append to the same writer.
// - Any thread may append, flush, start and stop.
#ifndef BUFFEREDWRITER_H
#define BUFFEREDWRITER_H

#include <QtGlobal>

#include <functional>
#include <memory>

class BufferedWriter
{
public:
    using Output = std::function<void(const char *data, qsizetype size)>;

    static constexpr int blockBytes = 1 << 16;
    static constexpr int flushDelayMs = 20;
    static constexpr int bufferLimit = 16 * blockBytes;

    enum class Order { Arrival, PerThread };

    BufferedWriter(Order order, Output output);
    // Stops the writer thread (what is buffered is written first).
    ~BufferedWriter();
    BufferedWriter(const BufferedWriter &) = delete;
    BufferedWriter &operator=(const BufferedWriter &) = delete;

    // Starts the writer thread; nothing when it runs already.
    void start();
    // Writes what is buffered and ends the writer thread; nothing when it does not run.
    void stop();

    void append(const char *data, qsizetype size);
    void flush();

    // Writes all of data to the file descriptor (again after an interrupted or partial write);
    // the bytes written, fewer on an error.
    static qsizetype writeFully(int fd, const char *data, qsizetype size);

    // The writer's state; opaque outside its source.
    struct State;

private:
    void writerLoop();
    // Hands every thread's buffered text to the output.
    void collect();
    void handOut(const char *data, qsizetype size);

    std::shared_ptr<State> state;
};

#endif // BUFFEREDWRITER_H

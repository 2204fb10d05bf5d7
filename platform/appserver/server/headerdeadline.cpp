/*
 * Keeps one entry per open connection in a map and lets a checker thread shut down those whose
 * deadline has passed. The reporting methods only change the map under the mutex, and run() scans
 * it under the same mutex, so an entry erased by closed() can no longer be shut down.
 */
#include "headerdeadline.h"

#include "tlogger.h"

#include <sys/socket.h>

namespace {

// How often the deadlines are checked: how late past its deadline a connection may be closed.
const std::chrono::milliseconds CheckInterval(100);

} // namespace

HeaderDeadline::HeaderDeadline(std::chrono::seconds timeout) : timeout(timeout)
{
}

HeaderDeadline::~HeaderDeadline()
{
    stop();
}

void HeaderDeadline::start()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (checker.joinable())
        return;
    stopping = false;
    checker = std::thread(&HeaderDeadline::run, this);
}

void HeaderDeadline::stop()
{
    {
        // Set under the mutex, or the checker could test the flag, miss the wake-up and sleep
        // another interval. The join below comes after the unlock because run() needs the mutex to
        // finish.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (checker.joinable())
        checker.join();
}

void HeaderDeadline::opened(const void *connection, int socket)
{
    std::lock_guard<std::mutex> lock(mutex);
    watches[connection] = Watch{socket, true, Clock::now() + timeout};
}

void HeaderDeadline::headerReceived(const void *connection)
{
    wait(connection, false);
}

void HeaderDeadline::requestEnded(const void *connection)
{
    wait(connection, true);
}

void HeaderDeadline::closed(const void *connection)
{
    std::lock_guard<std::mutex> lock(mutex);
    watches.erase(connection);
}

void HeaderDeadline::wait(const void *connection, bool waiting)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto watch = watches.find(connection);
    if (watch == watches.end())
        return;
    watch->second.waiting = waiting;
    watch->second.deadline = Clock::now() + timeout;
}

void HeaderDeadline::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!wake.wait_for(lock, CheckInterval, [this] { return stopping; })) {
        const Clock::time_point now = Clock::now();
        int late = 0;
        for (auto &entry : watches) {
            Watch &watch = entry.second;
            if (!watch.waiting || now < watch.deadline)
                continue;
            // Keeps the next checks from shutting down and counting this connection again while
            // its entry awaits closed().
            watch.waiting = false;
            ::shutdown(watch.socket, SHUT_RDWR);
            ++late;
        }
        if (late == 0)
            continue;
        // Logging happens without the mutex, so that a slow log does not hold up the threads
        // reporting connections.
        lock.unlock();
        tWarn("%d connections closed: no whole request header within %lld s", late,
              static_cast<long long>(timeout.count()));
        lock.lock();
    }
}

#ifndef HEADERDEADLINE_H
#define HEADERDEADLINE_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

// A deadline for each connection's request header that a trickle of bytes cannot extend: a
// connection that has not delivered a whole header within `timeout` of its start (opened) or of
// the end of its previous request (requestEnded) is shut down (both directions), so that its
// server notices and closes it.
//
// The server reports every connection: opened when accepted, headerReceived when its header is
// whole, requestEnded when a request on it has ended, closed before its socket is closed (the
// descriptor stays valid until then, so it is never shut down once reused). All of them may be
// called from any thread; a thread of its own checks the deadlines between start() and stop().
class HeaderDeadline
{
public:
    explicit HeaderDeadline(std::chrono::seconds timeout);
    ~HeaderDeadline();
    HeaderDeadline(const HeaderDeadline &) = delete;
    HeaderDeadline &operator=(const HeaderDeadline &) = delete;

    void start();
    void stop();

    void opened(const void *connection, int socket);
    void headerReceived(const void *connection);
    void requestEnded(const void *connection);
    void closed(const void *connection);

private:
    using Clock = std::chrono::steady_clock;
    struct Watch
    {
        int socket;
        bool waiting;
        Clock::time_point deadline;
    };

    void run();
    void wait(const void *connection, bool waiting);

    const std::chrono::seconds timeout;
    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<const void *, Watch> watches;
    bool stopping = false;
    std::thread checker;
};

#endif // HEADERDEADLINE_H

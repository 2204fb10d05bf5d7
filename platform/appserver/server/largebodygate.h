#ifndef LARGEBODYGATE_H
#define LARGEBODYGATE_H

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

struct MHD_Connection;

// Bounds how many requests with large bodies are parsed and answered at once: at most `slots`
// (their bodies are already read when they reach the gate). A request that finds every slot taken has its connection suspended and queued;
// a slot given back goes to the first one queued: its `granted` flag is set and its connection
// resumed, so that its request handler runs again. The daemon must allow suspending
// (MHD_ALLOW_SUSPEND_RESUME).
//
// enter() is called from the connection's request handler; leave() once for each request granted
// a slot; cancel() for a queued request that ends without one; openAll() at shut-down grants every
// queued request and every later one, without bound.
class LargeBodyGate
{
public:
    explicit LargeBodyGate(int slots) : freeSlots(slots) {}
    LargeBodyGate(const LargeBodyGate &) = delete;
    LargeBodyGate &operator=(const LargeBodyGate &) = delete;

    // True: granted at once. False: suspended and queued until granted.
    bool enter(MHD_Connection *connection, std::atomic<bool> *granted);
    void leave();
    void cancel(MHD_Connection *connection);
    void openAll();

private:
    using Waiter = std::pair<MHD_Connection *, std::atomic<bool> *>;

    void grant(const Waiter &waiter);

    std::mutex mutex;
    int freeSlots;
    bool open = false;
    std::deque<Waiter> queued;
};

#endif // LARGEBODYGATE_H

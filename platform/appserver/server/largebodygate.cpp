/*
 * Hands out slots in order of arrival; one mutex guards the count, the queue and the open flag,
 * and a queued connection stays suspended until grant() resumes it.
 */
#include "largebodygate.h"

#include <microhttpd.h>

#include <algorithm>

bool LargeBodyGate::enter(MHD_Connection *connection, std::atomic<bool> *granted)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (open || freeSlots > 0) {
        if (!open)
            --freeSlots;
        granted->store(true);
        return true;
    }
    // Suspended under the lock: a slot given back meanwhile cannot resume it before this.
    MHD_suspend_connection(connection);
    queued.emplace_back(connection, granted);
    return false;
}

void LargeBodyGate::leave()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (open)
        return;
    if (queued.empty()) {
        ++freeSlots;
        return;
    }
    // The slot passes straight to the waiter, so freeSlots stays as it is: with 2 slots taken and
    // a third request queued, leave() keeps it at 0.
    grant(queued.front());
    queued.pop_front();
}

void LargeBodyGate::cancel(MHD_Connection *connection)
{
    std::lock_guard<std::mutex> lock(mutex);
    queued.erase(std::remove_if(queued.begin(), queued.end(),
                                [connection](const Waiter &waiter) { return waiter.first == connection; }),
                 queued.end());
}

void LargeBodyGate::openAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    for (const Waiter &waiter : queued)
        grant(waiter);
    queued.clear();
}

void LargeBodyGate::grant(const Waiter &waiter)
{
    // Set before the resume, since the handler may run again on another thread at once and must
    // find its flag true.
    waiter.second->store(true);
    MHD_resume_connection(waiter.first);
}

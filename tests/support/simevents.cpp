/*
 * Collects the callbacks in one recorder for the whole process, since the callback's signature has
 * no room for a context pointer. deliver() writes and the readers copy under mutex_, so a test can
 * read while events arrive on another thread.
 */
#include "simevents.h"

#include <chrono>

SimEvents &SimEvents::instance()
{
    static SimEvents events;
    return events;
}

void SimEvents::handler(TQ5_eSDKStatus code, int jobNumber, int value1, int value2)
{
    instance().deliver(int(code), jobNumber, value1, value2);
}

// The calling thread becomes the one onCallerThread is compared with. running_ is kept, because a
// callback still in its reaction will count it down.
void SimEvents::reset(std::function<void(int code, int jobNumber)> reaction)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    trace_.clear();
    reaction_ = std::move(reaction);
    owner_ = std::this_thread::get_id();
}

QList<SimEvents::Event> SimEvents::events()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<Event> out;
    for (const Event &e : events_)
        out.append(e);
    return out;
}

QStringList SimEvents::trace()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList out;
    for (const std::string &t : trace_)
        out.append(QString::fromStdString(t));
    return out;
}

QList<int> SimEvents::codes()
{
    QList<int> out;
    for (const Event &e : events())
        out.append(e.code);
    return out;
}

bool SimEvents::waitFor(int code, int from, int timeoutMs)
{
    // An event already recorded ends the wait at once, even while its reaction is still running.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (size_t i = size_t(qMax(0, from)); i < events_.size(); ++i)
            if (events_[i].code == code)
                return true;
        return false;
    });
}

void SimEvents::deliver(int code, int jobNumber, int value1, int value2)
{
    // The reaction is copied and runs without the lock, so it can itself call events() or reset();
    // with mutex_ held that would deadlock.
    std::function<void(int, int)> reaction;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(Event{code, jobNumber, value1, value2, std::this_thread::get_id() == owner_, running_});
        trace_.push_back("enter " + std::to_string(code));
        ++running_;
        reaction = reaction_;
    }
    if (reaction)
        reaction(code, jobNumber);
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    trace_.push_back("exit " + std::to_string(code));
    changed_.notify_all();
}

// Records the simulated instrument's events as a registered callback sees them, and lets a test
// react inside the callback.
#ifndef SIMEVENTS_H
#define SIMEVENTS_H

#include "TQ5SDK.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SimEvents
{
public:
    struct Event
    {
        int code, jobNumber, value1, value2;
        bool onCallerThread; // delivered on the thread that created the recorder
        int nestedDepth;     // callbacks running when this one started (0 expected)
    };

    static SimEvents &instance()
    {
        static SimEvents events;
        return events;
    }
    static void handler(TQ5_eSDKStatus code, int jobNumber, int value1, int value2)
    {
        instance().deliver(int(code), jobNumber, value1, value2);
    }

    void reset(std::function<void(int code, int jobNumber)> reaction = nullptr)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        trace_.clear();
        reaction_ = std::move(reaction);
        owner_ = std::this_thread::get_id();
    }
    // Deep copies: nothing is shared with the event thread.
    QList<Event> events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        QList<Event> out;
        for (const Event &e : events_)
            out.append(e);
        return out;
    }
    QStringList trace()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        QStringList out;
        for (const std::string &t : trace_)
            out.append(QString::fromStdString(t));
        return out;
    }
    QList<int> codes()
    {
        QList<int> out;
        for (const Event &e : events())
            out.append(e.code);
        return out;
    }
    // Waits until an event with that code has been delivered (counting from index from).
    bool waitFor(int code, int from = 0, int timeoutMs = 15000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (size_t i = size_t(qMax(0, from)); i < events_.size(); ++i)
                if (events_[i].code == code)
                    return true;
            return false;
        });
    }

private:
    void deliver(int code, int jobNumber, int value1, int value2)
    {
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

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    std::vector<std::string> trace_;
    std::function<void(int, int)> reaction_;
    std::thread::id owner_;
    int running_ = 0;
};

#endif

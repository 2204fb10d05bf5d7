// Records the simulated instrument's events as a registered callback sees them, and lets a test
// react inside the callback.
#ifndef SIMEVENTS_H
#define SIMEVENTS_H

#include "TQ5SDK.h"

#include <QList>
#include <QString>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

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
        owner_ = QThread::currentThread();
    }
    QList<Event> events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    QStringList trace()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return trace_;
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
            for (int i = from; i < events_.size(); ++i)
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
            events_.append(Event{code, jobNumber, value1, value2, QThread::currentThread() == owner_, running_});
            trace_.append(QStringLiteral("enter %1").arg(code));
            ++running_;
            reaction = reaction_;
        }
        if (reaction)
            reaction(code, jobNumber);
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        trace_.append(QStringLiteral("exit %1").arg(code));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    QList<Event> events_;
    QStringList trace_;
    std::function<void(int, int)> reaction_;
    QThread *owner_ = nullptr;
    int running_ = 0;
};

#endif

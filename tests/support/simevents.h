// Records the simulated instrument's events as a registered callback sees them, and lets a test
// react inside the callback.
#ifndef SIMEVENTS_H
#define SIMEVENTS_H

#include "TQ5SDK.h"

#include <QList>
#include <QString>
#include <QStringList>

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

    static SimEvents &instance();
    // The callback to register with TQ5_RegisterDeviceEventHandler.
    static void handler(TQ5_eSDKStatus code, int jobNumber, int value1, int value2);

    // Forgets what was recorded; the reaction (when set) runs inside each later callback.
    void reset(std::function<void(int code, int jobNumber)> reaction = nullptr);
    // Deep copies: nothing is shared with the event thread.
    QList<Event> events();
    // "enter CODE" and "exit CODE" of every callback, in order.
    QStringList trace();
    QList<int> codes();
    // Waits until an event with that code has been delivered (counting from index from).
    bool waitFor(int code, int from = 0, int timeoutMs = 15000);

private:
    void deliver(int code, int jobNumber, int value1, int value2);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    std::vector<std::string> trace_;
    std::function<void(int, int)> reaction_;
    std::thread::id owner_;
    int running_ = 0;
};

#endif

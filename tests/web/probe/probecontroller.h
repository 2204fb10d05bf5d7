// A controller library for the server's own tests, installed in the place of libcontroller.so:
// "probecontroller" shows what the framework handed to the action and renders on demand, and
// its hooks (registered as "applicationcontroller") mark the server's start and stop in the log.
#ifndef PROBECONTROLLER_H
#define PROBECONTROLLER_H

#include <tactioncontroller.h>

class ProbeController : public TActionController
{
    Q_OBJECT
public:
    ProbeController();
    ProbeController(const ProbeController &other);
    ~ProbeController() override;

public slots:
    // JSON: "method", "a" and "b" (parameters), "hasA", "jsonNull", "json", "bodySize".
    void echo();
    void args(const QString &first, const QString &second);
    // Sleeps the given milliseconds, then answers "waited".
    void wait(const QString &milliseconds);
    // "n=<parameter n> object=<serial of this controller object> thread=<id>" after a short sleep.
    void object();
    // sendFile with the parameters "path", "type", "name" and "remove" (1: remove after opening).
    void file();
    // Renders nothing.
    void nothing();
    // The number of rows of measure_result_file, or -1.
    void count();
    // A redirect with status 303.
    void go();
};

class ProbeHooks : public TActionController
{
    Q_OBJECT
public:
    ProbeHooks() = default;
    ProbeHooks(const ProbeHooks &) : TActionController() {}

public slots:
    void staticInitialize();
    void staticRelease();
};

#endif // PROBECONTROLLER_H

/*
 * Answers test requests with what the framework passed in: the parsed request, the action
 * arguments, the controller object and thread in use. The actions reply through the framework's
 * own render, file and redirect calls, so a test can check both directions. Registration happens
 * while the library loads, and the object counter is shared by the controllers of the process.
 */
#include "probecontroller.h"

#include <measureresultfile.h>
#include <tcontrollerregistry.h>

#include <QJsonObject>
#include <QThread>

#include <atomic>

namespace {
// Atomic, so controllers constructed on different threads still get different numbers.
std::atomic<int> serial{0};
const int ObjectSleepMs = 5;
}

ProbeController::ProbeController() : TActionController()
{
    setObjectName(QString::number(++serial));
}

// Delegates to the default constructor, so a copy takes a new serial instead of the source's name.
ProbeController::ProbeController(const ProbeController &) : ProbeController()
{
}

ProbeController::~ProbeController() = default;

void ProbeController::echo()
{
    const THttpRequest &request = httpRequest();
    QJsonObject answer{{"method", int(request.method())},
                       {"a", request.parameter("a")},
                       {"b", request.parameter("b")},
                       {"hasA", request.hasParameter("a")},
                       {"jsonNull", request.jsonData().isNull()},
                       {"json", request.jsonData().object()},
                       {"bodySize", request.body().size()}};
    renderJson(answer);
}

void ProbeController::args(const QString &first, const QString &second)
{
    renderText(first + '|' + second);
}

void ProbeController::wait(const QString &milliseconds)
{
    qDebug("## wait().");
    // toULong gives 0 for text that is not a number, so such a request is answered without delay.
    QThread::msleep(milliseconds.toULong());
    qDebug("## waited.");
    renderText(QStringLiteral("waited"));
}

void ProbeController::object()
{
    const QString n = httpRequest().parameter("n");
    // Holds the action open briefly so that simultaneous requests overlap.
    QThread::msleep(ObjectSleepMs);
    renderText(QStringLiteral("n=%1 object=%2 thread=%3\n")
                   .arg(n, objectName())
                   .arg(quintptr(QThread::currentThreadId())));
}

void ProbeController::file()
{
    const THttpRequest &request = httpRequest();
    sendFile(request.parameter("path"), request.parameter("type").toUtf8(), request.parameter("name"),
             request.parameter("remove") == "1");
}

void ProbeController::nothing()
{
}

void ProbeController::count()
{
    renderText(QString::number(MeasureResultFile::count()));
}

void ProbeController::go()
{
    redirect(QUrl(QStringLiteral("/probe/echo?a=moved")), 303);
}

void ProbeHooks::staticInitialize()
{
    qDebug("## probe started.");
}

void ProbeHooks::staticRelease()
{
    qDebug("## probe released.");
}

namespace {
// The initialiser is called for its side effect; the constant just gives the call a place to run.
[[maybe_unused]] const bool probeRegistered = TControllerRegistry::add<ProbeController>("ProbeController");
[[maybe_unused]] const bool hooksRegistered = TControllerRegistry::add<ProbeHooks>("ApplicationController");
}

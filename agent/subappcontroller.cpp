/*
 * Passes set-up, start and stop on to the instrument controller and the standard-input reader, and
 * turns their ending signals into the exit of the event loop.
 */
#include "subappcontroller.h"

#include "sdkcontroller.h"
#include "terminalappcommunication.h"
#include "traceswitch.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

// The application controller's entry traces.
TraceSwitch applicationTrace;

} // namespace

SubAppController::SubAppController(QObject *parent)
    : QObject(parent), reader(new TerminalAppCommunication(this)), sdkController(nullptr)
{
    applicationTrace.enter("SubAppController");
    // Emitted inside the reader's run(), so the automatic connection queues terminate to this
    // object's thread.
    connect(reader, &TerminalAppCommunication::notifyTerminate, this, &SubAppController::terminate);
    // Created without a parent and not deleted by the destructor here, so the controller outlives
    // this object.
    if (!SDKController::instance)
        SDKController::instance = new SDKController();
    sdkController = SDKController::instance;
    connect(sdkController, &SDKController::notifyConnectFailed, this, &SubAppController::terminate);
    connect(sdkController, &SDKController::notifyStatusDisconnected, this, &SubAppController::terminate);
}

SubAppController::~SubAppController()
{
    applicationTrace.enter("~SubAppController");
}

void SubAppController::setup(const QString &type, const QString &address, const QString &serial)
{
    applicationTrace.enter("setup");
    sdkController->setup(type, address, serial);
}

void SubAppController::start()
{
    applicationTrace.enter("start");
    sdkController->start();
    reader->start();
}

void SubAppController::stop()
{
    applicationTrace.enter("stop");
    // Returns only after the instrument is disconnected; the reader's thread is woken and joined
    // after that.
    sdkController->stop();
    reader->stopReading();
}

void SubAppController::terminate()
{
    applicationTrace.enter("terminate");
    // A STOP line, end of input, a failed connection and a disconnection all give exit code 0.
    QCoreApplication::exit(0);
}

/*
 * Runs the supervisor's event loop, unless VersionRequest has answered the command line, which
 * ends the program before any Qt object exists. Supervision and discovery start only with a
 * connected database; otherwise the startup error text is printed and the loop runs all the same.
 */
#include "consoleline.h"
#include "dbaccess.h"
#include "getlocalhostinfo.h"
#include "sdkwrapper.h"
#include "shutdownsignals.h"
#include "terminalappcontroller.h"
#include "versionrequest.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    if (VersionRequest::answer(argc, argv))
        return 0;

    QCoreApplication app(argc, argv);
    SDKWrapper::setTraceEnabled(false);
    DbAccess::setQuiet(true);
    ShutdownSignals shutdownSignals;

    auto *controller = new TerminalAppController();
    if (!DbAccess::instance)
        DbAccess::instance = new DbAccess();
    if (DbAccess::instance->dbConnected()) {
        controller->init();
        controller->start();
        auto *responder = new GetLocalHostInfo();
        responder->ShowStartMessage();
    } else {
        ConsoleLine::print(controller->readErrorMsgStartupCheckText());
    }

    const int result = app.exec();
    // Reached on both paths, so the stop script is launched even if start never ran.
    controller->stop();
    delete controller;
    return result;
}

/*
 * Serves a fixed version text to clients: index() sends it as the whole plain-text body, and the
 * registration at the end makes the class known to the framework's dispatcher.
 */
#include "versioncontroller.h"

#include "traceswitch.h"

#include <tcontrollerregistry.h>

namespace {
TraceSwitch versionTrace;
const char *const WebApplicationVersion = "1.1.1.5";
}

VersionController::VersionController() : ApplicationController()
{
}

// A QObject can't be copied, so the base starts fresh and nothing is taken over.
VersionController::VersionController(const VersionController &) : ApplicationController()
{
    TQ_TRACE_ENTRY(versionTrace);
}

void VersionController::index()
{
    TQ_TRACE_ENTRY(versionTrace);
    setContentType(tr("text/plain").toUtf8());
    renderText(QString::fromLatin1(WebApplicationVersion), false);
}

T_REGISTER_CONTROLLER(VersionController)

#include "qrcodeinfocontroller.h"

#include "traceswitch.h"

#include <tcontrollerregistry.h>

namespace {
TraceSwitch qrcodeinfocontrollerTrace;
}

QrCodeInfoController::QrCodeInfoController() : ApplicationController()
{
}

QrCodeInfoController::QrCodeInfoController(const QrCodeInfoController &) : ApplicationController()
{
    TQ_TRACE_ENTRY(qrcodeinfocontrollerTrace);
}

T_REGISTER_CONTROLLER(QrCodeInfoController)

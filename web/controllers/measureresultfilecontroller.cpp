#include "measureresultfilecontroller.h"

#include "traceswitch.h"

#include <tcontrollerregistry.h>

namespace {
TraceSwitch measureresultfilecontrollerTrace;
}

MeasureResultFileController::MeasureResultFileController() : ApplicationController()
{
}

MeasureResultFileController::MeasureResultFileController(const MeasureResultFileController &) : ApplicationController()
{
    TQ_TRACE_ENTRY(measureresultfilecontrollerTrace);
}

T_REGISTER_CONTROLLER(MeasureResultFileController)

#include "chartinfocontroller.h"

#include <tcontrollerregistry.h>

ChartInfoController::ChartInfoController() : ApplicationController()
{
}

ChartInfoController::ChartInfoController(const ChartInfoController &) : ApplicationController()
{
}

T_REGISTER_CONTROLLER(ChartInfoController)

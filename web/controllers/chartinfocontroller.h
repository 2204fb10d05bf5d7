#ifndef CHARTINFOCONTROLLER_H
#define CHARTINFOCONTROLLER_H

#include "applicationcontroller.h"

// "chartinfocontroller".
class ChartInfoController : public ApplicationController
{
    Q_OBJECT
public:
    ChartInfoController();
    ChartInfoController(const ChartInfoController &other);
};

#endif // CHARTINFOCONTROLLER_H

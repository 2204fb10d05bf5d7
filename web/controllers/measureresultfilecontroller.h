#ifndef MEASURERESULTFILECONTROLLER_H
#define MEASURERESULTFILECONTROLLER_H

#include "applicationcontroller.h"

// "measureresultfilecontroller".
class MeasureResultFileController : public ApplicationController
{
    Q_OBJECT
public:
    MeasureResultFileController();
    MeasureResultFileController(const MeasureResultFileController &other);
};

#endif // MEASURERESULTFILECONTROLLER_H

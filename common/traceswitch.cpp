#include "traceswitch.h"

#include <QtDebug>

void TraceSwitch::enter(const char *name) const
{
    if (isEnabled())
        qDebug("## %s().", name);
}

// Private to the agent's controller: the helpers that its three source files share. Not part of
// tqagent's interface; it may change with them.
//   sdkcontroller.cpp          the life cycle, the failure display and the measurement end
//   sdkcontroller_events.cpp   the instrument events through the start of the measurement, the
//                              QR code's condition checks and the chart lookup
//   sdkcontroller_results.cpp  the measured data into result files, the raw file and rows
#ifndef SDKCONTROLLER_P_H
#define SDKCONTROLLER_P_H

#include "printline.h"
#include "sdkcontroller.h"

#include <QString>

class SDKWrapper;

namespace SDKControllerPrivate {

// The controller's entry traces, and the event handler's traces with the event code.
void trace(const char *name);
void traceEvent(const char *name, int eventCode);

SDKWrapper *sdk();

enum class FailureKind { Measurement, QRCodeParameter, QRCodeMissing };

// Queues the failure display of its kind on the worker, which also stops the measurement.
void queueFailure(FailureKind kind);
void queueExitMeasurement(uint result);

// Set (under displayImageLock) when an error event has set the measurement-failure display of a
// sheet under way and no end has handed it over yet: a failure display that was queued before the
// error does not replace it.
extern bool errorDisplaySet;

enum class DisplaySource { Failure, Error, End };

void setDisplay(const QString &message1, const QString &message2, const QString &imageFile, DisplaySource source);

} // namespace SDKControllerPrivate

#endif // SDKCONTROLLER_P_H

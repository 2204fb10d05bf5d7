#ifndef TACTIONDISPATCHER_H
#define TACTIONDISPATCHER_H

#include "tactionresponse.h"
#include "thttprequest.h"

#include <QByteArray>
#include <QStringList>

// Routing of one request to its controller and action.
//
// The path "/NAME/ACTION/ARG..." names the controller registered as "NAMEcontroller" (NAME in
// any letter case), its action slot ACTION ("index" when the path ends after NAME or ACTION is
// empty and last) and the action's text arguments (the remaining segments, percent-decoded, empty
// ones included). Actions are the public slots declared below TActionController whose arguments
// are all QString, but the start and stop hooks; an unknown controller, an unknown action or a
// wrong argument count answers 404. An action that rendered nothing answers 500.
// Each request gets its own controller object, destroyed before dispatch() returns; the request's
// log lines are in the log file when it returns.
class TActionDispatcher
{
public:
    struct Route
    {
        QByteArray controller; // the registration name
        QByteArray action;
        QStringList arguments;
    };

    static Route route(const QByteArray &rawPath);
    static TActionResponse dispatch(const THttpRequest &request);

    // Calls the hook slot (staticInitialize or staticRelease) on a new object of the controller
    // registered as "applicationcontroller"; false when there is none or it has no such slot.
    static bool callStaticHook(const char *hook);

private:
    static TActionResponse dispatchAction(const THttpRequest &request);
    static TActionResponse plain(int status, const QByteArray &text);
};

#endif // TACTIONDISPATCHER_H

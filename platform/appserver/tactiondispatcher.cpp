/*
 * Turns a request path into a call of a controller's slot and returns the answer rendered for it.
 * dispatch() has route() split the path, looks the controller up in the registry, matches the
 * action by name and argument count, then runs preFilter(), the action and postFilter() on a fresh
 * controller object. A path that matches no controller or action gets 404 before a controller is
 * constructed. callStaticHook() bypasses routing to run the start-up and shut-down slots, which
 * requests cannot reach.
 */
#include "tactiondispatcher.h"

#include "tactioncontroller.h"
#include "tcontrollerregistry.h"
#include "tlogger.h"
#include "tsqldatabasepool.h"

#include <QMetaMethod>

#include <memory>

namespace {

const int MaxActionArguments = 10;

bool isHook(const QByteArray &name)
{
    return name == "staticInitialize" || name == "staticRelease";
}

bool allTextArguments(const QMetaMethod &method)
{
    for (int i = 0; i < method.parameterCount(); ++i) {
        if (method.parameterType(i) != QMetaType::QString)
            return false;
    }
    return true;
}

// The action slot of that name and argument count; an invalid method when there is none.
QMetaMethod findAction(const QMetaObject *meta, const QByteArray &name, int argumentCount)
{
    // The count limit also protects invoke(), whose array holds MaxActionArguments entries.
    if (isHook(name) || argumentCount > MaxActionArguments)
        return QMetaMethod();
    // Starts past the methods of TActionController and its base QObject, so inherited slots such
    // as deleteLater() cannot be called by URL.
    for (int i = TActionController::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public
            && method.name() == name && method.parameterCount() == argumentCount && allTextArguments(method))
            return method;
    }
    return QMetaMethod();
}

bool invoke(const QMetaMethod &method, QObject *object, const QStringList &arguments)
{
    QGenericArgument args[MaxActionArguments];
    // Each entry only points at the string in arguments; that is enough because the direct
    // connection runs the slot before method.invoke() returns. Entries left over stay empty and
    // are not passed to the slot.
    for (int i = 0; i < arguments.count(); ++i)
        args[i] = QGenericArgument("QString", &arguments.at(i));
    return method.invoke(object, Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4], args[5],
                         args[6], args[7], args[8], args[9]);
}

} // namespace

TActionDispatcher::Route TActionDispatcher::route(const QByteArray &rawPath)
{
    // Split before decoding, so an encoded slash (%2F) stays inside its segment. /Blog/show/5
    // gives blogcontroller, show and the argument 5; only the controller's name is lowered.
    QList<QByteArray> segments = rawPath.split('/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    Route route;
    if (segments.isEmpty() || segments.first().isEmpty())
        return route;
    route.controller = QByteArray::fromPercentEncoding(segments.takeFirst()).toLower() + "controller";
    route.action = segments.isEmpty() ? QByteArray() : QByteArray::fromPercentEncoding(segments.takeFirst());
    // /blog and /blog/ both mean index, but /blog//5 keeps an empty action, which matches no slot
    // and ends as 404.
    if (route.action.isEmpty() && segments.isEmpty())
        route.action = "index";
    for (const QByteArray &segment : segments)
        route.arguments << THttpRequest::fromPercentEncoding(segment);
    return route;
}

TActionResponse TActionDispatcher::plain(int status, const QByteArray &text)
{
    TActionResponse response;
    response.kind = TActionResponse::Body;
    response.statusCode = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text;
    return response;
}

TActionResponse TActionDispatcher::dispatch(const THttpRequest &request)
{
    TActionResponse response = dispatchAction(request);
    // The request's lines are in the log before its answer goes out.
    TLogger::flush();
    return response;
}

TActionResponse TActionDispatcher::dispatchAction(const THttpRequest &request)
{
    const Route target = route(request.rawPath());
    const QMetaObject *meta = TControllerRegistry::metaObject(target.controller);
    if (!meta)
        return plain(Tf::NotFound, "Not Found\n");
    const QMetaMethod action = findAction(meta, target.action, target.arguments.count());
    if (!action.isValid())
        return plain(Tf::NotFound, "Not Found\n");

    std::unique_ptr<TActionController> controller(TControllerRegistry::create(target.controller));
    if (!controller)
        return plain(Tf::NotFound, "Not Found\n");
    TSqlDatabasePool::beginRequest();
    controller->request = request;
    // A false result skips both the action and postFilter(); whatever preFilter() rendered, such
    // as a redirect, is then the answer.
    if (!controller->preFilter()) {
        if (!controller->rendered())
            return plain(Tf::Forbidden, "Forbidden\n");
        return controller->response;
    }
    if (!invoke(action, controller.get(), target.arguments)) {
        tError("action %s::%s could not be invoked", target.controller.constData(), target.action.constData());
        return plain(Tf::InternalServerError, "Internal Server Error\n");
    }
    controller->postFilter();
    if (!controller->rendered()) {
        tError("action %s::%s rendered nothing", target.controller.constData(), target.action.constData());
        return plain(Tf::InternalServerError, "Internal Server Error\n");
    }
    return controller->response;
}

bool TActionDispatcher::callStaticHook(const char *hook)
{
    const QByteArray name("applicationcontroller");
    std::unique_ptr<TActionController> controller(TControllerRegistry::create(name));
    if (!controller)
        return false;
    TSqlDatabasePool::beginRequest();
    // Gives false when the controller has no invokable method of that name, so a caller can treat
    // the hook as optional.
    return QMetaObject::invokeMethod(controller.get(), hook, Qt::DirectConnection);
}

/*
 * Gives the web controllers their shared request checks and plain-text answers, and clears the
 * QR-code image directory when the server starts. An action calls acceptMethod and, if it reads a
 * body, acceptJsonBody; when either returns false the error is already rendered through
 * renderError, so the action must return without rendering again.
 */
#include "applicationcontroller.h"

#include "traceswitch.h"

#include <tcontrollerregistry.h>

#include <QDir>
#include <QFile>

namespace {
TraceSwitch controllerTrace;
// Relative to the working directory of the server process, not to the library or this source.
const char *const QrCodeImageDirectory = "../../../data/qrcode_info";
}

#define CONTROLLER_TRACE() TQ_TRACE_ENTRY(controllerTrace)

ApplicationController::ApplicationController() : TActionController()
{
    CONTROLLER_TRACE();
}

// Takes nothing from its argument: the base is constructed anew, since a QObject cannot be copied.
ApplicationController::ApplicationController(const ApplicationController &) : TActionController()
{
    CONTROLLER_TRACE();
}

ApplicationController::~ApplicationController()
{
    CONTROLLER_TRACE();
}

void ApplicationController::staticInitialize()
{
    CONTROLLER_TRACE();
    tDebug("application started.");
    deleteFile();
}

void ApplicationController::deleteFile()
{
    CONTROLLER_TRACE();
    const QString directory = QString::fromLatin1(QrCodeImageDirectory);
    // The names come without a path, so the directory is put in front again.
    for (const QString &name : findFileName(directory))
        QFile::remove(directory + QLatin1Char('/') + name);
}

QStringList ApplicationController::findFileName(const QString &path)
{
    CONTROLLER_TRACE();
    const QDir directory(path);
    if (!directory.exists())
        return QStringList();
    // Without QDir::Hidden: names beginning with a dot and entries marked hidden are left out.
    return directory.entryList(QDir::Files | QDir::NoDotAndDotDot);
}

void ApplicationController::staticRelease()
{
    CONTROLLER_TRACE();
}

bool ApplicationController::preFilter()
{
    CONTROLLER_TRACE();
    return true;
}

void ApplicationController::renderError(int statusCode, const QString &text)
{
    setStatusCode(statusCode);
    setContentType(QByteArrayLiteral("text/plain"));
    renderText(text, false);
}

void ApplicationController::renderEmpty()
{
    renderText(QString(), false);
}

bool ApplicationController::acceptMethod(Tf::HttpMethod method)
{
    if (httpRequest().method() == method)
        return true;
    // Everything except Get and Post is reported as "delete"; serving a further method needs its
    // own branch here.
    const QString served = method == Tf::Get ? QStringLiteral("get") : method == Tf::Post ? QStringLiteral("post")
                                                                                          : QStringLiteral("delete");
    renderError(Tf::BadRequest, tr("method:not %1").arg(served));
    return false;
}

bool ApplicationController::acceptJsonBody(QJsonDocument &document)
{
    document = httpRequest().jsonData();
    // Comes before the null check because a body with a repeated key can also leave the document
    // null, and would then be reported as "not json data".
    if (httpRequest().jsonKeyRepeated()) {
        renderError(Tf::BadRequest, tr("json:key repeated in an object"));
        return false;
    }
    if (document.isNull()) {
        renderError(Tf::BadRequest, tr("json:not json data"));
        return false;
    }
    return true;
}

T_REGISTER_CONTROLLER(ApplicationController)

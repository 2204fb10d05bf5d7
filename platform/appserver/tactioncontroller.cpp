/*
 * Records an action's answer in the response member without sending anything. Each render
 * operation first asks beginRender(), which lets it through only while response.kind is still
 * Nothing; setting kind then closes that gate to later calls. The dispatcher copies the response
 * out once the action and the filters have run.
 */
#include "tactioncontroller.h"

TActionController::TActionController() = default;

TActionController::~TActionController() = default;

bool TActionController::beginRender(const char *operation)
{
    if (rendered()) {
        tError("%s: the action has rendered its answer already", operation);
        return false;
    }
    return true;
}

bool TActionController::renderText(const QString &text, bool layoutEnable, const QString &layout)
{
    Q_UNUSED(layoutEnable)
    Q_UNUSED(layout)
    if (!beginRender("renderText"))
        return false;
    response.kind = TActionResponse::Body;
    response.body = text.toUtf8();
    // A type set before rendering is kept; the default fills only an empty one.
    if (response.contentType.isEmpty())
        response.contentType = "text/plain; charset=utf-8";
    return true;
}

bool TActionController::renderJson(const QJsonDocument &document)
{
    if (!beginRender("renderJson"))
        return false;
    response.kind = TActionResponse::Body;
    response.body = document.toJson(QJsonDocument::Compact);
    if (response.contentType.isEmpty())
        response.contentType = "application/json; charset=utf-8";
    return true;
}

bool TActionController::renderJson(const QJsonObject &object)
{
    return renderJson(QJsonDocument(object));
}

bool TActionController::renderJson(const QJsonArray &array)
{
    return renderJson(QJsonDocument(array));
}

// Stores the path without opening the file, so true does not mean that the file exists.
bool TActionController::sendFile(const QString &filePath, const QByteArray &contentType, const QString &name,
                                 bool autoRemove)
{
    if (!beginRender("sendFile"))
        return false;
    response.kind = TActionResponse::File;
    response.filePath = filePath;
    response.fileName = name;
    response.autoRemove = autoRemove;
    response.contentType = contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType;
    return true;
}

// Has no result, so a refused redirect shows only in the log.
void TActionController::redirect(const QUrl &url, int statusCode)
{
    if (!beginRender("redirect"))
        return;
    response.kind = TActionResponse::Redirect;
    // Replaces a status set before this call.
    response.statusCode = statusCode;
    // toEncoded() yields percent-encoded ASCII, which is what a Location header can carry.
    response.location = url.toEncoded();
}

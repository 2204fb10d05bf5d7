#ifndef TACTIONCONTROLLER_H
#define TACTIONCONTROLLER_H

#include "tactionresponse.h"
#include "tglobal.h"
#include "thttprequest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

class TActionDispatcher;

// The base of every controller. The server makes one object per request (through the class's
// registration, tcontrollerregistry.h), hands it the request, calls preFilter() and, when that
// returns true, the action slot, then postFilter(), and sends what the action rendered.
//
// Actions are public slots of the derived classes whose arguments are all QString; the path
// segments after the action's name are their arguments. An action renders exactly one answer:
// renderText, renderJson, sendFile or redirect; a second render call is refused (false) and logged.
// The status code starts at 200; setStatusCode changes it for any kind of answer.
// Default content types: renderText "text/plain; charset=utf-8", renderJson
// "application/json; charset=utf-8", sendFile "application/octet-stream"; setContentType (before
// or after rendering) replaces them.
class TActionController : public QObject
{
    Q_OBJECT
public:
    TActionController();
    ~TActionController() override;

    const THttpRequest &httpRequest() const { return request; }

    int statusCode() const { return response.statusCode; }
    void setStatusCode(int code) { response.statusCode = code; }
    QByteArray contentType() const { return response.contentType; }
    void setContentType(const QByteArray &type) { response.contentType = type; }

    // The text (UTF-8) becomes the body. There are no layouts: layoutEnable only says that none
    // is wanted.
    bool renderText(const QString &text, bool layoutEnable = false, const QString &layout = QString());
    bool renderJson(const QJsonDocument &document);
    bool renderJson(const QJsonObject &object);
    bool renderJson(const QJsonArray &array);
    // The file is streamed by the server; a missing or unreadable file, and a symbolic link (its
    // last path element), answers 404. name, when not empty, is the download name; autoRemove
    // removes the file once it has been opened.
    bool sendFile(const QString &filePath, const QByteArray &contentType, const QString &name = QString(),
                  bool autoRemove = false);
    void redirect(const QUrl &url, int statusCode = Tf::Found);

    bool rendered() const { return response.kind != TActionResponse::Nothing; }

protected:
    // Called before every action; false ends the request without the action (403 unless
    // something was rendered).
    virtual bool preFilter() { return true; }
    // Called after the action.
    virtual void postFilter() {}

private:
    bool beginRender(const char *operation);

    THttpRequest request;
    TActionResponse response;

    friend class TActionDispatcher;
};

#endif // TACTIONCONTROLLER_H

#ifndef APPLICATIONCONTROLLER_H
#define APPLICATIONCONTROLLER_H

#include <tactioncontroller.h>

#include <QJsonDocument>
#include <QString>
#include <QStringList>

// The base of the web application's controllers, registered as "applicationcontroller".
//
// The server calls staticInitialize() once when it starts (it empties the QR-code image
// directory: visible files go, hidden files and subdirectories stay) and staticRelease() once
// when it stops. preFilter() lets every request go on to its action.
//
// The answer convention of every action: the method check first; an error answer sets the
// status (400 for the categories method, json and parameter, 500 for file), the content type
// "text/plain" and renders the text "category:detail" without layout; an empty success answer
// renders the empty text with the status left at 200 and no content type set. Every path renders
// exactly one answer.
class ApplicationController : public TActionController
{
    Q_OBJECT
public:
    ApplicationController();
    ApplicationController(const ApplicationController &other);
    ~ApplicationController() override;

    // Removes the files that findFileName lists in the QR-code image directory; a removal that
    // fails is ignored.
    void deleteFile();
    // The names of the files directly in the directory (no hidden entries, no directories); empty
    // when the directory does not exist.
    QStringList findFileName(const QString &path);

public slots:
    void staticInitialize();
    void staticRelease();

protected:
    bool preFilter() override;

    // The error answer: the status, the content type "text/plain" and the text as the body.
    void renderError(int statusCode, const QString &text);
    // The empty success answer: the empty text, status and content type left as they are.
    void renderEmpty();
    // The method check: true when the request's method is method (GET, POST or DELETE); otherwise
    // false after the error answer "method:not get", "method:not post" or "method:not delete".
    bool acceptMethod(Tf::HttpMethod method);
    // The request's JSON document: false after the error answer "json:not json data" when the
    // request carries none, or "json:key repeated in an object" when the body repeats a key in an
    // object (Qt's parser would keep one of the two values).
    bool acceptJsonBody(QJsonDocument &document);
};

#endif // APPLICATIONCONTROLLER_H

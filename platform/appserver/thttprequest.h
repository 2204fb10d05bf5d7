#ifndef THTTPREQUEST_H
#define THTTPREQUEST_H

#include "tglobal.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

// One HTTP request as an action sees it.
//
// parameter(name): the first value of that name in the query string, else the first in an
// application/x-www-form-urlencoded body ('+' reads as a blank, percent escapes decoded, UTF-8);
// a parameter that the request does not carry reads as an empty text.
// jsonData(): the parsed body when its content type is JSON (application/json or a type ending in
// "+json"); a null document for any other content type, an empty body, a body that is not valid
// JSON, or one that the repeated-key check refuses (base/jsonrepeatedkey.h: Qt's parser would
// keep the memory of a repeated key's value). jsonKeyRepeated(): true when that check found a key
// repeated in an object of such a body.
class THttpRequest
{
public:
    THttpRequest();
    // method: the request line's method text ("GET", ...); contentType: the Content-Type header.
    THttpRequest(const QByteArray &method, const QByteArray &path, const QByteArray &query,
                 const QByteArray &contentType, const QByteArray &body);

    Tf::HttpMethod method() const;
    QByteArray methodString() const { return methodText; }
    QString path() const;          // the decoded path
    QByteArray rawPath() const { return pathText; }
    QByteArray contentType() const { return type; }
    QByteArray body() const { return content; }

    QString parameter(const QString &name) const;
    bool hasParameter(const QString &name) const;
    QJsonDocument jsonData() const { return json; }
    bool jsonKeyRepeated() const { return keyRepeated; }

    // The UTF-8 text of percent-encoded bytes, every byte kept (an encoded NUL stays in the text,
    // so a check of the value sees it rather than a text cut short).
    static QString fromPercentEncoding(const QByteArray &text);
    // Decodes one application/x-www-form-urlencoded text into name/value pairs, in order.
    static QList<QPair<QString, QString>> parseUrlEncoded(const QByteArray &text);

private:
    QByteArray methodText;
    QByteArray pathText;
    QByteArray type;
    QByteArray content;
    QList<QPair<QString, QString>> queryItems;
    QList<QPair<QString, QString>> formItems;
    QJsonDocument json;
    bool keyRepeated = false;
};

#endif // THTTPREQUEST_H

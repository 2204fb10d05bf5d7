/*
 * Parses a request once, in the constructor, so that the accessors only read stored results. The
 * query string is split in every case, while the body is read as form pairs or JSON depending on
 * its media type and otherwise kept only as raw bytes. Parameter lookups go through valueOf(),
 * first over the query pairs and then over the form pairs.
 */
#include "thttprequest.h"

#include "jsonrepeatedkey.h"

#include <QJsonParseError>

namespace {

struct MethodName
{
    const char *text;
    Tf::HttpMethod method;
};

const MethodName methodNames[] = {
    {"GET", Tf::Get},         {"HEAD", Tf::Head},   {"POST", Tf::Post},
    {"OPTIONS", Tf::Options}, {"PUT", Tf::Put},     {"DELETE", Tf::Delete},
    {"TRACE", Tf::Trace},     {"CONNECT", Tf::Connect}, {"PATCH", Tf::Patch},
};

// The media type without parameters, in lower case.
QByteArray mediaType(const QByteArray &contentType)
{
    // "Application/JSON; charset=utf-8" becomes "application/json", so the comparisons in the
    // constructor can be exact.
    const int semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

bool isJsonType(const QByteArray &type)
{
    return type == "application/json" || (type.startsWith("application/") && type.endsWith("+json"));
}

// Sets found on a hit but never clears it, so callers start it at false. It separates a present
// but empty value from a missing name.
QString valueOf(const QList<QPair<QString, QString>> &items, const QString &name, bool *found)
{
    for (const auto &item : items) {
        if (item.first == name) {
            *found = true;
            return item.second;
        }
    }
    return QString();
}

} // namespace

THttpRequest::THttpRequest() = default;

THttpRequest::THttpRequest(const QByteArray &method, const QByteArray &path, const QByteArray &query,
                           const QByteArray &contentType, const QByteArray &body)
    : methodText(method), pathText(path), type(contentType), content(body), queryItems(parseUrlEncoded(query))
{
    const QByteArray media = mediaType(contentType);
    if (media == "application/x-www-form-urlencoded") {
        formItems = parseUrlEncoded(body);
    } else if (isJsonType(media) && !body.isEmpty()) {
        const JsonRepeatedKey::Finding finding = JsonRepeatedKey::examine(body);
        keyRepeated = finding == JsonRepeatedKey::Finding::RepeatedKey;
        // Any finding but None, not just a repeated key, leaves json null; keyRepeated tells the
        // cases apart.
        if (finding != JsonRepeatedKey::Finding::None)
            return;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error == QJsonParseError::NoError)
            json = document;
    }
}

Tf::HttpMethod THttpRequest::method() const
{
    for (const MethodName &name : methodNames) {
        // The comparison is case-sensitive, so "get" yields Invalid.
        if (methodText == name.text)
            return name.method;
    }
    return Tf::Invalid;
}

QString THttpRequest::path() const
{
    return fromPercentEncoding(pathText);
}

QString THttpRequest::fromPercentEncoding(const QByteArray &text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text);
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QString THttpRequest::parameter(const QString &name) const
{
    bool found = false;
    const QString value = valueOf(queryItems, name, &found);
    // A query parameter with an empty value still hides a form value of the same name.
    if (found)
        return value;
    return valueOf(formItems, name, &found);
}

bool THttpRequest::hasParameter(const QString &name) const
{
    bool found = false;
    valueOf(queryItems, name, &found);
    if (!found)
        valueOf(formItems, name, &found);
    return found;
}

QList<QPair<QString, QString>> THttpRequest::parseUrlEncoded(const QByteArray &text)
{
    QList<QPair<QString, QString>> items;
    for (QByteArray item : text.split('&')) {
        if (item.isEmpty())
            continue;
        // Must precede percent-decoding: "a+b%2Bc" becomes "a b+c", whereas the reverse order
        // would turn the encoded plus into a blank too.
        item.replace('+', ' ');
        // Only the first '=' separates: "a=b=c" gives the value "b=c", and "a" alone gives an
        // empty value.
        const int equals = item.indexOf('=');
        const QByteArray name = equals < 0 ? item : item.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
        items.append({fromPercentEncoding(name), fromPercentEncoding(value)});
    }
    return items;
}

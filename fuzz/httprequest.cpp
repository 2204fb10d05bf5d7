// The web framework's request parsing on any bytes: urlencoded parameters (query and form body),
// percent decoding, the JSON body and the routing of a raw path. Every byte survives percent
// encoding and decoding (a NUL included), urlencoded pairs read back as written, a parameter is
// the first of its name, the query before the form, and a path made of encoded segments routes
// to those segments.
#include "fuzzinput.h"
#include "tactiondispatcher.h"
#include "thttprequest.h"

#include <QUrl>

#include <algorithm>
#include <iterator>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

using Pairs = QList<QPair<QString, QString>>;

// checkRequest() goes by how these texts begin: the first is a form, and text/ types and the empty
// one must not give JSON. A type added here has to fit those tests.
const char *const contentTypes[] = {"application/x-www-form-urlencoded", "application/json",
                                    "application/json; charset=utf-8", "application/vnd.x+json", "text/plain", ""};

QByteArray bytes(FuzzedDataProvider &in, size_t most)
{
    const std::string text = in.ConsumeRandomLengthString(most);
    return QByteArray(text.data(), int(text.size()));
}

// Malformed UTF-8 becomes replacement characters; the explicit size keeps a zero byte from ending
// the text.
QString decoded(const QByteArray &raw)
{
    return QString::fromUtf8(raw.constData(), raw.size());
}

QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

void checkPercentDecoding(const QByteArray &raw)
{
    // Both sides go through the same UTF-8 step, so bytes that are not UTF-8 do not count as a
    // loss.
    if (THttpRequest::fromPercentEncoding(raw.toPercentEncoding()) != decoded(raw))
        FuzzInput::fail("percent decoding loses bytes", raw.toPercentEncoding());
}

// Pairs from the input, written as a urlencoded text.
QByteArray urlEncoded(FuzzedDataProvider &in, Pairs &pairs)
{
    QByteArray text;
    const int count = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < count; ++i) {
        const QString name = decoded(bytes(in, 16));
        const QString value = decoded(bytes(in, 32));
        pairs.append({name, value});
        // Names and values are encoded, so separators inside them stay apart from the real ones:
        // a&b with 1=2 gives a%26b=1%3D2.
        text += (i ? "&" : "") + encoded(name) + "=" + encoded(value);
    }
    return text;
}

void checkParameters(const THttpRequest &request, const Pairs &query, const Pairs &form)
{
    for (const Pairs *items : {&query, &form}) {
        for (const auto &item : *items) {
            // With a=1 and a=2 in the query and a=3 in the form, each of the three items expects
            // 1. The search in form cannot miss, as an item absent from the query came from form
            // itself.
            const auto first = std::find_if(query.cbegin(), query.cend(), [&](const auto &p) { return p.first == item.first; });
            const QString expected = first != query.cend() ? first->second
                : std::find_if(form.cbegin(), form.cend(), [&](const auto &p) { return p.first == item.first; })->second;
            if (!request.hasParameter(item.first) || request.parameter(item.first) != expected)
                FuzzInput::fail("a parameter reads another value", item.first.toUtf8());
        }
    }
}

void checkRequest(FuzzedDataProvider &in)
{
    Pairs query;
    const QByteArray queryText = in.ConsumeBool() ? urlEncoded(in, query) : bytes(in, 256);
    // Empty for raw bytes, and also when no pair was drawn. The parser's own reading then serves
    // as the expectation, so only the lookup is tested.
    if (query.isEmpty())
        query = THttpRequest::parseUrlEncoded(queryText);
    else if (THttpRequest::parseUrlEncoded(queryText) != query)
        FuzzInput::fail("urlencoded pairs read back differently", queryText);
    const QByteArray type = contentTypes[in.ConsumeIntegralInRange<size_t>(0, std::size(contentTypes) - 1)];
    const QByteArray method = bytes(in, 8);
    const QByteArray path = bytes(in, 128);
    // Takes all that is left, so it has to be the last draw.
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray body(rest.data(), int(rest.size()));
    const THttpRequest request(method, path, queryText, type, body);
    const Pairs form = type.startsWith("application/x-www-form-urlencoded") ? THttpRequest::parseUrlEncoded(body) : Pairs();
    checkParameters(request, query, form);
    if (request.path() != THttpRequest::fromPercentEncoding(path))
        FuzzInput::fail("the path is not its decoded text");
    if (!request.jsonData().isNull() && (type.isEmpty() || type.startsWith("text/")))
        FuzzInput::fail("a body of another type reads as JSON");
    // The result is not looked at: a raw path only has to be routed without a crash.
    TActionDispatcher::route(path);
}

void checkRoute(FuzzedDataProvider &in)
{
    const QString controller = decoded(bytes(in, 16)).toLower();
    const QString action = decoded(bytes(in, 16));
    QStringList arguments;
    const int count = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < count; ++i)
        arguments << decoded(bytes(in, 16));
    // No expectation is set for an empty controller or for a path that ends after the controller.
    if (controller.isEmpty() || (action.isEmpty() && arguments.isEmpty()))
        return;
    // The controller shop, the action view and the argument 7 give /shop/view/7, expected as
    // shopcontroller, view and one argument. A slash inside a segment is encoded as %2F and so
    // does not split it.
    QByteArray path = "/" + encoded(controller) + "/" + encoded(action);
    for (const QString &argument : arguments)
        path += "/" + encoded(argument);
    const TActionDispatcher::Route route = TActionDispatcher::route(path);
    if (route.controller != controller.toUtf8().toLower() + "controller" || route.action != action.toUtf8()
        || route.arguments != arguments)
        FuzzInput::fail("a path routes elsewhere", path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // The order matters: checkRequest() comes last because it uses up the input.
    checkPercentDecoding(bytes(in, 64));
    checkRoute(in);
    checkRequest(in);
    return 0;
}

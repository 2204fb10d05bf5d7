// The web actions' JSON body checks on any body, through the framework's dispatch as the server
// calls it: POST /chartinfo/create/... and POST /qrcodeinfo/create in a scratch web working
// directory. A refused body answers 400 with a "json:" text and leaves no file; an accepted chart
// is stored as the document sent; an accepted job data answers 201 naming the image drawn, or a
// "file:" error.
#include "chartinfocontroller.h"
#include "fuzzinput.h"
#include "qrcodeinfocontroller.h"
#include "tactiondispatcher.h"
#include "thttprequest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <unistd.h>

namespace {

const int Ok = 200;
const int Created = 201;
const int BadRequest = 400;
const int ServerError = 500;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

QByteArray describe(const TActionResponse &response, const QByteArray &body)
{
    return QByteArray::number(response.statusCode) + " " + response.body + " for " + body.toPercentEncoding();
}

bool refused(const TActionResponse &response)
{
    return response.statusCode == BadRequest && response.body.startsWith("json:");
}

void checkChart(const QByteArray &body)
{
    const THttpRequest request("POST", "/chartinfo/create/V/J/1", QByteArray(), "application/json", body);
    const TActionResponse response = TActionDispatcher::dispatch(request);
    const QString stored = ChartInfoController::directoryPath() + QStringLiteral("/V_J_1.json");
    QFile file(stored);
    if (response.statusCode == Ok) {
        if (!file.open(QIODevice::ReadOnly) || QJsonDocument::fromJson(file.readAll()) != request.jsonData())
            FuzzInput::fail("an accepted chart is not stored as sent", body.toPercentEncoding());
        file.remove();
    } else if (!refused(response) || file.exists()) {
        FuzzInput::fail("a chart body answers otherwise", describe(response, body));
    }
}

void checkJobData(const QByteArray &body)
{
    const THttpRequest request("POST", "/qrcodeinfo/create", QByteArray(), "application/json", body);
    const TActionResponse response = TActionDispatcher::dispatch(request);
    QDir images(QrCodeInfoController::directoryPath());
    const QStringList drawn = images.entryList(QDir::Files);
    if (response.statusCode == Created) {
        if (drawn != QStringList{QString::fromUtf8(response.location)})
            FuzzInput::fail("an accepted job data names no image drawn", describe(response, body));
    } else if (!(refused(response) || (response.statusCode == ServerError && response.body.startsWith("file:")))
               || (response.statusCode == BadRequest && !drawn.isEmpty())) {
        FuzzInput::fail("a job data body answers otherwise", describe(response, body));
    }
    for (const QString &name : drawn)
        images.remove(name);
}

} // namespace

// The actions find their directories at "../../../data/..." from the working directory.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    const QString root = QDir::tempPath() + QStringLiteral("/tq5fuzz-%1-web").arg(::getpid());
    const QString work = root + QStringLiteral("/Resources/web/app");
    for (const QString &dir : {work, root + QStringLiteral("/data/chart_file"), root + QStringLiteral("/data/qrcode_info")}) {
        if (!QDir().mkpath(dir))
            FuzzInput::fail("cannot make the web working directory", dir.toUtf8());
    }
    if (!QDir::setCurrent(work))
        FuzzInput::fail("cannot enter the web working directory", work.toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, int(size) - 1);
    if (data[0] & 1)
        checkJobData(body);
    else
        checkChart(body);
    return 0;
}
